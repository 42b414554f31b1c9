// The PC's text screen as the console keeps it: cells, the cursor, the scrolling text area and
// the fixed last row below it. It touches no terminal: each change leaves the drawing steps that
// show it, for the console to send.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace linevet::console {

class ScreenModel {
 public:
  struct Step {
    enum class Kind { kText, kScroll };
    Kind kind;
    int row;     // kText: where the text starts; kScroll: rows 1 to row scroll up by one
    int column;  // kText only
    std::string text;
  };

  // At least two rows: a text area of one row above the fixed last row.
  ScreenModel(int rows, int width);

  int Rows() const { return rows_; }
  int Width() const { return width_; }
  int TextAreaBottom() const { return rows_ - 1; }
  // Where the next character goes; the column is Width() + 1 while a wrap is pending.
  int Row() const { return row_; }
  int Column() const { return column_; }

  // Every cell blank, the cursor on row 1, column 1 (the terminal is cleared by the caller).
  void Clear();
  // Column 1 of the next row; on the last row of the text area the area scrolls (from the
  // fixed last row the cursor first moves up into it).
  void NewLine();
  // Shown text (ShownText: one character per cell) at the cursor, wrapping at the width.
  void Put(std::string_view shown);
  // Blanks the cell before the cursor and moves onto it, from column 1 to the row above.
  void EraseBack();
  void Place(int row, int column);
  // The cursor stays inside the new screen: rows above it scroll away when the text area no
  // longer reaches it, and the final placement stays on the last row.
  void Resize(int rows, int width);

  // A row's text without its trailing blanks.
  std::string RowText(int row) const;
  // The steps since the last call.
  std::vector<Step> TakeSteps();

 private:
  using Cells = std::vector<std::string>;
  Cells BlankRow() const;

  int rows_;
  int width_;
  std::vector<Cells> cells_;
  int row_ = 1;
  int column_ = 1;
  std::vector<Step> steps_;
};

}  // namespace linevet::console
