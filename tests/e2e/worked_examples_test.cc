// The whole program as a script would use it: answers from a file, output to a file, no terminal.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/expected_output.h"
#include "support/temp_directory.h"
#include "support/whole_file.h"

namespace linevet {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::ReadWholeFile;

// An exit code of -1 means the run did not finish, so a test expecting 0 fails on a hung program
// as well.
struct Outcome {
  int exit_code = -1;
  std::string output;
};

class ScriptedRun : public ::testing::Test {
 protected:
  // Each test gets a fresh copy of the demo files, because tests rename files in it and the
  // program writes LINEVET.LST there.
  void SetUp() override { fs::copy(LINEVET_DEMO, dir_.path(), fs::copy_options::recursive); }

  // Runs the program in its own session (no controlling terminal) with the answers as input.
  Outcome Run(const std::string& answers) {
    testing::Command command;
    command.program = LINEVET_BINARY;
    command.working_directory = dir_.path();
    command.input = answers;
    command.input_from_file = true;
    // The name is relative to the working directory, which is why the bytes are read back from
    // dir_ below. Tests that call Run more than once compare the whole file, so it must hold the
    // latest run's output alone.
    command.output_file = "stdout.out";
    command.errors_with_output = true;
    const testing::ProgramRun run = testing::RunCommand(command);
    Outcome outcome;
    if (run.finished) {
      // A run ended by a signal gives 128 plus the signal number, as a shell reports it: SIGKILL,
      // 9, becomes 137. The status is decoded only for a finished run.
      outcome.exit_code =
          WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 128 + WTERMSIG(run.status);
    }
    outcome.output = ReadWholeFile(dir_ / "stdout.out");
    return outcome;
  }

  testing::TempDirectory dir_{"e2e"};
};

std::string Dialogue(const std::vector<std::string>& answers) {
  return testing::RedirectedDialogue(answers);
}

TEST_F(ScriptedRun, FileReportOfEveryProcedure) {
  // Taken before the run, to show at the end that the procedure file is read and not altered.
  const std::string before = ReadWholeFile(dir_ / "DEMO.PRG");
  Outcome outcome = Run("demo\r\n\r\nc:\\src\r\nfile\r\ny\r\n");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output, Dialogue({"demo", "", "c:\\src", "file", "y"}));
  const std::string list = ReadWholeFile(dir_ / "LINEVET.LST");
  // The fixed size is a check apart from DemoFileReport: a change made to both the program and the
  // expected lines would still show here.
  EXPECT_EQ(list.size(), 579u);
  EXPECT_EQ(list, Lines(testing::DemoFileReport()));
  EXPECT_EQ(ReadWholeFile(dir_ / "DEMO.PRG"), before);
}

// A directory under the exact spelling does not hide a regular file whose name differs only in
// letter case: the procedure file under a mixed-case spelling, an external file in lower case.
TEST_F(ScriptedRun, ADirectoryDoesNotHideAFileSpelledOtherwise) {
  // The rename must come first, since a directory cannot be created while the file holds that
  // name. Both spellings then exist side by side, which takes a file system that tells letter case
  // apart.
  fs::rename(dir_ / "DEMO.PRG", dir_ / "Demo.pRg");
  fs::create_directory(dir_ / "DEMO.PRG");
  fs::rename(dir_ / "src/CALC.PRG", dir_ / "src/calc.prg");
  fs::create_directory(dir_ / "src/CALC.PRG");
  Outcome outcome = Run("demo\r\n\r\nc:\\src\r\nfile\r\ny\r\n");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output, Dialogue({"demo", "", "c:\\src", "file", "y"}));
  EXPECT_EQ(ReadWholeFile(dir_ / "LINEVET.LST"), Lines(testing::DemoFileReport()));
}

TEST_F(ScriptedRun, ScreenReportWithoutDetails) {
  Outcome outcome = Run("demo\r\n\r\nc:\\src\r\nscreen\r\nn\r\n");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.output,
            Dialogue({"demo", "", "c:\\src", "screen", "n"}) + Lines(testing::DemoScreenReport()));
  // This holds only because the directory is new and no earlier run in this test asked for a file
  // report.
  EXPECT_FALSE(fs::exists(dir_ / "LINEVET.LST"));
}

TEST_F(ScriptedRun, ProcedureNotFound) {
  // The last two answers are left empty; an empty fourth answer sends the report to the screen, so
  // the message follows the dialogue.
  Outcome screen = Run("demo\r\nnosuch\r\nc:\\src\r\n\r\n\r\n");
  EXPECT_EQ(screen.exit_code, 0);
  EXPECT_EQ(screen.output, Dialogue({"demo", "nosuch", "c:\\src", "", ""}) +
                               Lines({"Procedure not found in file"}));

  Outcome file = Run("demo\r\nnosuch\r\nc:\\src\r\nF\r\n\r\n");
  EXPECT_EQ(file.exit_code, 0);
  // The two heading lines are those of the demo report, but the third depends on the answers:
  // "nosuch" and "c:\src" come out in upper case, the path with a closing backslash.
  EXPECT_EQ(ReadWholeFile(dir_ / "LINEVET.LST"),
            Lines({testing::DemoFileReport()[0], testing::DemoFileReport()[1],
                   "External files: NOSUCH in path C:\\SRC\\", "", "Procedure not found in file"}));
}

TEST_F(ScriptedRun, AnswersEndingInCrAloneOrLfAlone) {
  // CR LF must count as one line end. Were it two, the LF after "demo" would be taken as an empty
  // second answer and "calc" would move on to the third question.
  for (const char* end : {"\r", "\n", "\r\n"}) {
    const std::string e = end;
    Outcome outcome = Run("demo" + e + "calc" + e + "src" + e + "s" + e + "y" + e);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.output,
              Dialogue({"demo", "calc", "src", "s", "y"}) +
                  Lines({"Line    41:  Proc CALC     mismatches:", " Proc    4 X = Y + 1",
                         " File    4 X = Y + 2", " Proc    7 RETURN X", " File    8 RETURN Y",
                         " Lines mismatching = 2 ", " (Proc is shorter than file)"}))
        << "line end "
        << (e == "\r"   ? "CR"
            : e == "\n" ? "LF"
                        : "CR LF");
  }
}

TEST_F(ScriptedRun, EarlyEndsAreNormal) {
  // Blanks alone count as an empty first answer and end the run after one question, yet the
  // expected dialogue keeps all three of them.
  Outcome empty = Run("   \r\n");
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.output, Dialogue({"   "}));

  // The missing file is reported only after all five questions, and the exit code is still 0.
  Outcome missing = Run("nofile\r\n\r\n\r\n\r\n\r\n");
  EXPECT_EQ(missing.exit_code, 0);
  EXPECT_EQ(missing.output,
            Dialogue({"nofile", "", "", "", ""}) + Lines({"ERROR: Procedure file not found"}));
}

}  // namespace
}  // namespace linevet
