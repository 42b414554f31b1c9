/*
 * Checks what a terminal is sent for a piece of text and where the cursor stands afterwards. The
 * table test gives each case a fresh Teletype, sets its screen, shows one text and then reads the
 * column; the second test keeps one Teletype, so that a later text starts where the earlier one
 * ended. SetScreen comes before the first Show in both, since the character set, the width and the
 * way of wrapping shape the result.
 */
#include "report/teletype.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ctype_locale.h"

namespace linevet::report {
namespace {

// The glyph repeated here takes three bytes in UTF-8, so std::string(count, char) cannot build a
// row of it.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// What the terminal is sent for texts written one after the other, and where the cursor is.
TEST(TeletypeTest, RowsEndAtTheScreensWidth) {
  // Columns count from 1, and width + 1 stands for a full row whose wrap is still pending: at
  // width 80, 80 cells give 81 and 82 cells give 3.
  struct Case {
    const char* what;
    int width;
    bool wider_terminal;
    std::string text;
    std::string sent;
    int column;
    bool line_feed_keeps_column = false;  // the terminal's output translation is off
  };
  const std::string a80(80, 'a');
  const Case cases[] = {
      {"a wider terminal gets the line end at column 80", 80, true, a80 + "bc", a80 + "\r\nbc", 3},
      {"a terminal of 80 wraps itself", 80, false, a80 + "bc", a80 + "bc", 3},
      {"80 cells and the line end: no empty row", 80, true, a80 + "\r\n", a80 + "\r\n", 1},
      {"a pending wrap waits for the next cell", 80, true, a80, a80, 81},
      {"a narrower terminal wraps itself", 60, false, std::string(70, 'a'), std::string(70, 'a'),
       11},
      {"a glyph is one cell", 80, true, std::string(69, '\xc4') + std::string(12, 'x'),
       Repeat("─", 69) + std::string(11, 'x') + "\r\nx", 2},
      {"backspace", 80, true, "ab\b\b\b", "ab\b\b\b", 1},
      {"backspace from a pending wrap, wider terminal", 80, true, a80 + "\b", a80 + "\b", 80},
      {"backspace from a pending wrap", 80, false, a80 + "\b", a80 + "\b", 79},
      {"tab", 80, true, "ab\tc", "ab\tc", 10},
      {"a tab stops at column 80 of a wider terminal", 80, true, std::string(75, 'a') + "\tb",
       std::string(75, 'a') + "    b", 81},
      {"a tab stops at a terminal's last column", 80, false, std::string(75, 'a') + "\tb",
       std::string(75, 'a') + "\tb", 81},
      {"carriage return and line feed", 80, true, "abc\rd\ne", "abc\rd\ne", 2},
      {"a lone LF keeps the column", 80, true, "A\nB", "A\nB", 3, true},
      {"a lone CR goes to column 1", 80, true, "abc\rd", "abc\rd", 2, true},
      {"LF then CR", 80, true, "ab\n\rc", "ab\n\rc", 2, true},
      {"the line end", 80, true, "ab\r\n", "ab\r\n", 1, true},
      {"control bytes and DEL", 80, true, "\x1b[2J\x9b\x7f\a", "?[2J¢?\a", 7},
  };
  testing::CtypeLocale utf8("C.UTF-8");
  if (!utf8.Active()) GTEST_SKIP() << "no C.UTF-8 locale";
  for (const Case& c : cases) {
    Teletype teletype;
    teletype.SetScreen(Charset::kUtf8, c.width, c.wider_terminal, c.line_feed_keeps_column);
    EXPECT_EQ(teletype.Show(c.text), c.sent) << c.what;
    EXPECT_EQ(teletype.Column(), c.column) << c.what;
  }
}

TEST(TeletypeTest, TheColumnCarriesOverFromItemToItem) {
  Teletype teletype;
  teletype.SetScreen(Charset::kOther, 80, true, false);
  EXPECT_EQ(teletype.Show(std::string(79, '\xb3')), std::string(79, '?'));
  // The 79 cells left the cursor in column 80: 'a' fills it, and the line end goes out ahead of
  // 'b'.
  EXPECT_EQ(teletype.Show("ab"), "a\r\nb");
  // A window made narrower while the report runs: the cursor stays on the screen.
  teletype.Show(std::string(50, 'x'));
  // The cursor stands in column 52 here, 2 after 'b' and 50 cells more. Width 40 cuts that down to
  // 41, a pending wrap.
  teletype.SetScreen(Charset::kOther, 40, false, false);
  EXPECT_EQ(teletype.Column(), 41);
}

}  // namespace
}  // namespace linevet::report
