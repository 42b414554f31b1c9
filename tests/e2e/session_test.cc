// The whole program on an 80 x 25 pseudo-terminal, as a person sees it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.h"
#include "support/expected_output.h"

namespace linevet::testing {
namespace {

namespace fs = std::filesystem;

std::string Padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

class SessionOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("linevet-session-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(LINEVET_DEMO, dir_, fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Launch Program() const {
    Launch launch;
    launch.program = LINEVET_BINARY;
    launch.working_directory = dir_.string();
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
  static void EndedCleanly(PtySession& session) {
    ASSERT_TRUE(session.WaitForExit());
    EXPECT_TRUE(WIFEXITED(session.Status()) && WEXITSTATUS(session.Status()) == 0);
    EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));
    EXPECT_TRUE(session.CursorVisible());
    EXPECT_EQ(session.CursorRow(), 25);
    EXPECT_EQ(session.CursorColumn(), 1);
    EXPECT_EQ(session.Row(25), Padded(""));
    EXPECT_EQ(session.Row(24), Padded(""));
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

  fs::path dir_;
};

TEST_F(SessionOnTerminal, ScreenReportBelowTheDialogue) {
  PtySession session(Program());
  Answer(session, {"demo", "", "c:\\src", "s", "n"});
  EndedCleanly(session);
  std::vector<std::string> rows = BannerLines();
  for (const char* answer : {"demo", "", "c:\\src", "s", "n"}) {
    rows.push_back(std::string(kPrompts[rows.size() - 7]) + answer);
  }
  rows.push_back("");
  for (const std::string& line : DemoScreenReport()) rows.push_back(line);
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

}  // namespace
}  // namespace linevet::testing
