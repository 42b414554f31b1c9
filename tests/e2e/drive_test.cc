// Drive C: on the real file system, with the built program: the working directory held from
// start-up, and only regular files ever opened.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pty_session.h"
#include "support/child_process.h"
#include "support/temp_directory.h"

namespace linevet {
namespace {

namespace fs = std::filesystem;
using testing::Command;
using testing::ProgramRun;
using testing::RunCommand;
using testing::TempDirectory;

constexpr const char* kProcedures = "PROCEDURE CALC\r\nx = 1\r\nRETURN\r\n";
constexpr const char* kCalc = "x = 1\r\nRETURN\r\n";
constexpr const char* kMatches = "Proc CALC     matches file\r\n";
constexpr const char* kFileMissing = "Proc CALC     file not found\r\n";
constexpr const char* kProcFileMissing = "ERROR: Procedure file not found";

// What may stand under a spelling and is no regular file (no directory, where a directory is
// looked for).
enum class NonFile { kLoop, kDangling, kLinkToDirectory, kFifo, kSocket, kLinkToTerminal };

const char* NameOf(NonFile kind) {
  switch (kind) {
    case NonFile::kLoop:
      return "loop";
    case NonFile::kDangling:
      return "dangling link";
    case NonFile::kLinkToDirectory:
      return "link to a directory";
    case NonFile::kFifo:
      return "FIFO with a writer waiting";
    case NonFile::kSocket:
      return "socket";
    case NonFile::kLinkToTerminal:
      return "link to /dev/tty";
  }
  return "?";
}

// A writer blocked in its open of a FIFO until a reader opens it.
class WaitingWriter {
 public:
  explicit WaitingWriter(const std::string& fifo) {
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(fifo.c_str(), O_WRONLY);
      _exit(fd >= 0 ? 1 : 2);
    }
  }
  ~WaitingWriter() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  WaitingWriter(const WaitingWriter&) = delete;
  WaitingWriter& operator=(const WaitingWriter&) = delete;

  bool StillWaiting() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

void MakeNonFile(const TempDirectory& dir, const std::string& name, NonFile kind) {
  const std::string path = dir / name;
  switch (kind) {
    case NonFile::kLoop:
      fs::create_symlink(fs::path(name).filename(), path);
      break;
    case NonFile::kDangling:
      fs::create_symlink("nothing", path);
      break;
    case NonFile::kLinkToDirectory:
      fs::create_directories(dir / "elsewhere");
      fs::create_symlink(dir / "elsewhere", path);
      break;
    case NonFile::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case NonFile::kSocket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, path.c_str());
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
      break;
    }
    case NonFile::kLinkToTerminal:
      fs::create_symlink("/dev/tty", path);
      break;
  }
}

// Where the non-file stands, and the spelling of the real thing beside it.
enum class Place { kProcedureFile, kExternalFile, kDirectoryOnTheWay };

struct Layout {
  const char* what;
  const char* non_file;  // the spelling searched first
  const char* beside;    // a later spelling of the same name
};

Layout LayoutOf(Place place) {
  switch (place) {
    case Place::kProcedureFile:
      return {"the procedure file", "DEMO.PRG", "demo.prg"};
    case Place::kExternalFile:
      return {"an external file", "src/calc.prg", "src/Calc.Prg"};
    case Place::kDirectoryOnTheWay:
      return {"a directory on the way", "SRC", "src"};
  }
  return {};
}

// Each kind of non-file under the first spelling searched, beside the real thing under a later
// one (which is found and compared) and alone (nothing is found); none is ever opened.
TEST(NonFiles, AreNeverOpenedAndNeverHideARegularFile) {
  for (Place place : {Place::kProcedureFile, Place::kExternalFile, Place::kDirectoryOnTheWay}) {
    for (NonFile kind : {NonFile::kLoop, NonFile::kDangling, NonFile::kLinkToDirectory,
                         NonFile::kFifo, NonFile::kSocket, NonFile::kLinkToTerminal}) {
      // A link to a directory is a directory on the way.
      if (place == Place::kDirectoryOnTheWay && kind == NonFile::kLinkToDirectory) continue;
      for (bool beside : {true, false}) {
        const Layout layout = LayoutOf(place);
        SCOPED_TRACE(std::string(NameOf(kind)) + " as " + layout.what +
                     (beside ? ", beside the real one" : ", alone"));
        TempDirectory dir("non-files");
        const bool in_src = place != Place::kDirectoryOnTheWay;
        if (place != Place::kProcedureFile || beside) {
          dir.Write(place == Place::kProcedureFile ? layout.beside : "demo.prg", kProcedures);
        }
        if (place == Place::kExternalFile) {
          fs::create_directories(dir / "src");
          if (beside) dir.Write(layout.beside, kCalc);
        } else if (in_src || beside) {
          dir.Write("src/CALC.PRG", kCalc);
        }
        MakeNonFile(dir, layout.non_file, kind);
        std::optional<WaitingWriter> writer;
        if (kind == NonFile::kFifo) writer.emplace(dir / layout.non_file);

        Command command;
        command.program = LINEVET_BINARY;
        command.working_directory = dir.path();
        command.input = "demo\r\nall\r\nsrc\r\nscreen\r\nn\r\n";
        const ProgramRun run = RunCommand(command);
        ASSERT_TRUE(run.finished);
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        const char* expected = beside                           ? kMatches
                               : place == Place::kProcedureFile ? kProcFileMissing
                                                                : kFileMissing;
        EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
        EXPECT_EQ(run.errors, "");
        if (writer) {
          EXPECT_TRUE(writer->StillWaiting()) << "the FIFO was opened";
        }
      }
    }
  }
}

// The run's drive C: is the directory it started in, whatever takes its path while the dialogue
// waits: the answers are looked up in it and the list file is written into it.
TEST(DriveC, IsTheDirectoryTheRunStartedIn) {
  TempDirectory parent("drive");
  const std::string home = parent / "home";
  const std::string moved = parent / "moved";
  const std::string other = parent / "other";
  parent.Write("home/DEMO.PRG", kProcedures);
  parent.Write("home/src/CALC.PRG", kCalc);
  parent.Write("other/DEMO.PRG", "PROCEDURE OTHER\r\ny = 2\r\n");
  parent.Write("other/src/CALC.PRG", "y = 2\r\n");
  testing::Launch launch;
  launch.program = LINEVET_BINARY;
  launch.working_directory = home;
  testing::PtySession session(launch);

  const char* prompts[] = {"Name of multiple procedure file:", "Name of procedure (or ALL):",
                           "Path to external program file(s):", "Output to Screen/Printer/File:",
                           "Display all mismatches? (Y/N)"};
  const char* answers[] = {"demo", "all", "src", "file", "y"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(session.WaitForText(8 + i, prompts[i])) << session.Row(8 + i);
    ASSERT_TRUE(session.WaitForKeyInput());
    if (i == 0) {
      fs::rename(home, moved);
      fs::create_directory_symlink(other, home);
    }
    session.Type(std::string(answers[i]) + "\r");
  }
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_TRUE(WIFEXITED(session.Status()) && WEXITSTATUS(session.Status()) == 0);

  const std::optional<std::string> list = parent.Read("moved/LINEVET.LST");
  ASSERT_TRUE(list.has_value()) << "no list in the run's own directory";
  EXPECT_NE(list->find("Proc CALC     matches file"), std::string::npos) << *list;
  EXPECT_FALSE(fs::exists(other + "/LINEVET.LST")) << "a list at the old path";
}

}  // namespace
}  // namespace linevet
