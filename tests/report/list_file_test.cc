#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/real_file_system.h"
#include "report/report_channel.h"
#include "report_rig.h"
#include "support/in_memory_file_system.h"
#include "support/temp_directory.h"

namespace linevet::report {
namespace {

using platform::FsError;
using testing::ErrorOf;
using testing::InMemoryFileSystem;
using testing::Printable;
using Operation = InMemoryFileSystem::Operation;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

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
  EXPECT_EQ(ReadWhole(ListPath()), "AB\r\n-3 ");  // no 0x1A, nothing added at close
}

TEST_F(RealListFileTest, OlderLongerFileIsCutAtTheFirstWriteOut) {
  const std::string older(2000, 'o');
  WriteWhole(PathOf("linevet.lst"), older);
  report_.Open(OutputMode::kFile);
  report_.WriteText("new", LineEnd::kEndLine);
  EXPECT_EQ(ReadWhole(PathOf("linevet.lst")), older);  // nothing written out yet
  rig_.channels.CloseAll();
  EXPECT_EQ(ReadWhole(PathOf("linevet.lst")), "new\r\n");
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
  EXPECT_EQ(ReadWhole(ListPath()), head + big + NumberedLines(40));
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
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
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
      _exit(status);
    }
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), c.expected_status);
    const std::string held = ReadWhole(ListPath());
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
         WriteWhole(path, "keep");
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
      EXPECT_EQ(ReadWhole(path), "keep");
    }
  }
}

TEST_F(RealListFileTest, TheProcedureFileItselfIsAlreadyOpen) {
  WriteWhole(ListPath(), "PROCEDURE A\r\n");
  struct stat info {};
  ASSERT_EQ(stat(ListPath().c_str(), &info), 0);
  rig_.channels.Bind(1, std::make_unique<FakeInput>(FileIdentity{info.st_dev, info.st_ino}));
  EXPECT_EQ(ErrorOf([&] { report_.Open(OutputMode::kFile); }), kFileAlreadyOpen);
  EXPECT_FALSE(rig_.channels.IsBound(ReportChannel::kChannelNumber));
  EXPECT_EQ(ReadWhole(ListPath()), "PROCEDURE A\r\n");
}

TEST_F(RealListFileTest, AnotherProgramsLockIsPermissionDenied) {
  WriteWhole(ListPath(), "locked");
  int fd = open(ListPath().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(ErrorOf([&] { report_.Open(OutputMode::kFile); }), kPermissionDenied);
  close(fd);
  EXPECT_EQ(ReadWhole(ListPath()), "locked");
}

TEST_F(RealListFileTest, TheOpenFileIsLockedAndKnownByIdentity) {
  report_.Open(OutputMode::kFile);
  struct stat info {};
  ASSERT_EQ(stat(ListPath().c_str(), &info), 0);
  EXPECT_TRUE(rig_.channels.HoldsFile({info.st_dev, info.st_ino}, true));
  platform::OpenResult other = files_.OpenForReading(ListPath());
  EXPECT_EQ(other.error, FsError::kLockConflict);
  if (other.error == FsError::kNone) files_.Close(other.handle);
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

TEST_F(InMemoryListFileTest, AnEmptyReportStillCutsTheOldFile) {
  files_.AddFile(list_path_, "old contents");
  report_.Open(OutputMode::kFile);
  rig_.channels.CloseAll();
  EXPECT_EQ(files_.FileBytes(list_path_), "");
  EXPECT_EQ(files_.Calls(Operation::kWrite), 0);
}

TEST_F(InMemoryListFileTest, OpenFailures) {
  struct Case {
    const char* name;
    std::function<void(InMemoryFileSystem&)> set_up;
    int expected;
  };
  const std::string path = list_path_;
  const std::vector<Case> cases = {
      {"create refused",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kCreate, 1, FsError::kAccessDenied); },
       kPathFileAccessError},
      {"no free handle",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kCreate, 1, FsError::kTooManyFiles); },
       kTooManyFiles},
      {"no room for the entry",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kCreate, 1, FsError::kNoSpace); },
       kTooManyFiles},
      {"read-only medium at create",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kCreate, 1, FsError::kReadOnlyMedium); },
       kPermissionDenied},
      {"read-only medium at open",
       [&](InMemoryFileSystem& f) {
         f.AddFile(path, "x");
         f.FailNth(Operation::kOpenWrite, 1, FsError::kReadOnlyMedium);
       },
       kPermissionDenied},
      {"locked by another program",
       [&](InMemoryFileSystem& f) {
         f.AddFile(path, "x");
         f.LockByOtherProcess(path, false);
       },
       kPermissionDenied},
      {"drive not ready",
       [](InMemoryFileSystem& f) { f.FailNth(Operation::kStatus, 1, FsError::kNoMedium, true); },
       kDiskNotReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryFileSystem files;
    testing::ReportRig rig(files);
    c.set_up(files);
    EXPECT_EQ(ErrorOf([&] { rig.report.Open(OutputMode::kFile); }), c.expected);
    EXPECT_FALSE(rig.channels.IsBound(ReportChannel::kChannelNumber));
    EXPECT_EQ(files.OpenHandleCount(), 0);
    if (files.Exists(path)) {
      EXPECT_EQ(files.FileBytes(path), "x");
    }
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
      {Operation::kWrite, FsError::kNoSpace, kDiskFull},
      {Operation::kWrite, FsError::kDeviceFailure, kDeviceIoError},
      {Operation::kWrite, FsError::kLockConflict, kPermissionDenied},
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

TEST_F(InMemoryListFileTest, FailuresAtClose) {
  struct Case {
    Operation operation;
    FsError error;
    int expected;
  };
  const std::vector<Case> cases = {
      {Operation::kClose, FsError::kDeviceFailure, kDeviceIoError},
      {Operation::kClose, FsError::kNoSpace, kDiskFull},
      {Operation::kWrite, FsError::kNoSpace, kDiskFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    InMemoryFileSystem files;
    testing::ReportRig rig(files);
    rig.report.Open(OutputMode::kFile);
    rig.report.WriteText("short", LineEnd::kEndLine);
    files.FailNth(c.operation, 1, c.error);
    EXPECT_EQ(ErrorOf([&] { rig.channels.CloseAll(); }), c.expected);
    EXPECT_EQ(files.OpenHandleCount(), 0);
    EXPECT_FALSE(rig.channels.IsBound(ReportChannel::kChannelNumber));
    EXPECT_EQ(ErrorOf([&] { rig.channels.CloseAll(); }), 0);
  }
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
