/*
 * Checks how the bytes of a line become text for a terminal and how that text is measured in
 * cells. The cases give a line with its expected form for a UTF-8 terminal and for another one.
 * The UTF-8 form is then decoded again with the C library, which needs the fixture's UTF-8
 * character locale. The CellBytes test decodes nothing and so stands outside the fixture.
 */
#include "common/screen_text.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>

#include "support/ctype_locale.h"

namespace linevet {
namespace {

// Every character of a shown text: no C1 control, and one cell in the UTF-8 locale.
void ExpectOneCellEach(std::string_view shown, const std::string& what) {
  std::mbstate_t state{};
  const char* at = shown.data();
  const char* end = shown.data() + shown.size();
  std::size_t cells = 0;
  while (at < end) {
    wchar_t c = 0;
    const std::size_t size = std::mbrtowc(&c, at, static_cast<std::size_t>(end - at), &state);
    // mbrtowc reports a bad or cut sequence as a huge unsigned value, which the upper bound
    // catches. A size of 0 would keep the loop from moving on.
    ASSERT_TRUE(size > 0 && size <= 4) << what << ": not valid UTF-8";
    EXPECT_FALSE(c >= 0x80 && c < 0xA0) << what << ": a C1 control";
    // ASCII controls such as ESC pass through unchanged and have no printable width, yet they
    // still count as one cell each.
    if (c >= 0x20 && c != 0x7f) {
      EXPECT_EQ(wcwidth(c), 1) << what << ": " << static_cast<int>(c);
    }
    at += size;
    ++cells;
  }
  EXPECT_EQ(CellCount(shown), cells) << what;
}

class ScreenTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running.
    if (!utf8_.Active()) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  testing::CtypeLocale utf8_{"C.UTF-8"};
};

TEST_F(ScreenTextTest, CellRules) {
  struct Case {
    const char* what;
    std::string line;
    std::string utf8;   // as a UTF-8 terminal is sent it
    std::string other;  // as any other terminal is
  };
  const Case cases[] = {
      {"ASCII", "a b\x1b\x7f", "a b\x1b\x7f", "a b\x1b\x7f"},
      {"box drawing", "\xda\xc4\xbf\xb3", "┌─┐│", "????"},
      {"accented letters", "\x82t\x82", "été", "?t?"},
      {"a Linux file's UTF-8 stays", "café ─", "café ─", "caf?? ???"},
      {"a stray byte makes the whole line glyphs", "é\x9b", "├⌐¢", "???"},
      {"C1 controls as UTF-8", "\xc2\x9b\xc2\x9d", "┬¢┬¥", "????"},
      {"combining mark: no cell of its own", "e\xcc\x81", "e╠ü", "e??"},
      {"wide character: two cells", "中", "Σ╕¡", "???"},
      {"overlong form", "\xc0\xaf", "└»", "??"},
      {"surrogate", "\xed\xa0\x80", "φáÇ", "???"},
      {"cut short", "\xe2\x94", "Γö", "??"},
      {"the last byte", "\xff", "\u00a0", "?"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::string shown = ShownText(c.line, Charset::kUtf8);
    EXPECT_EQ(shown, c.utf8) << c.what;
    ExpectOneCellEach(shown, c.what);
    EXPECT_EQ(ShownText(c.line, Charset::kOther), c.other) << c.what;
    EXPECT_EQ(CellCount(c.other), c.other.size()) << c.what;
  }
}

TEST_F(ScreenTextTest, EachByteAbove127IsItsOwnGlyphInOneCell) {
  std::set<char32_t> glyphs;
  for (int byte = 128; byte < 256; ++byte) {
    glyphs.insert(CodePageGlyph(static_cast<unsigned char>(byte)));
    // Three equal bytes above 127 are never valid UTF-8, so the glyph path is taken for certain.
    const std::string shown = ShownText(std::string(3, static_cast<char>(byte)), Charset::kUtf8);
    ExpectOneCellEach(shown, "byte " + std::to_string(byte));
    EXPECT_EQ(CellCount(shown), 3u) << byte;
  }
  // The set drops duplicates, so 128 entries mean that no two bytes share a glyph.
  EXPECT_EQ(glyphs.size(), 128u);
  EXPECT_EQ(CodePageGlyph(0xC4), U'─');
  EXPECT_EQ(CodePageGlyph(0xB3), U'│');
  EXPECT_EQ(CodePageGlyph(0x80), U'Ç');
}

TEST(ScreenCellsTest, CellBytesCountsCharactersNotBytes) {
  struct Case {
    std::string shown;
    std::size_t cells;
    std::size_t bytes;
  };
  // In "a─b" two cells take 1 + 3 = 4 bytes. Asking for more cells than there are gives the whole
  // length.
  const Case cases[] = {
      {"abc", 0, 0}, {"abc", 2, 2}, {"abc", 5, 3}, {"─a", 1, 3}, {"a─b", 2, 4}, {"", 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CellBytes(c.shown, c.cells), c.bytes) << c.shown;
}

}  // namespace
}  // namespace linevet
