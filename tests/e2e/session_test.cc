// The whole program on an 80 x 25 pseudo-terminal, as a person sees it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.h"
#include "support/child_process.h"
#include "support/expected_output.h"
#include "support/temp_directory.h"
#include "support/whole_file.h"

namespace linevet::testing {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t npos = std::string::npos;

std::string Padded(std::string_view text, std::size_t width = 80) {
  return std::string(text) + std::string(width - text.size(), ' ');
}

const std::vector<std::string> kDemoAnswers = {"demo", "", "c:\\src", "s", "n"};

// The screen of a normal demo run in Screen mode, before the final line end scrolls it.
std::vector<std::string> DemoScreen() {
  std::vector<std::string> rows = BannerLines();
  for (std::size_t i = 0; i < kDemoAnswers.size(); ++i) {
    rows.push_back(std::string(kPrompts[i]) + kDemoAnswers[i]);
  }
  rows.push_back("");
  for (const std::string& line : DemoScreenReport()) rows.push_back(line);
  return rows;
}

std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SessionOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy(LINEVET_DEMO, dir_.path(), fs::copy_options::recursive); }

  Launch Program() const {
    Launch launch;
    launch.program = LINEVET_BINARY;
    launch.working_directory = dir_.path();
    return launch;
  }

  // Answers the questions one by one, each once its prompt is up and keys are read.
  static void Answer(PtySession& session, const std::vector<std::string>& answers) {
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const int row = 8 + static_cast<int>(i);
      ASSERT_TRUE(session.WaitForText(row, kPrompts[i])) << session.Row(row);
      ASSERT_TRUE(session.WaitForKeyInput());
      session.Type(answers[i] + "\r");
    }
  }

  // The run ended normally and left the terminal as it found it: the cursor visible on a fresh
  // last row, the screen scrolled by that one line.
  static void EndedCleanly(PtySession& session, int rows = 25, std::size_t columns = 80) {
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_TRUE(WIFEXITED(session.Status()) && WEXITSTATUS(session.Status()) == 0)
        << session.Status();
    EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));
    EXPECT_TRUE(session.CursorVisible());
    EXPECT_EQ(session.CursorRow(), rows);
    EXPECT_EQ(session.CursorColumn(), 1);
    EXPECT_EQ(session.Row(rows), Padded("", columns));
    EXPECT_EQ(session.Row(rows - 1), Padded("", columns));
  }

  // Rows as they stood before the final line end scrolled the screen by one.
  static void ExpectRows(const PtySession& session, int first_row,
                         const std::vector<std::string>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int row = first_row + static_cast<int>(i) - 1;
      if (row < 1) continue;
      EXPECT_EQ(session.Row(row), Padded(rows[i])) << "row " << row + 1;
    }
  }

  TempDirectory dir_{"session"};
};

TEST_F(SessionOnTerminal, ScreenReportBelowTheDialogue) {
  PtySession session(Program());
  Answer(session, kDemoAnswers);
  EndedCleanly(session);
  std::vector<std::string> rows = DemoScreen();
  rows.insert(rows.end(), {"", "", ""});
  ExpectRows(session, 1, rows);
}

TEST_F(SessionOnTerminal, MissingProcedureFile) {
  PtySession session(Program());
  Answer(session, {"nofile", "", "", "", ""});
  EndedCleanly(session);
  ExpectRows(session, 12, {std::string(kPrompts[4]), "", "ERROR: Procedure file not found", ""});
  EXPECT_FALSE(fs::exists(dir_ / "LINEVET.LST"));
}

TEST_F(SessionOnTerminal, EmptyFirstAnswerEndsAtOnce) {
  PtySession session(Program());
  Answer(session, {"   "});
  EndedCleanly(session);
  ExpectRows(session, 8, {std::string(kPrompts[0]) + "   ", "", "", "", ""});
}

TEST_F(SessionOnTerminal, FileReportWritesNothingMoreToTheScreen) {
  PtySession session(Program());
  Answer(session, {"demo", "", "c:\\src", "f", "y"});
  EndedCleanly(session);
  std::vector<std::string> rest(11, "");  // rows 13 to 23 before the final scroll
  ExpectRows(session, 13, rest);
  EXPECT_EQ(fs::file_size(dir_ / "LINEVET.LST"), 579u);
}

// Answers and their Enters typed before the program reads: whether they arrive before raw mode
// (the terminal has turned CR into LF) or after it, each Enter ends one answer.
TEST_F(SessionOnTerminal, TypeAheadOfAllFiveAnswers) {
  for (const char* enter : {"\r", "\n"}) {
    PtySession session(Program());
    std::string keys;
    for (const std::string& answer : kDemoAnswers) keys += answer + enter;
    session.Type(keys);
    EndedCleanly(session);
    std::vector<std::string> rows = DemoScreen();
    rows.insert(rows.end(), {"", "", ""});
    ExpectRows(session, 1, rows);
    EXPECT_EQ(session.InputQueued(), 0);
  }
}

// The report fills the terminal's output buffer many times over, so the program is still
// writing it when the keys come.
TEST_F(SessionOnTerminal, KeysDuringALongScreenReportAppearNowhereAndWait) {
  std::string procedures;
  for (int i = 1; i <= 8000; ++i) procedures += "PROCEDURE P" + std::to_string(i) + "\r\nx\r\n";
  WriteWholeFile(dir_ / "MANY.PRG", procedures);
  PtySession session(Program());
  Answer(session, {"many", "all", "", "s", "n"});
  ASSERT_TRUE(session.WaitFor([&] { return session.Output().find("file not found") != npos; }));
  const std::string keys = "xyz\x03\x13";  // Ctrl-C and Ctrl-S among them
  session.Type(keys);
  ASSERT_TRUE(session.WaitForExit(std::chrono::seconds(60)));
  EXPECT_EQ(WEXITSTATUS(session.Status()), 0);
  EXPECT_EQ(Count(session.Output(), "Proc P"), 8000u);
  EXPECT_EQ(session.Output().find("xyz"), npos);
  EXPECT_EQ(session.Output().find("^C"), npos);
  EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));
  // Not lost: the shell reads them next.
  EXPECT_EQ(session.InputQueued(), static_cast<int>(keys.size()));
}

TEST_F(SessionOnTerminal, StopAndContinueInTheMiddleOfAnAnswer) {
  Launch launch = Program();
  launch.job_control = true;
  PtySession session(launch);
  ASSERT_TRUE(session.WaitForText(8, kPrompts[0]));
  session.Type("de");
  ASSERT_TRUE(session.WaitForText(8, std::string(kPrompts[0]) + "de"));
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStop());
  EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));
  EXPECT_TRUE(session.CursorVisible());
  session.OtherProgramWrites("\r\n[1]+  Stopped                 linevet\r\n$ fg\r\nlinevet\r\n");
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitForKeyInput());
  // The shell's lines are gone: the dialogue is drawn again, the cursor after "de".
  EXPECT_TRUE(session.WaitFor([&] {
    return session.Row(8) == Padded(std::string(kPrompts[0]) + "de") &&
           session.Row(9) == Padded("") && session.Row(10) == Padded("") &&
           session.CursorRow() == 8 && session.CursorColumn() == 37 && session.CursorVisible();
  })) << session.Row(8)
      << "\n"
      << session.Row(9);
  session.Type("mo\r\rc:\\src\rs\rn\r");
  EndedCleanly(session);
  std::vector<std::string> rows = DemoScreen();
  rows.insert(rows.end(), {"", "", ""});
  ExpectRows(session, 1, rows);
}

TEST_F(SessionOnTerminal, ShrinkAndGrowDuringTheDialogue) {
  PtySession session(Program());
  Answer(session, {"demo"});
  ASSERT_TRUE(session.WaitForText(9, kPrompts[1]));
  // Eight rows: the text area is rows 1 to 7, so the dialogue moves up by two rows.
  session.Resize(8, 80);
  ASSERT_TRUE(session.WaitFor([&] { return session.Row(7).starts_with(kPrompts[1]); }))
      << session.Row(7);
  EXPECT_EQ(session.Row(6), Padded(std::string(kPrompts[0]) + "demo"));
  EXPECT_EQ(session.Row(8), Padded(""));
  session.Type("\r");
  ASSERT_TRUE(session.WaitFor([&] { return session.Row(7).starts_with(kPrompts[2]); }));
  EXPECT_EQ(session.Row(6), Padded(kPrompts[1]));
  EXPECT_EQ(session.Row(8), Padded(""));  // the last row stays out of the scrolling

  session.Resize(30, 100);
  ASSERT_TRUE(session.WaitFor([&] { return session.Row(6) == Padded(kPrompts[1], 100); }));
  session.Type("c:\\src\r");
  ASSERT_TRUE(session.WaitForText(8, kPrompts[3]));
  session.Type("s\r");
  ASSERT_TRUE(session.WaitForText(9, kPrompts[4]));
  session.Type("n\r");
  // The final placement was on the new last row: the line end below it scrolled the screen.
  EndedCleanly(session, 30, 100);
  const std::vector<std::string>& report = DemoScreenReport();
  for (std::size_t i = 0; i < report.size(); ++i) {
    EXPECT_EQ(session.Row(10 + static_cast<int>(i)), Padded(report[i], 100));
  }
}

TEST_F(SessionOnTerminal, SixtyColumnsEndNormally) {
  Launch launch = Program();
  launch.columns = 60;
  PtySession session(launch);
  const std::vector<std::string> answers = {"demo", "", "c:\\src", "f", "y"};
  session.Type("demo\r\rc:\\src\rf\ry\r");
  EndedCleanly(session, 25, 60);
  EXPECT_EQ(fs::file_size(dir_ / "LINEVET.LST"), 579u);
}

// A script's result never depends on the terminal it was started from, nor touches it.
TEST_F(SessionOnTerminal, ScriptStartedFromANarrowTerminalLeavesItAlone) {
  const std::string answers = "demo\r\n\r\nc:\\src\r\ns\r\nn\r\n";
  WriteWholeFile(dir_ / "answers", answers);
  Launch launch = Program();
  launch.columns = 59;
  launch.input_file = dir_ / "answers";
  launch.output_file = dir_ / "out";
  PtySession session(launch);
  session.OtherProgramWrites("$ printf ... | linevet > out");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(WEXITSTATUS(session.Status()), 0);
  EXPECT_EQ(session.Output(), "$ printf ... | linevet > out");  // nothing from the program
  EXPECT_EQ(session.Row(1), Padded("$ printf ... | linevet > out", 59));
  EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));
  Command command;
  command.program = LINEVET_BINARY;
  command.working_directory = dir_.path();
  command.input = answers;
  command.errors_with_output = true;
  command.deadline = kSessionWait;
  ProgramRun detached = RunCommand(command);
  ASSERT_TRUE(detached.finished);
  EXPECT_EQ(ReadWholeFile(dir_ / "out"), detached.output);
}

// linevet | less: the pager reads keys in modes of its own, set after LINEVET set raw mode.
TEST_F(SessionOnTerminal, APipelineReaderKeepsItsOwnModes) {
  Launch launch = Program();
  launch.output_file = dir_ / "out";
  PtySession session(launch);
  ASSERT_TRUE(session.WaitForKeyInput());
  termios pager = session.ModesAtStart();
  pager.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  session.OtherProgramSetsModes(pager);
  session.Type("demo\r\rc:\\src\rs\rn\r");  // the pager's modes turn each Enter into LF
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(WEXITSTATUS(session.Status()), 0);
  EXPECT_EQ(ModesText(session.Modes()), ModesText(pager));
  EXPECT_EQ(session.Output(), "\x1b[0m\x1b[2J\x1b[H");  // the clear and nothing else
  EXPECT_EQ(ReadWholeFile(dir_ / "out"),
            RedirectedDialogue(kDemoAnswers) + Lines(DemoScreenReport()));
}

// Ctrl-Z in the pager stops the whole pipeline; neither the stop nor `fg` takes its modes.
TEST_F(SessionOnTerminal, APipelineStoppedAndContinuedLeavesThePagersModes) {
  Launch launch = Program();
  launch.output_file = dir_ / "out";
  launch.job_control = true;
  PtySession session(launch);
  ASSERT_TRUE(session.WaitForKeyInput());
  termios pager = session.ModesAtStart();
  pager.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  session.OtherProgramSetsModes(pager);
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStop());
  EXPECT_EQ(ModesText(session.Modes()), ModesText(pager));
  session.Signal(SIGCONT);
  session.Type("demo\r\rc:\\src\rs\rn\r");
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_EQ(WEXITSTATUS(session.Status()), 0);
  EXPECT_EQ(ModesText(session.Modes()), ModesText(pager));
  EXPECT_EQ(session.Output(), "\x1b[0m\x1b[2J\x1b[H");
}

TEST_F(SessionOnTerminal, ControlBytesFromAFileShowAsQuestionMarks) {
  WriteWholeFile(dir_ / "ESC.PRG", "PROCEDURE CALC\r\nX = \"\x1b[2J\x1b]0;title\x07\x7f\x9b\"\r\n");
  const bool utf8 = LocaleAvailable("C.UTF-8");
  Launch launch = Program();
  launch.locale = utf8 ? "C.UTF-8" : "C";
  PtySession session(launch);
  Answer(session, {"esc", "calc", "c:\\src", "s", "y"});
  EndedCleanly(session);
  EXPECT_EQ(Count(session.Output(), "\x1b[2J"), 1u);  // the program's own clear only
  EXPECT_EQ(session.Output().find("\x1b]"), npos);
  // 0x9B, a C1 control on a terminal, is the PC's glyph "¢", or "?" outside UTF-8.
  const std::string shown = utf8 ? "\xc2\xa2" : "?";
  EXPECT_NE(session.Output().find(" Proc    1 X = \"?[2J?]0;title\a?" + shown + "\""), npos)
      << session.Output().substr(session.Output().rfind("Line "));
  EXPECT_TRUE(
      session.Row(1).starts_with("                        Version "));  // nothing cleared it
}

TEST_F(SessionOnTerminal, TerminalThatCannotPlaceTheCursorGetsLineMode) {
  for (std::optional<std::string> term :
       {std::optional<std::string>("dumb"), std::optional<std::string>()}) {
    Launch launch = Program();
    launch.term = term;
    PtySession session(launch);
    for (std::size_t i = 0; i < kDemoAnswers.size(); ++i) {
      ASSERT_TRUE(session.WaitFor([&] { return session.Output().ends_with(kPrompts[i]); }))
          << session.Output();
      // Line editing is the terminal's own: the erase character takes back the 'x'.
      session.Type(kDemoAnswers[i] + (i == 0 ? "x\x7f\r" : "\r"));
    }
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_EQ(WEXITSTATUS(session.Status()), 0);
    EXPECT_EQ(session.Output().find('\x1b'), npos);
    EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));
    const std::vector<std::string> rows = DemoScreen();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(session.Row(static_cast<int>(i) + 1), Padded(rows[i])) << i + 1;
    }
  }
}

}  // namespace
}  // namespace linevet::testing
