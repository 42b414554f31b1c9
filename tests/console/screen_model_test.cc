/*
 * Checks the screen model's cursor, its cells and the drawing steps it queues, with no terminal
 * involved. Each table case builds a fresh model, acts on it, then compares the cursor and the
 * steps, which Describe turns into one string. Taking the steps empties the queue, so a case can
 * take them for comparison just once. The second test reads rows back instead and carries one
 * model through scrolls, resizes and a clear, so its order of calls matters.
 */
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace linevet::console {
namespace {

// A scroll prints step.row as the bottom of a region that starts at row 1: row 24 gives "scroll
// 1-24". No steps give "".
std::string Describe(const std::vector<ScreenModel::Step>& steps) {
  std::string text;
  for (const ScreenModel::Step& step : steps) {
    if (!text.empty()) text += " | ";
    if (step.kind == ScreenModel::Step::Kind::kScroll) {
      text += "scroll 1-" + std::to_string(step.row);
    } else {
      text += std::to_string(step.row) + "," + std::to_string(step.column) + " " + step.text;
    }
  }
  return text;
}

// Cells, not bytes: a glyph of three bytes takes one cell, as the terminal shows it.
TEST(ScreenModelTest, CellRules) {
  struct Case {
    const char* what;
    int rows;
    int width;
    std::function<void(ScreenModel&)> act;
    int row;
    int column;
    std::string steps;
  };
  // 80 glyphs of three bytes, 240 bytes in all, so a model that counted bytes would wrap far too
  // early.
  const std::string rule = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "─";
    return s;
  }();
  const Case cases[] = {
      {"text at the cursor", 25, 80, [](ScreenModel& s) { s.Put("ab"); }, 1, 3, "1,1 ab"},
      {"80 glyphs fill the row: a pending wrap", 25, 80, [&](ScreenModel& s) { s.Put(rule); }, 1,
       81, "1,1 " + rule},
      {"the next cell wraps", 25, 80, [&](ScreenModel& s) { s.Put(rule + "é"); }, 2, 2,
       "1,1 " + rule + " | 2,1 é"},
      {"a narrow screen wraps at its width", 25, 3, [](ScreenModel& s) { s.Put("│││││"); }, 2, 3,
       "1,1 │││ | 2,1 ││"},
      {"backspace erases one cell", 25, 80,
       [](ScreenModel& s) {
         s.Put("a─");
         s.EraseBack();
       },
       1, 2, "1,1 a─ | 1,2  "},
      {"backspace from column 1 goes to the row above", 25, 80,
       [&](ScreenModel& s) {
         // The x wraps to 2,1. The first erase blanks it there; the second starts from column 1
         // and blanks 1,80 instead.
         s.Put(rule + "x");
         s.EraseBack();
         s.EraseBack();
       },
       1, 80, "1,1 " + rule + " | 2,1 x | 2,1   | 1,80  "},
      {"nothing to erase at the top", 25, 80, [](ScreenModel& s) { s.EraseBack(); }, 1, 1, ""},
      {"a new line on the text area's last row scrolls it", 3, 80,
       [](ScreenModel& s) {
         // Of 3 rows the text area is 1 and 2: the first new line just moves to row 2, the second
         // scrolls.
         s.NewLine();
         s.NewLine();
       },
       2, 1, "scroll 1-2"},
      {"a text area of one row: every new line is a scroll of that row", 2, 80,
       [](ScreenModel& s) {
         s.Put("old");
         s.NewLine();
       },
       1, 1, "1,1 old | scroll 1-1"},
      {"from the last row back into the text area", 25, 80,
       [](ScreenModel& s) {
         s.Place(25, 80);
         s.NewLine();
       },
       24, 1, "scroll 1-24"},
  };
  for (const Case& c : cases) {
    ScreenModel screen(c.rows, c.width);
    c.act(screen);
    EXPECT_EQ(screen.Row(), c.row) << c.what;
    EXPECT_EQ(screen.Column(), c.column) << c.what;
    EXPECT_EQ(Describe(screen.TakeSteps()), c.steps) << c.what;
    EXPECT_TRUE(screen.TakeSteps().empty()) << c.what;
  }
}

TEST(ScreenModelTest, RowsKeepTheirCellsThroughScrollsAndResizes) {
  ScreenModel screen(4, 80);
  screen.Put("one ─");
  screen.NewLine();
  screen.Put("two");
  screen.NewLine();
  screen.Put("three");
  screen.NewLine();  // scrolls: "one ─" is gone
  EXPECT_EQ(screen.RowText(1), "two");
  EXPECT_EQ(screen.RowText(2), "three");
  EXPECT_EQ(screen.RowText(3), "");
  EXPECT_EQ(screen.RowText(4), "");
  screen.Put("four");

  // Two rows: the text area is row 1, so rows above the cursor scroll away.
  screen.Resize(2, 2);
  // The cursor's row moves from 3 to 1 with its text, cut to two cells. Column 5 becomes 3, the
  // pending wrap at width 2.
  EXPECT_EQ(screen.RowText(1), "fo");
  EXPECT_EQ(screen.RowText(2), "");
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 3);

  // The final placement stays on the last row whatever it becomes.
  screen.Place(2, 1);
  screen.Resize(30, 80);
  EXPECT_EQ(screen.Row(), 30);
  screen.Clear();
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 1);
}

}  // namespace
}  // namespace linevet::console
