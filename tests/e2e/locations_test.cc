// --locations=FILE through the built program: one GNU message a finding, and everything else the
// run writes byte for byte that of the same run without the option.
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "run_to_end.h"
#include "support/child_process.h"
#include "support/expected_output.h"
#include "support/temp_directory.h"
#include "support/whole_file.h"

namespace linevet::testing {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The line as an editor numbers it (one more than the LF bytes before it), without its end.
std::string LineOf(const std::string& path, int number) {
  const std::string bytes = ReadFile(path).value_or("");
  std::size_t start = 0;
  for (int n = 1; n < number && start != std::string::npos; ++n) {
    start = bytes.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start > bytes.size()) return "<no such line>";
  std::string line = bytes.substr(start, bytes.find('\n', start) - start);
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

// Every entry below a directory and what it is: a file's bytes and links, a link's target.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = fs::relative(entry.path(), directory);
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      entries[name] = "file " + ReadFile(entry.path()).value_or("?") + " links " +
                      std::to_string(fs::hard_link_count(entry.path()));
    } else {
      entries[name] = fs::is_directory(status) ? "directory" : "other";
    }
  }
  return entries;
}

struct Outcome : Ended {
  explicit Outcome(Ended ended) : Ended(std::move(ended)) {}
  std::optional<std::string> list;  // LINEVET.LST
};

class LocationsRun : public ::testing::Test {
 protected:
  // A match, a mismatching pair, a file missing, a procedure longer and one shorter than its
  // file; the files as a git checkout or a DOS copy would hold them.
  void LayOut(const std::string& end) {
    auto lines = [&](const std::vector<std::string>& text) {
      std::string bytes;
      for (const std::string& line : text) bytes += line + end;
      return bytes;
    };
    dir_.Write("ALLPROCS.PRG",
               lines({"* joined", "PROCEDURE A", "a = 1", "PROCEDURE B", "b = 1", "PROCEDURE C",
                      "c = 1", "PROCEDURE D", "d = 1", "", "d = 2", "PROCEDURE E", "e = 1"}));
    dir_.Write("src/A.PRG", lines({"a = 1"}));
    dir_.Write("src/B.PRG", lines({"b = 2"}));
    dir_.Write("src/d.prg", lines({"* D", "d = 1"}));
    dir_.Write("src/E.PRG", lines({"e = 1", "e = 2"}));
    fs::create_directories(dir_ / "out");
  }

  Outcome Run(const std::vector<std::string>& arguments, rlim_t file_size_limit = RLIM_INFINITY) {
    fs::remove(dir_ / "LINEVET.LST");
    Command command = LinevetIn(dir_.path(), arguments);
    command.file_size_limit = file_size_limit;
    Outcome outcome(RunToEnd(command));
    outcome.list = dir_.Read("LINEVET.LST");
    return outcome;
  }

  // The run with --locations=FILE added changes nothing else the run writes.
  Outcome RunBoth(std::vector<std::string> arguments, const std::string& file) {
    const Outcome without = Run(arguments);
    arguments.push_back("--locations=" + file);
    const Outcome with = Run(arguments);
    const std::string what = ::testing::PrintToString(arguments);
    EXPECT_EQ(with.output, without.output) << what;
    EXPECT_EQ(with.list, without.list) << what;
    EXPECT_EQ(without.errors, ErrorLineFor(without.output)) << what;
    if (with.errors == without.errors) {
      EXPECT_EQ(with.exit_code, without.exit_code) << what;
    }
    return with;
  }

  TempDirectory dir_{"locations"};
};

TEST_F(LocationsRun, OneLinePerFindingAndNothingElseChanges) {
  const std::string b = "ALLPROCS.PRG:5: B: differs from src/B.PRG:1\n";
  const std::string c = "ALLPROCS.PRG:6: C: file not found\n";
  const std::string d = "ALLPROCS.PRG:11: D: procedure is longer than src/d.prg\n";
  const std::string e = "src/E.PRG:2: E: file is longer than the procedure\n";
  // With --status: a procedure whose file is missing alone was compared with no file.
  const struct {
    const char* procedure;
    std::string locations;
    int status;
  } selections[] = {
      {"all", b + c + d + e, 1}, {"a", "", 0}, {"b", b, 1}, {"c", c, 2}, {"d", d, 1}, {"e", e, 1}};
  for (const char* end : {"\r\n", "\n"}) {
    LayOut(end);
    for (const auto& selection : selections) {
      for (const char* pairs : {"-a", "-s"}) {
        for (const char* output : {"file", "screen"}) {
          const std::vector<std::string> arguments = {"-f",  "allprocs", "-p", selection.procedure,
                                                      "-d",  "src",      "-o", output,
                                                      pairs, "--status"};
          const std::string what =
              ::testing::PrintToString(arguments) + (end[0] == '\n' ? " LF" : " CR LF");
          const Outcome with = RunBoth(arguments, "out/findings.txt");
          EXPECT_EQ(with.errors, "") << what;
          EXPECT_EQ(with.exit_code, selection.status) << what;
          EXPECT_EQ(dir_.Read("out/findings.txt"), selection.locations) << what;
        }
      }
    }
  }
}

// With -C the file is named from where the user stands, and every path in it leads from there
// to the line meant: relative -C gives relative paths, absolute -C absolute ones.
TEST_F(LocationsRun, SeenFromTheStartingDirectoryWithMinusC) {
  LayOut("\n");
  const TempDirectory outer("locations-outer");
  fs::rename(dir_.path(), outer / "proj");
  // The starting directory has a src/ of its own, which no finding may point into.
  fs::create_directories(outer / "src");
  outer.Write("src/B.PRG", "not this one\n");
  for (const std::string& c : {std::string("proj"), std::string("./proj/"), outer / "proj"}) {
    SCOPED_TRACE(c);
    fs::create_directories(outer / "out");
    const Ended run =
        RunToEnd(LinevetIn(outer.path(), {"-C", c, "-f", "allprocs", "-p", "all", "-d", "src", "-o",
                                          "screen", "-s", "--locations=out/findings.txt"}));
    ASSERT_NE(run.exit_code, -1);
    EXPECT_EQ(run.errors, "");
    const std::string p = c.ends_with('/') ? c : c + "/";
    EXPECT_EQ(ReadFile(outer / "out/findings.txt"),
              p + "ALLPROCS.PRG:5: B: differs from " + p + "src/B.PRG:1\n" + p +
                  "ALLPROCS.PRG:6: C: file not found\n" + p +
                  "ALLPROCS.PRG:11: D: procedure is longer than " + p + "src/d.prg\n" + p +
                  "src/E.PRG:2: E: file is longer than the procedure\n");
    EXPECT_FALSE(fs::exists(outer / "proj/out/findings.txt"));
    // Every PATH:LINE opens from the starting directory, at the line the finding names.
    const std::string findings = ReadFile(outer / "out/findings.txt").value_or("");
    const struct {
      std::string place;
      std::string line;
    } meant[] = {{"ALLPROCS.PRG:5", "b = 1"},
                 {"src/B.PRG:1", "b = 2"},
                 {"ALLPROCS.PRG:6", "PROCEDURE C"},
                 {"ALLPROCS.PRG:11", "d = 2"},
                 {"src/E.PRG:2", "e = 2"}};
    for (const auto& m : meant) {
      ASSERT_NE(findings.find(p + m.place), std::string::npos) << m.place;
      const std::string path = m.place.substr(0, m.place.find(':'));
      const int number = std::stoi(m.place.substr(m.place.find(':') + 1));
      const std::string opened = p.starts_with('/') ? p + path : outer / (p + path);
      EXPECT_EQ(LineOf(opened, number), m.line) << m.place;
    }
    fs::remove_all(outer / "out");
  }
  fs::rename(outer / "proj", dir_.path());
}

// A stale list never survives a run: emptied before the first question, also by a run that
// compares nothing.
TEST_F(LocationsRun, EmptiedByARunThatComparesNothing) {
  LayOut("\r\n");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-f", "nofile", "-p", "all", "-d", "src", "-o", "file", "-a"},
        std::vector<std::string>{"-f", ""}}) {
    dir_.Write("findings.txt", "ALLPROCS.PRG:5: B: differs from src/B.PRG:1\n");
    const Outcome with = RunBoth(arguments, "findings.txt");
    EXPECT_EQ(with.exit_code, 0);
    EXPECT_EQ(with.errors, "");
    EXPECT_EQ(dir_.Read("findings.txt"), "");
  }
}

// Refused before the dialogue: one line on standard error, exit status 2, and every entry of the
// directory (the file, a link's target, the other name of a hard link, an old list) as it was.
TEST_F(LocationsRun, RefusedPlacesKeepEveryByte) {
  LayOut("\r\n");
  dir_.Write("target.txt", "not to be touched\n");
  dir_.Write("LINEVET.LST", "an old list\r\n");
  dir_.Write("readonly.txt", "read only\n");
  chmod((dir_ / "readonly.txt").c_str(), 0444);
  fs::create_symlink("target.txt", dir_ / "link.txt");
  fs::create_symlink("nowhere.txt", dir_ / "dangling.txt");
  fs::create_symlink("out", dir_ / "folder-link");
  fs::create_hard_link(dir_ / "target.txt", dir_ / "hard.txt");
  mkfifo((dir_ / "fifo").c_str(), 0644);
  dir_.Write("report.txt", "");
  dir_.Write("errors.txt", "");
  const struct {
    const char* file;
    const char* reason;
    bool as_user = false;     // run by an ordinary user rather than root
    const char* output = "";  // standard output to this file
    const char* errors = "";  // standard error to this file
  } places[] = {
      {"link.txt", "is a symbolic link"},
      {"dangling.txt", "is a symbolic link"},
      {"folder-link", "is a symbolic link"},
      {"out", "is not a regular file"},
      {"out/", "is not a regular file"},
      {"fifo", "is not a regular file"},
      {"hard.txt", "has another hard link"},
      {"readonly.txt", "has no write permission for its owner"},
      {"readonly.txt", "has no write permission for its owner", true},
      {"LINEVET.LST", "is the list file LINEVET.LST"},
      {"linevet.lst", "is the list file LINEVET.LST"},
      {"out/../LineVet.Lst", "is the list file LINEVET.LST"},
      {"report.txt", "is the file standard output writes to", false, "report.txt"},
      {"errors.txt", "is the file standard error writes to", false, "", "errors.txt"},
  };
  // An ordinary user must reach the directory to be refused in it.
  chmod(dir_.path().c_str(), 0755);
  for (const auto& place : places) {
    SCOPED_TRACE(std::string(place.file) + (place.as_user ? " as a user" : ""));
    if (place.as_user && geteuid() != 0) continue;
    const auto before = Snapshot(dir_.path());
    Command command =
        LinevetIn(dir_.path(), {"-f", "allprocs", "-p", "all", "-d", "src", "-o", "file", "-a",
                                std::string("--locations=") + place.file});
    command.output_file = place.output;
    int errors = -1;
    if (*place.errors != '\0') {
      errors = open((dir_ / place.errors).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      command.error_fd = errors;
    }
    if (place.as_user) command.user = 65534;
    const Ended run = RunToEnd(command);
    if (errors >= 0) close(errors);
    ASSERT_NE(run.exit_code, -1);
    EXPECT_EQ(run.exit_code, 2);
    const std::string line =
        "linevet: --locations=" + std::string(place.file) + ": " + place.reason + "\n";
    if (*place.errors != '\0') {
      EXPECT_EQ(dir_.Read(place.errors), line);
      dir_.Write(place.errors, "");
    } else {
      EXPECT_EQ(run.errors, line);
    }
    EXPECT_EQ(run.output, "");  // before the dialogue
    EXPECT_EQ(Snapshot(dir_.path()), before);
  }
  EXPECT_EQ(dir_.Read("target.txt"), "not to be touched\n");
  EXPECT_EQ(dir_.Read("LINEVET.LST"), "an old list\r\n");
}

// A FIFO is never opened, so a reader waiting at it never sees its end (no writer came and
// went), and takes what a real writer sends next.
TEST_F(LocationsRun, AFifoWithAWaitingReaderIsNeverOpened) {
  LayOut("\r\n");
  mkfifo((dir_ / "fifo").c_str(), 0644);
  const int reader = open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const Outcome with =
      Run({"-f", "allprocs", "-p", "all", "-d", "src", "-o", "file", "-a", "--locations=fifo"});
  EXPECT_EQ(with.exit_code, 2);
  EXPECT_EQ(with.errors, "linevet: --locations=fifo: is not a regular file\n");
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
  pollfd waiting{reader, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 0), 0) << "the reader saw a writer come and go";
  const int writer = open((dir_ / "fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "x", 1), 1);
  close(writer);
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  close(reader);
}

// What cannot be made or written: the system's reason on standard error, exit status 2 (255
// stays, and 2 stands over the --status verdict), the report as without the option, and the
// previous list, if any, whole.
TEST_F(LocationsRun, AFailureTellsTheSystemsReasonAndTheRunGoesOn) {
  LayOut("\r\n");
  dir_.Write("findings.txt", "the previous list\n");
  const std::vector<std::string> arguments = {"-f",  "allprocs", "-p",     "all", "-d",
                                              "src", "-o",       "screen", "-a",  "--status"};
  const struct {
    std::string file;
    std::string reason;
    rlim_t file_size_limit = RLIM_INFINITY;
  } failures[] = {
      {"none/findings.txt", "No such file or directory"},
      {"ALLPROCS.PRG/findings.txt", "Not a directory"},
      {std::string(300, 'n'), "File name too long"},
      {"findings.txt", "File too large", 60},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.reason);
    const Outcome without = Run(arguments);
    ASSERT_EQ(without.exit_code, 1);
    std::vector<std::string> with_option = arguments;
    with_option.push_back("--locations=" + failure.file);
    const Outcome with = Run(with_option, failure.file_size_limit);
    EXPECT_EQ(with.exit_code, 2);
    EXPECT_EQ(with.errors, "linevet: --locations=" + failure.file + ": " + failure.reason + "\n");
    EXPECT_EQ(with.output, without.output);
    EXPECT_EQ(dir_.Read("findings.txt"), "the previous list\n");
  }

  // After a run-time error the status stays 255.
  dir_.Write("LONG.PRG", "PROCEDURE NINECHARS\r\nA = 1\r\n");
  const Outcome stopped =
      RunBoth({"-f", "long", "-p", "all", "-d", "src", "-o", "file"}, "none/findings.txt");
  EXPECT_EQ(stopped.exit_code, 255);
  EXPECT_EQ(stopped.errors,
            ErrorLineFor(stopped.output) +
                "linevet: --locations=none/findings.txt: No such file or directory\n");
}

// A full disk, where this machine lets a small one be mounted.
TEST_F(LocationsRun, AFullDiskIsTold) {
  LayOut("\r\n");
  fs::create_directories(dir_ / "small");
  const std::string small = dir_ / "small";
  if (geteuid() != 0 || mount("linevet", small.c_str(), "tmpfs", 0, "size=4k") != 0) {
    GTEST_SKIP() << "no small disk to fill";
  }
  // Filled all but a few bytes.
  {
    std::ofstream filler(small + "/filler", std::ios::binary);
    filler << std::string(4096 - 20, 'f');
  }
  const Outcome with = Run({"-f", "allprocs", "-p", "all", "-d", "src", "-o", "screen", "-a",
                            "--locations=small/findings.txt"});
  umount(small.c_str());
  EXPECT_EQ(with.exit_code, 2);
  EXPECT_EQ(with.errors, "linevet: --locations=small/findings.txt: No space left on device\n");
}

// Never the procedure file or a file the run compares, whichever it names, also one put there
// while the run waits at a question: it keeps every byte, the verdicts are those of the run
// without the option, and the run ends with the line and exit status 2.
TEST_F(LocationsRun, AnInputOfTheRunKeepsEveryByte) {
  LayOut("\r\n");
  const std::vector<std::string> arguments = {"-f",  "allprocs", "-p",   "all", "-d",
                                              "src", "-o",       "file", "-a"};
  for (const char* file : {"ALLPROCS.PRG", "./ALLPROCS.PRG", "src/B.PRG", "src/../src/d.prg"}) {
    SCOPED_TRACE(file);
    const auto before = Snapshot(dir_.path());
    const Outcome with = RunBoth(arguments, file);
    EXPECT_EQ(with.exit_code, 2);
    EXPECT_EQ(with.errors, "linevet: --locations=" + std::string(file) +
                               ": is a file this run reads, left as it was\n");
    auto after = Snapshot(dir_.path());
    after.erase("LINEVET.LST");
    auto expected = before;
    expected.erase("LINEVET.LST");
    EXPECT_EQ(after, expected);
  }

  // C's file does not exist when the run starts; it is put there while the run waits at the
  // third question, and then compared.
  const std::string late = "src/C.PRG";
  std::string report_without;
  for (const bool with_option : {false, true}) {
    fs::remove(dir_ / late);
    fs::remove(dir_ / "LINEVET.LST");
    Launch launch;
    launch.program = LINEVET_BINARY;
    launch.arguments = {"-f", "allprocs", "-p", "all", "-o", "file", "-a"};
    if (with_option) launch.arguments.push_back("--locations=" + late);
    launch.working_directory = dir_.path();
    PtySession session(launch);
    ASSERT_TRUE(session.WaitFor([&] {
      return session.Output().find("Path to external program file(s):") != std::string::npos;
    }));
    dir_.Write(late, "c = 1\r\n");
    session.Type("src\r");
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(dir_.Read(late), "c = 1\r\n");
    const std::optional<std::string> report = dir_.Read("LINEVET.LST");
    ASSERT_TRUE(report.has_value());
    if (!with_option) {
      report_without = *report;
      EXPECT_EQ(WEXITSTATUS(session.Status()), 0);
      continue;
    }
    EXPECT_EQ(*report, report_without);
    EXPECT_EQ(WEXITSTATUS(session.Status()), 2);
    EXPECT_NE(session.Output().find("linevet: --locations=src/C.PRG: is a file this run reads"),
              std::string::npos);
  }
}

// The line sed -n Np prints, without a CR at its end.
std::string SedLine(const std::string& directory, const std::string& path, std::int64_t number) {
  const std::string command =
      "cd '" + directory + "' && sed -n '" + std::to_string(number) + "p' '" + path + "'";
  std::string printed;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) printed.append(buffer, count);
    pclose(pipe);
  }
  if (printed.ends_with('\n')) printed.pop_back();
  if (printed.ends_with('\r')) printed.pop_back();
  return printed;
}

// A DOS procedure file and its program files with lone LFs inside lines, long enough that the
// numbers pass 32,767 and the comparison passes over agreeing stretches: each finding names the
// line that sed -n Np prints, though the report counts the lines as the PC does.
TEST_F(LocationsRun, EachLineIsTheOneSedPrintsInADosFileWithLoneLineFeeds) {
  std::string body;
  for (int i = 0; i < 40000; ++i) {
    body += i % 5000 == 7 ? "w = 'a\nb' + " + std::to_string(i) + "\r\n"
                          : "v = " + std::to_string(i) + "\r\n";
  }
  dir_.Write("ALL.PRG", "* joined\r\nPROCEDURE LONG\r\n" + body + "x = 'PROC-DIFF-1'\r\n" + body +
                            "x = 'PROC-DIFF-2'\r\nPROCEDURE MORE\r\nm = 1\r\n" +
                            "m = 'PROC-\nLONGER'\r\nPROCEDURE LESS\r\nl = 1\r\n");
  dir_.Write("src/LONG.PRG", body + "x = 'FILE-DIFF-1'\r\n" + body + "x = 'FILE-DIFF-2'\r\n");
  dir_.Write("src/MORE.PRG", "m = 1\r\n");
  dir_.Write("src/LESS.PRG", "l = 1\r\n* a\nb\r\nx = 'FILE-LONGER'\r\n");
  const Outcome with =
      RunBoth({"-f", "all", "-p", "all", "-d", "src", "-o", "file", "-a"}, "findings.txt");
  EXPECT_EQ(with.errors, "");
  const std::string findings = dir_.Read("findings.txt").value_or("");
  // PATH:N: NAME: what [EXT:M], and the text each place must show.
  const struct {
    std::string kind;
    std::string at;
    std::string other;
  } expected[] = {{"LONG: differs", "x = 'PROC-DIFF-1'", "x = 'FILE-DIFF-1'"},
                  {"LONG: differs", "x = 'PROC-DIFF-2'", "x = 'FILE-DIFF-2'"},
                  {"MORE: procedure is longer", "m = 'PROC-", ""},
                  {"LESS: file is longer", "x = 'FILE-LONGER'", ""}};
  std::istringstream lines(findings);
  std::string line;
  std::size_t index = 0;
  bool past_32767 = false;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    ASSERT_LT(index, std::size(expected));
    const auto& e = expected[index++];
    EXPECT_NE(line.find(e.kind), std::string::npos);
    const std::size_t colon = line.find(':');
    const std::string path = line.substr(0, colon);
    const std::int64_t number = std::stoll(line.substr(colon + 1));
    past_32767 = past_32767 || number > 32767;
    EXPECT_EQ(SedLine(dir_.path(), path, number), e.at);
    if (!e.other.empty()) {
      const std::size_t from = line.rfind(' ') + 1;
      const std::size_t at = line.rfind(':');
      EXPECT_EQ(SedLine(dir_.path(), line.substr(from, at - from), std::stoll(line.substr(at + 1))),
                e.other);
    }
  }
  EXPECT_EQ(index, std::size(expected)) << findings;
  EXPECT_TRUE(past_32767) << findings;
  EXPECT_EQ(findings,
            "ALL.PRG:40011: LONG: differs from src/LONG.PRG:40009\n"
            "ALL.PRG:80020: LONG: differs from src/LONG.PRG:80018\n"
            "ALL.PRG:80023: MORE: procedure is longer than src/MORE.PRG\n"
            "src/LESS.PRG:4: LESS: file is longer than the procedure\n");
  // The report keeps its own count, as without the option.
  ASSERT_TRUE(with.list.has_value());
  EXPECT_NE(with.list->find(" Proc80002 x = 'PROC-DIFF-2'"), std::string::npos);
}

// A run of 30,000 procedures, each with a finding, started in the background.
class LongRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    corpus_ = new TempDirectory("locations-long");
    std::string procedures = "* joined\r\n";
    for (int i = 0; i < 30000; ++i) {
      const std::string name = "P" + std::to_string(10000 + i);
      procedures += "PROCEDURE " + name + "\r\na = 1\r\nb = " + std::to_string(i + 1) + "\r\n";
      corpus_->Write("src/" + name + ".PRG", "a = 1\r\nb = 0\r\n");
      // A procedure whose name no file can have stops the run here, in the second copy.
      if (i == 15000) stopped_ = procedures + "PROCEDURE NINECHARS\r\nA = 1\r\n";
    }
    WriteWholeFile(*corpus_ / "ALL.PRG", procedures);
    WriteWholeFile(*corpus_ / "STOPPED.PRG", stopped_ + procedures.substr(stopped_.size() - 33));
  }
  static void TearDownTestSuite() { delete corpus_; }

  static pid_t Start(const std::string& procedure_file) {
    const std::string binary = LINEVET_BINARY;
    const std::string file = "-f" + procedure_file;
    const pid_t child = fork();
    if (child == 0) {
      RestoreDefaultSignals();
      const int null = open("/dev/null", O_RDWR);
      if (chdir(corpus_->path().c_str()) != 0 || null < 0) _exit(127);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execl(binary.c_str(), binary.c_str(), file.c_str(), "-pall", "-dsrc", "-ofile", "-s",
            "--locations=findings.txt", static_cast<char*>(nullptr));
      _exit(127);
    }
    return child;
  }
  static int Wait(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }
  // The directory holds nothing the runs left but the list and the findings.
  static void ExpectNoLeftovers() {
    for (const auto& entry : fs::directory_iterator(corpus_->path())) {
      const std::string name = entry.path().filename();
      EXPECT_TRUE(name == "ALL.PRG" || name == "STOPPED.PRG" || name == "src" ||
                  name == "LINEVET.LST" || name == "findings.txt")
          << name;
    }
  }

  static TempDirectory* corpus_;
  static std::string stopped_;
};

TempDirectory* LongRun::corpus_ = nullptr;
std::string LongRun::stopped_;

// Killed outright at any moment: the previous list whole, or (once the run is over) this one's;
// never a mix, a cut line or a file of the run's own left behind. A signal that ends a run asks
// it to stop: the findings made so far, whole lines.
TEST_F(LongRun, EveryWayOutLeavesOneRunsFindingsWhole) {
  const std::string previous = "the previous list\n";
  WriteWholeFile(*corpus_ / "findings.txt", previous);
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_TRUE(WIFEXITED(Wait(Start("ALL"))));
  const auto whole_run = std::chrono::steady_clock::now() - begun;
  const std::string full = ReadWholeFile(*corpus_ / "findings.txt");
  ASSERT_EQ(std::count(full.begin(), full.end(), '\n'), 30000);
  ASSERT_TRUE(full.starts_with("ALL.PRG:4: P10000: differs from src/P10000.PRG:2\n")) << full;

  int partial = 0;
  const struct {
    int signal_number;
    std::vector<int> percents;  // of the whole run's time
  } moments[] = {{SIGKILL, {0, 20, 50, 80, 95}}, {SIGTERM, {10, 40, 70}}, {SIGHUP, {30, 60}}};
  for (const auto& [signal_number, percents] : moments) {
    for (const int percent : percents) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + " at " + std::to_string(percent) + "%");
      WriteWholeFile(*corpus_ / "findings.txt", previous);
      const pid_t child = Start("ALL");
      std::this_thread::sleep_for(whole_run * percent / 100);
      kill(child, signal_number);
      const int status = Wait(child);
      const std::string left = ReadWholeFile(*corpus_ / "findings.txt");
      ExpectNoLeftovers();
      if (WIFEXITED(status)) {
        EXPECT_TRUE(left == full);  // it ended before the signal came
        continue;
      }
      EXPECT_EQ(WTERMSIG(status), signal_number);
      if (signal_number == SIGKILL || left == previous) {
        EXPECT_TRUE(left == previous || left == full) << left.size() << " bytes";
        continue;
      }
      // This run's findings so far: whole lines, the first of the full list.
      EXPECT_TRUE(full.starts_with(left)) << left.size() << " bytes";
      EXPECT_TRUE(left.empty() || left.ends_with('\n'));
      partial += left.size() > 0 && left.size() < full.size();
    }
  }
  EXPECT_GT(partial, 0) << "no signal came while the run was making its findings";

  // An error stop halfway: the findings up to it, put in place as at a normal end.
  WriteWholeFile(*corpus_ / "findings.txt", previous);
  const int status = Wait(Start("STOPPED"));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  const std::string before_stop = ReadWholeFile(*corpus_ / "findings.txt");
  // The procedures before the stop, P10000 to P25000, each at its place in STOPPED.PRG.
  std::size_t end = 0;
  for (int line = 0; line < 15001; ++line) end = full.find('\n', end) + 1;
  std::string expected = full.substr(0, end);
  for (std::size_t at = 0; (at = expected.find("ALL.PRG:", at)) != std::string::npos;) {
    expected.replace(at, 3, "STOPPED");
  }
  EXPECT_TRUE(before_stop == expected) << before_stop.size() << " bytes, not " << expected.size();
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace linevet::testing
