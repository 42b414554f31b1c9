#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/real_file_system.h"
#include "report/report_channel.h"
#include "report/report_layout.h"
#include "support/child_process.h"
#include "support/in_memory_file_system.h"
#include "support/report_rig.h"
#include "support/temp_directory.h"
#include "support/whole_file.h"

namespace linevet::report {
namespace {

using platform::FsError;
using testing::ErrorOf;
using testing::InMemoryFileSystem;
using testing::Printable;
using testing::ReadWholeFile;
using testing::WriteWholeFile;
using Operation = InMemoryFileSystem::Operation;

// Lines of 30 bytes each (28 printable and CR LF), numbered so that no two are alike.
std::string NumberedLines(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    bytes += std::string(28 - number.size(), '.') + number + "\r\n";
  }
  return bytes;
}

void WriteNumberedLines(ReportChannel& report, int count) {
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    report.WriteText(std::string(28 - number.size(), '.') + number, LineEnd::kEndLine);
  }
}

// An input channel as the procedure file's reading would bind it.
class FakeInput : public Channel {
 public:
  explicit FakeInput(FileIdentity identity) : identity_(identity) {}
  bool IsOutput() const override { return false; }
  std::optional<FileIdentity> Identity() const override { return identity_; }
  void Close() override {}

 private:
  FileIdentity identity_;
};

class RealListFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return dir_.path() + "/" + name; }
  std::string ListPath() const { return PathOf("LINEVET.LST"); }
  std::uintmax_t SizeOnDisk() const { return std::filesystem::file_size(ListPath()); }

  testing::TempDirectory dir_;
  platform::RealFileSystem files_{dir_.path()};
  testing::ReportRig rig_{files_};
  ReportChannel& report_ = rig_.report;
};

TEST_F(RealListFileTest, FewBytesAreExactlyWhatTheFileHolds) {
  report_.Open(OutputMode::kFile);
  report_.WriteText("AB", LineEnd::kEndLine);
  report_.WriteInteger(-3, LineEnd::kStayOnLine);
  rig_.channels.CloseAll();
  EXPECT_EQ(ReadWholeFile(ListPath()), "AB\r\n-3 ");  // no 0x1A, nothing added at close
}

TEST_F(RealListFileTest, OlderLongerFileIsCutAtTheFirstWriteOut) {
  const std::string older(2000, 'o');
  WriteWholeFile(PathOf("linevet.lst"), older);
  report_.Open(OutputMode::kFile);
  report_.WriteText("new", LineEnd::kEndLine);
  EXPECT_EQ(ReadWholeFile(PathOf("linevet.lst")), older);  // nothing written out yet
  rig_.channels.CloseAll();
  EXPECT_EQ(ReadWholeFile(PathOf("linevet.lst")), "new\r\n");
  EXPECT_FALSE(std::filesystem::exists(ListPath()));  // the existing spelling was used
}

TEST_F(RealListFileTest, WholeBuffersAndLargeRestsReachTheDisk) {
  report_.Open(OutputMode::kFile);
  const std::string head = Printable(10), big = Printable(1500, 'K');
  report_.WriteText(head, LineEnd::kStayOnLine);
  report_.WriteText(big, LineEnd::kStayOnLine);
  EXPECT_EQ(SizeOnDisk(), 1510u);  // one full buffer, then the rest of 998 directly
  WriteNumberedLines(report_, 40);
  EXPECT_EQ(SizeOnDisk(), 1510u + 2 * 512);
  rig_.channels.CloseAll();
  EXPECT_EQ(ReadWholeFile(ListPath()), head + big + NumberedLines(40));
}

TEST_F(RealListFileTest, DiskFullKeepsEveryWholeBufferWritten) {
  struct Case {
    rlim_t limit;
    int lines;
    int expected_status;  // the error of the writes, or 100 + the error of the close
  };
  const std::vector<Case> cases = {
      {1300, 60, kDiskFull},        // the third buffer does not fit while writing
      {1024, 36, 100 + kDiskFull},  // only the last part, at close, does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::filesystem::remove(ListPath());
    const testing::ProgramRun run = testing::RunInChild(
        [&] {
          signal(SIGXFSZ, SIG_IGN);
          rlimit limit{c.limit, c.limit};
          setrlimit(RLIMIT_FSIZE, &limit);
          testing::ReportRig rig(files_);
          int status = ErrorOf([&] {
            rig.report.Open(OutputMode::kFile);
            WriteNumberedLines(rig.report, c.lines);
          });
          int close_status = ErrorOf([&] { rig.channels.CloseAll(); });
          if (status == 0)
            status = 100 + close_status;
          else if (close_status != 0)
            status = 250;  // the channel failed twice
          return status;
        },
        "the run under a file size limit");
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), c.expected_status);
    const std::string held = ReadWholeFile(ListPath());
    EXPECT_GE(held.size(), 1024u);
    EXPECT_LE(held.size(), c.limit);
    EXPECT_EQ(held, NumberedLines(c.lines).substr(0, held.size()));
  }
}

TEST_F(RealListFileTest, NamesThatCannotBeWrittenGiveAccessError) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Case> cases = {
      {"read-only file",
       [](const std::string& path) {
         WriteWholeFile(path, "keep");
         chmod(path.c_str(), 0444);
       }},
      {"directory", [](const std::string& path) { mkdir(path.c_str(), 0755); }},
      {"FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDirectory dir;
    platform::RealFileSystem files(dir.path());
    testing::ReportRig rig(files);
    const std::string path = dir.path() + "/Linevet.lst";
    c.make(path);
    EXPECT_EQ(ErrorOf([&] { rig.report.Open(OutputMode::kFile); }), kPathFileAccessError);
    EXPECT_FALSE(rig.channels.IsBound(ReportChannel::kChannelNumber));
    if (std::filesystem::is_regular_file(path)) {
      EXPECT_EQ(ReadWholeFile(path), "keep");
    }
  }
}

TEST_F(RealListFileTest, TheProcedureFileItselfIsAlreadyOpen) {
  WriteWholeFile(ListPath(), "PROCEDURE A\r\n");
  struct stat info {};
  ASSERT_EQ(stat(ListPath().c_str(), &info), 0);
  rig_.channels.Bind(1, std::make_unique<FakeInput>(FileIdentity{info.st_dev, info.st_ino}));
  EXPECT_EQ(ErrorOf([&] { report_.Open(OutputMode::kFile); }), kFileAlreadyOpen);
  EXPECT_FALSE(rig_.channels.IsBound(ReportChannel::kChannelNumber));
  EXPECT_EQ(ReadWholeFile(ListPath()), "PROCEDURE A\r\n");
}

TEST_F(RealListFileTest, AnotherProgramsLockIsPermissionDenied) {
  WriteWholeFile(ListPath(), "locked");
  int fd = open(ListPath().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(ErrorOf([&] { report_.Open(OutputMode::kFile); }), kPermissionDenied);
  close(fd);
  EXPECT_EQ(ReadWholeFile(ListPath()), "locked");
}

TEST_F(RealListFileTest, TheOpenFileIsLockedAndKnownByIdentity) {
  report_.Open(OutputMode::kFile);
  struct stat info {};
  ASSERT_EQ(stat(ListPath().c_str(), &info), 0);
  EXPECT_TRUE(rig_.channels.HoldsFile({info.st_dev, info.st_ino}, true));
  platform::OpenedForReading other = files_.OpenToReadAt(files_.Root(), "LINEVET.LST");
  ASSERT_EQ(other.error, FsError::kNone);
  EXPECT_EQ(files_.LockForReading(other.handle), FsError::kLockConflict);
  files_.Close(other.handle);
}

// Runs body in a child process (for a umask, a redirected standard output or a second run that
// must not touch this process) and returns its exit status.
int InChild(const std::function<int()>& body) {
  const testing::ProgramRun run = testing::RunInChild(body, "the body run in a child");
  return run.finished && WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

// No other file's data is ever reached through LINEVET.LST.
TEST_F(RealListFileTest, LinksAreRefusedBeforeAnythingIsCut) {
  struct Case {
    const char* name;
    std::function<void(const testing::TempDirectory&)> make;
    const char* kept;  // a file whose bytes must stay, or null
  };
  const std::vector<Case> cases = {
      {"symbolic link to a file elsewhere",
       [](const testing::TempDirectory& dir) {
         dir.Write("SUB/OTHER.TXT", "other data");
         symlink((dir / "SUB/OTHER.TXT").c_str(), (dir / "LINEVET.LST").c_str());
       },
       "SUB/OTHER.TXT"},
      {"symbolic link to a missing file",
       [](const testing::TempDirectory& dir) {
         symlink((dir / "GONE.TXT").c_str(), (dir / "LINEVET.LST").c_str());
       },
       nullptr},
      {"symbolic link to a directory",
       [](const testing::TempDirectory& dir) {
         mkdir((dir / "SUB").c_str(), 0755);
         symlink("SUB", (dir / "LINEVET.LST").c_str());
       },
       nullptr},
      {"second hard link beside it",
       [](const testing::TempDirectory& dir) {
         dir.Write("OTHER.TXT", "other data");
         link((dir / "OTHER.TXT").c_str(), (dir / "LINEVET.LST").c_str());
       },
       "OTHER.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDirectory dir;
    platform::RealFileSystem files(dir.path());
    testing::ReportRig rig(files);
    c.make(dir);
    EXPECT_EQ(ErrorOf([&] {
                rig.report.Open(OutputMode::kFile);
                rig.report.WriteText(Printable(600), LineEnd::kEndLine);
                rig.channels.CloseAll();
              }),
              kPathFileAccessError);
    EXPECT_FALSE(rig.channels.IsBound(ReportChannel::kChannelNumber));
    if (c.kept != nullptr) {
      EXPECT_EQ(ReadWholeFile(dir / c.kept), "other data");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "GONE.TXT"));
  }
}

// The procedure file is open on channel 1 under another name as well: the input is not changed.
TEST_F(RealListFileTest, AHardLinkToTheProcedureFileIsRefused) {
  WriteWholeFile(PathOf("X.PRG"), "PROCEDURE A\r\n");
  ASSERT_EQ(link(PathOf("X.PRG").c_str(), ListPath().c_str()), 0);
  struct stat info {};
  ASSERT_EQ(stat(PathOf("X.PRG").c_str(), &info), 0);
  rig_.channels.Bind(1, std::make_unique<FakeInput>(FileIdentity{info.st_dev, info.st_ino}));
  EXPECT_EQ(ErrorOf([&] { report_.Open(OutputMode::kFile); }), kPathFileAccessError);
  EXPECT_EQ(ReadWholeFile(PathOf("X.PRG")), "PROCEDURE A\r\n");
}

TEST_F(RealListFileTest, AnyUmaskGivesAFileItsOwnerCanReadAndWrite) {
  for (mode_t mask : {mode_t{022}, mode_t{0222}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    std::filesystem::remove(ListPath());
    int status = InChild([&] {
      umask(mask);
      testing::ReportRig rig(files_);
      return ErrorOf([&] {
        rig.report.Open(OutputMode::kFile);
        rig.report.WriteText("written", LineEnd::kEndLine);
        rig.channels.CloseAll();
      });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadWholeFile(ListPath()), "written\r\n");
    struct stat info {};
    ASSERT_EQ(stat(ListPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & (S_IRUSR | S_IWUSR), S_IRUSR | S_IWUSR);
    EXPECT_EQ(info.st_mode & 077 & mask, 0u);  // the umask still holds for group and others
    // A later run opens it again.
    testing::ReportRig again(files_);
    EXPECT_EQ(ErrorOf([&] {
                again.report.Open(OutputMode::kFile);
                again.channels.CloseAll();
              }),
              0);
  }
}

TEST_F(RealListFileTest, StandardOutputIntoTheListFileIsAlreadyOpen) {
  WriteWholeFile(ListPath(), "dialogue so far\r\n");
  int status = InChild([&] {
    int fd = open(ListPath().c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) return 200;
    testing::ReportRig rig(files_);
    return ErrorOf([&] { rig.report.Open(OutputMode::kFile); });
  });
  EXPECT_EQ(status, kFileAlreadyOpen);
  EXPECT_EQ(ReadWholeFile(ListPath()), "dialogue so far\r\n");
}

// However the two opens interleave, one run holds the file and the other meets its lock.
TEST_F(RealListFileTest, TwoRunsCreatingAtOnceGiveOnePermissionDenied) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(ListPath());
    int start[2];
    int done[2];
    int release[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(release), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(start[1]);
        close(done[0]);
        close(release[1]);
        char go;
        if (read(start[0], &go, 1) != 1) _exit(200);
        testing::ReportRig rig(files_);
        int error = ErrorOf([&] { rig.report.Open(OutputMode::kFile); });
        // The winner keeps the file open until both have tried (the release pipe closes).
        char result = static_cast<char>(error);
        if (write(done[1], &result, 1) != 1) _exit(201);
        char rest;
        if (error == 0) {
          while (read(release[0], &rest, 1) > 0) {
          }
        }
        _exit(error);
      }
      children.push_back(child);
    }
    close(start[0]);
    close(done[1]);
    close(release[0]);
    ASSERT_EQ(write(start[1], "gg", 2), 2);
    char results[2];
    for (char& result : results) {
      pollfd answer{done[0], POLLIN, 0};
      if (poll(&answer, 1, static_cast<int>(testing::kChildDeadline.count())) != 1) {
        for (pid_t child : children) testing::EndChild(child, "a run creating the list file");
        FAIL() << "a run creating the list file gave no answer";
      }
      ASSERT_EQ(read(done[0], &result, 1), 1);
    }
    close(start[1]);
    close(release[1]);  // lets the winner go
    close(done[0]);
    std::vector<int> statuses;
    const auto deadline = std::chrono::steady_clock::now() + testing::kChildDeadline;
    for (pid_t child : children) {
      const std::optional<int> status =
          testing::WaitForChild(child, deadline, "a run creating the list file");
      ASSERT_TRUE(status.has_value());
      ASSERT_TRUE(WIFEXITED(*status));
      statuses.push_back(WEXITSTATUS(*status));
    }
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{0, kPermissionDenied}));
    EXPECT_TRUE(std::filesystem::is_regular_file(ListPath()));
  }
}

TEST_F(RealListFileTest, OfTwoMixedCaseSpellingsTheFirstInByteOrderIsWritten) {
  for (bool lower_first : {true, false}) {
    SCOPED_TRACE(lower_first);
    testing::TempDirectory dir;
    const std::vector<std::string> names =
        lower_first ? std::vector<std::string>{"Linevet.lst", "LINEvet.LST"}
                    : std::vector<std::string>{"LINEvet.LST", "Linevet.lst"};
    for (const std::string& name : names) WriteWholeFile(dir / name, "old " + name);
    platform::RealFileSystem files(dir.path());
    testing::ReportRig rig(files);
    rig.report.Open(OutputMode::kFile);
    rig.report.WriteText("new", LineEnd::kEndLine);
    rig.channels.CloseAll();
    EXPECT_EQ(ReadWholeFile(dir / "LINEvet.LST"), "new\r\n");
    EXPECT_EQ(ReadWholeFile(dir / "Linevet.lst"), "old Linevet.lst");
  }
}

class InMemoryListFileTest : public ::testing::Test {
 protected:
  const std::string list_path_ = "/c/LINEVET.LST";
  InMemoryFileSystem files_;
  testing::ReportRig rig_{files_};
  ReportChannel& report_ = rig_.report;
};

TEST_F(InMemoryListFileTest, TheSystemIsCalledOnlyForFullBuffersLargeRestsAndClose) {
  report_.Open(OutputMode::kFile);
  files_.ClearAccessLog();
  report_.WriteText(Printable(10), LineEnd::kStayOnLine);
  report_.WriteText(Printable(1500), LineEnd::kStayOnLine);
  report_.WriteText(Printable(600), LineEnd::kEndLine);
  rig_.channels.CloseAll();
  EXPECT_EQ(files_.AccessLog(), (std::vector<std::string>{
                                    "truncate " + list_path_, "write " + list_path_ + " 512",
                                    "write " + list_path_ + " 998", "write " + list_path_ + " 512",
                                    "write " + list_path_ + " 90", "close " + list_path_}));
}

// Once the buffer is full, a rest of a whole buffer or more goes out at once and a smaller one
// waits in the buffer.
TEST_F(InMemoryListFileTest, ARestOfAWholeBufferGoesOutAtOnce) {
  struct Case {
    std::size_t rest;
    std::vector<std::string> writes;  // before the close
  };
  const std::string write = "write " + list_path_ + " ";
  const std::vector<Case> cases = {
      {511, {write + "512"}},
      {512, {write + "512", write + "512"}},
      {513, {write + "512", write + "513"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    InMemoryFileSystem files;
    testing::ReportRig rig(files);
    rig.report.Open(OutputMode::kFile);
    const std::string head = Printable(10);
    const std::string item = Printable(502 + c.rest, 'K');
    rig.report.WriteText(head, LineEnd::kStayOnLine);
    files.ClearAccessLog();
    rig.report.WriteText(item, LineEnd::kStayOnLine);
    std::vector<std::string> writes;
    for (const std::string& line : files.AccessLog()) {
      if (line.starts_with("write ")) writes.push_back(line);
    }
    EXPECT_EQ(writes, c.writes);
    rig.channels.CloseAll();
    EXPECT_EQ(files.FileBytes(list_path_), head + item);
  }
}

// A line of the list is written as one call of several items: the buffer takes them as it takes
// the same items one at a time, at its end and with an item of more than a buffer.
TEST_F(InMemoryListFileTest, ALineOfItemsGoesOutAsItsItemsOneAtATime) {
  const std::string long_text = Printable(600, 'L');
  for (const std::size_t head : {0, 490, 496, 497, 502, 511}) {
    for (const std::string& text : {std::string("X = 1"), long_text}) {
      SCOPED_TRACE(::testing::Message() << head << " " << text.size());
      std::vector<std::string> logs[2];
      std::optional<std::string> bytes[2];
      for (const bool together : {true, false}) {
        InMemoryFileSystem files;
        testing::ReportRig rig(files);
        rig.report.Open(OutputMode::kFile);
        rig.report.WriteText(Printable(head), LineEnd::kStayOnLine);
        if (together) {
          WriteMismatchPair(rig.report, 12, text, 345, "Y");
        } else {
          rig.report.WriteText(" Proc", LineEnd::kStayOnLine);
          rig.report.WriteField(12, 5);
          rig.report.WriteText(" ", LineEnd::kStayOnLine);
          rig.report.WriteText(text, LineEnd::kEndLine);
          rig.report.WriteText(" File", LineEnd::kStayOnLine);
          rig.report.WriteField(345, 5);
          rig.report.WriteText(" ", LineEnd::kStayOnLine);
          rig.report.WriteText("Y", LineEnd::kEndLine);
        }
        rig.channels.CloseAll();
        logs[together] = files.AccessLog();
        bytes[together] = files.FileBytes(list_path_);
      }
      EXPECT_EQ(logs[true], logs[false]);
      EXPECT_EQ(bytes[true], Printable(head) + " Proc   12 " + text + "\r\n File  345 Y\r\n");
      EXPECT_EQ(bytes[true], bytes[false]);
    }
  }
}

TEST_F(InMemoryListFileTest, AnEmptyReportStillCutsTheOldFile) {
  files_.AddFile(list_path_, "old contents");
  report_.Open(OutputMode::kFile);
  rig_.channels.CloseAll();
  EXPECT_EQ(files_.FileBytes(list_path_), "");
  EXPECT_EQ(files_.Calls(Operation::kWrite), 0);
}

// What the file holds afterwards: an existing one is untouched, and one this open created is gone
// again, unless another run holds it by now.
TEST_F(InMemoryListFileTest, OpenFailures) {
  struct Case {
    const char* name;
    std::function<void(InMemoryFileSystem&)> set_up;
    int expected;
    std::optional<std::string> left;  // nullopt: no list file afterwards
  };
  const std::string path = list_path_;
  auto existing = [&](InMemoryFileSystem& f) { f.AddFile(path, "x"); };
  const std::vector<Case> cases = {
      {"create refused",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kCreate, 1, FsError::kAccessDenied); },
       kPathFileAccessError, std::nullopt},
      {"no free handle",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kCreate, 1, FsError::kTooManyFiles); },
       kTooManyFiles, std::nullopt},
      {"no room for the entry",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kCreate, 1, FsError::kNoSpace); },
       kTooManyFiles, std::nullopt},
      {"read-only medium at create",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kCreate, 1, FsError::kReadOnlyMedium); },
       kPermissionDenied, std::nullopt},
      {"read-only medium at open",
       [&](InMemoryFileSystem& f) {
         existing(f);
         f.FailNth(Operation::kOpenWrite, 1, FsError::kReadOnlyMedium);
       },
       kPermissionDenied, "x"},
      {"locked by another program",
       [&](InMemoryFileSystem& f) {
         existing(f);
         f.LockByOtherProcess(path, false);
       },
       kPermissionDenied, "x"},
      {"read-only file", [&](InMemoryFileSystem& f) { f.AddFile(path, "x", false); },
       kPathFileAccessError, "x"},
      {"standard output is the file",
       [&](InMemoryFileSystem& f) {
         existing(f);
         f.SetStandardOutput(path);
       },
       kFileAlreadyOpen, "x"},
      {"drive not ready",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kOpenWrite, 1, FsError::kNoMedium); },
       kDiskNotReady, std::nullopt},
      {"lock refused on the file just created",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kLock, 1, FsError::kDeviceFailure); },
       kDeviceIoError, std::nullopt},
      {"another run locked the file just created first",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kLock, 1, FsError::kLockConflict); },
       kPermissionDenied, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryFileSystem files;
    testing::ReportRig rig(files);
    c.set_up(files);
    EXPECT_EQ(ErrorOf([&] { rig.report.Open(OutputMode::kFile); }), c.expected);
    EXPECT_FALSE(rig.channels.IsBound(ReportChannel::kChannelNumber));
    EXPECT_EQ(files.OpenHandleCount(), 0);
    EXPECT_EQ(files.FileBytes(path), c.left);
  }
}

// Each failure stops the run once; the channel is closed already when CloseAll comes.
TEST_F(InMemoryListFileTest, WriteOutFailures) {
  struct Case {
    Operation operation;
    FsError error;
    int expected;
  };
  const std::vector<Case> cases = {
      // A full disk, a device failure and a lock conflict at every write: the fault sweep.
      {Operation::kWrite, FsError::kAccessDenied, kPathFileAccessError},
      {Operation::kWrite, FsError::kNoMedium, kDiskNotReady},
      {Operation::kTruncate, FsError::kReadOnlyMedium, kPermissionDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    InMemoryFileSystem files;
    testing::ReportRig rig(files);
    files.FailNth(c.operation, 2 - (c.operation == Operation::kTruncate), c.error);
    rig.report.Open(OutputMode::kFile);
    EXPECT_EQ(ErrorOf([&] { WriteNumberedLines(rig.report, 40); }), c.expected);
    EXPECT_EQ(files.OpenHandleCount(), 0);
    EXPECT_EQ(ErrorOf([&] { rig.channels.CloseAll(); }), 0);
    EXPECT_EQ(files.Calls(Operation::kClose), 1);
    const std::string expected_bytes =
        c.operation == Operation::kTruncate ? "" : NumberedLines(40).substr(0, 512);
    EXPECT_EQ(files.FileBytes(list_path_), expected_bytes);
  }
}

// The in-memory directory lists its names in the order they were made: the later one is first in
// byte order here, so directory order alone would choose the other.
TEST_F(InMemoryListFileTest, OfTwoMixedCaseSpellingsTheFirstInByteOrderIsWritten) {
  files_.AddFile("/c/Linevet.lst", "old");
  files_.AddFile("/c/LINEvet.LST", "old");
  report_.Open(OutputMode::kFile);
  report_.WriteText("new", LineEnd::kEndLine);
  rig_.channels.CloseAll();
  EXPECT_EQ(files_.FileBytes("/c/LINEvet.LST"), "new\r\n");
  EXPECT_EQ(files_.FileBytes("/c/Linevet.lst"), "old");
}

TEST_F(InMemoryListFileTest, AShortWriteIsDiskFull) {
  files_.SetCapacity(700);
  report_.Open(OutputMode::kFile);
  EXPECT_EQ(ErrorOf([&] { WriteNumberedLines(report_, 40); }), kDiskFull);
  EXPECT_EQ(files_.FileBytes(list_path_), NumberedLines(40).substr(0, 700));
  EXPECT_EQ(ErrorOf([&] { rig_.channels.CloseAll(); }), 0);
}

}  // namespace
}  // namespace linevet::report
