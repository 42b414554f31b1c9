// A file's bytes 128 to 255 on a real terminal emulator, as the PC's code page showed them, in
// the locales a fresh Debian has; and the screen's 80 columns on windows of other sizes.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "pty_session.h"
#include "support/expected_output.h"
#include "support/temp_directory.h"
#include "support/whole_file.h"

namespace linevet::testing {
namespace {

namespace fs = std::filesystem;

// A procedure whose three lines all mismatch the stand-alone file's.
const std::string kMixed = "\xda\xc4\xc4\xbf \x82t\x82 \x9b\x9d\x85 \x1b[2J";
const std::string kRule(69, '\xc4');
const std::string kUtf8 = "Größe = 1";

std::string Repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// True when the bytes are well-formed UTF-8 without a C1 control (U+0080 to U+009F).
bool Utf8WithoutC1(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (at + length > bytes.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) return false;
    }
    if (lead == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0) return false;
    at += length;
  }
  return true;
}

class CodePageScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(dir_ / "CP.PRG",
                   "PROCEDURE CALC\r\n" + kMixed + "\r\n" + kRule + "\r\n" + kUtf8 + "\r\n");
    fs::create_directory(dir_ / "SRC");
    WriteWholeFile(dir_ / "SRC/CALC.PRG", "a\r\nb\r\nc\r\n");
  }

  // The report of CP.PRG on the screen, in the locale, on a window of that size.
  void Run(const std::string& locale, int rows = 25, int columns = 80) {
    if (!LocaleAvailable(locale)) GTEST_SKIP() << "no locale " << locale;
    Launch launch;
    launch.program = LINEVET_BINARY;
    launch.working_directory = dir_.path();
    launch.locale = locale;
    launch.rows = rows;
    launch.columns = columns;
    session_.emplace(launch);
    const std::vector<std::string> answers = {"cp", "calc", "src", "s", "y"};
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const int row = std::min(8 + static_cast<int>(i), rows - 1);
      ASSERT_TRUE(session_->WaitForText(row, kPrompts[i])) << session_->Row(row);
      ASSERT_TRUE(session_->WaitForKeyInput());
      session_->Type(answers[i] + "\r");
    }
    ASSERT_TRUE(session_->WaitForExit());
    ASSERT_TRUE(WIFEXITED(session_->Status()) && WEXITSTATUS(session_->Status()) == 0);
  }

  // The row that starts with `prefix`; 0 when none does.
  int RowStarting(std::string_view prefix) const {
    for (int row = 1; row <= 25; ++row) {
      if (session_->RowText(row).starts_with(prefix)) return row;
    }
    return 0;
  }

  TempDirectory dir_{"code-page"};
  std::optional<PtySession> session_;
};

TEST_F(CodePageScreen, BytesAbove127AreTheCodePagesGlyphsInUtf8) {
  Run("C.UTF-8");
  if (IsSkipped()) return;
  const int first = RowStarting(" Proc    1 ");
  ASSERT_NE(first, 0) << session_->Output();
  // Box drawing, accented letters and the C1 bytes 0x9B and 0x9D each one glyph; ESC is "?".
  EXPECT_EQ(session_->RowText(first), " Proc    1 ┌──┐ été ¢¥à ?[2J" + std::string(52, ' '));
  // 69 rule glyphs fill the row to column 80 and nothing wraps onto the next.
  EXPECT_EQ(session_->RowText(first + 2), " Proc    2 " + Repeat("─", 69));
  EXPECT_TRUE(session_->RowText(first + 3).starts_with(" File    2 b"));
  // A UTF-8 line is shown as itself.
  EXPECT_TRUE(session_->RowText(first + 4).starts_with(" Proc    3 " + kUtf8));
  EXPECT_TRUE(Utf8WithoutC1(session_->Output())) << session_->Output();
}

TEST_F(CodePageScreen, BytesAbove127AreQuestionMarksInTheCLocale) {
  Run("C");
  if (IsSkipped()) return;
  const int first = RowStarting(" Proc    1 ");
  ASSERT_NE(first, 0) << session_->Output();
  EXPECT_EQ(session_->RowText(first), " Proc    1 ???? ?t? ??? ?[2J" + std::string(52, ' '));
  EXPECT_EQ(session_->RowText(first + 2), " Proc    2 " + std::string(69, '?'));
  EXPECT_TRUE(session_->RowText(first + 3).starts_with(" File    2 b"));
  EXPECT_TRUE(session_->RowText(first + 4).starts_with(" Proc    3 Gr????e = 1"));
  for (char c : session_->Output()) {
    ASSERT_LT(static_cast<unsigned char>(c), 0x80) << session_->Output();
  }
}

// The rows of a long report line on a window of 200 columns are the PC's rows of 80.
TEST_F(CodePageScreen, ALongReportLineIsRowsOf80OnAWideWindow) {
  struct Case {
    std::size_t text;  // bytes of the procedure's line; the report line has 11 more
    std::vector<std::size_t> rows;
  };
  const Case cases[] = {{139, {80, 70}}, {152, {80, 80, 3}}};
  for (const Case& c : cases) {
    const std::string text(c.text, 'x');
    WriteWholeFile(dir_ / "CP.PRG", "PROCEDURE CALC\r\n" + text + "\r\n");
    session_.reset();
    Run("C", 25, 200);
    if (IsSkipped()) return;
    const int first = RowStarting(" Proc    1 ");
    ASSERT_NE(first, 0) << session_->Output();
    const std::string line = " Proc    1 " + text;
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const std::string expected = line.substr(at, c.rows[i]);
      EXPECT_EQ(session_->Row(first + static_cast<int>(i)),
                expected + std::string(200 - expected.size(), ' '))
          << c.text << " row " << i;
      at += c.rows[i];
    }
    EXPECT_TRUE(session_->Row(first + static_cast<int>(c.rows.size())).starts_with(" File    1 a"))
        << c.text;
  }
}

// A window of two rows: the text area is one row, cleared at each line end, so each prompt
// stands alone on it.
TEST(TwoRowWindow, NoStaleTextBesideAPrompt) {
  TempDirectory dir("two-rows");
  Launch launch;
  launch.program = LINEVET_BINARY;
  launch.working_directory = dir.path();
  launch.rows = 2;
  PtySession session(launch);
  const std::vector<std::string> answers = {"nofile", "somename", "c:\\long\\path", "s", "y"};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string prompt(kPrompts[i]);
    ASSERT_TRUE(session.WaitFor([&] { return session.Row(1).starts_with(prompt); }))
        << i << ": " << session.Row(1);
    ASSERT_TRUE(session.WaitForKeyInput());
    EXPECT_EQ(session.Row(1), prompt + std::string(80 - prompt.size(), ' ')) << i;
    EXPECT_EQ(session.Row(2), std::string(80, ' ')) << i;
    session.Type(answers[i] + "\r");
  }
  ASSERT_TRUE(session.WaitForExit());
  EXPECT_TRUE(WIFEXITED(session.Status()) && WEXITSTATUS(session.Status()) == 0);
  EXPECT_EQ(ModesText(session.Modes()), ModesText(session.ModesAtStart()));
  // This emulator would take a scroll region of one row; most terminals refuse it.
  const std::string output = session.Output();
  const std::regex region("\x1b\\[([0-9]+);([0-9]+)r");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), region);
       it != std::sregex_iterator(); ++it) {
    EXPECT_NE((*it)[1].str(), (*it)[2].str()) << it->str().substr(1);
  }
}

}  // namespace
}  // namespace linevet::testing
