/*
 * Keeps the cells, the cursor and a queue of drawing steps in agreement: Put, NewLine and
 * EraseBack append a step where something has to be drawn, and TakeSteps hands the queue over in
 * that order. Rows and columns count from 1, the cell vectors from 0. Clear, Place and Resize
 * append no step, so showing their effect is left to the caller.
 */
#include "console/screen_model.h"

#include <algorithm>
#include <utility>

#include "common/screen_text.h"

namespace linevet::console {

ScreenModel::ScreenModel(int rows, int width)
    : rows_(std::max(2, rows)), width_(std::max(1, width)) {
  cells_.assign(static_cast<std::size_t>(rows_), BlankRow());
}

ScreenModel::Cells ScreenModel::BlankRow() const {
  return Cells(static_cast<std::size_t>(width_), " ");
}

void ScreenModel::Clear() {
  for (Cells& row : cells_) row = BlankRow();
  row_ = 1;
  column_ = 1;
}

void ScreenModel::NewLine() {
  column_ = 1;
  if (row_ == rows_) row_ = TextAreaBottom();
  if (row_ < TextAreaBottom()) {
    ++row_;
    return;
  }
  // The old top row moves to the bottom of the text area and is blanked there; the fixed last row
  // lies outside the range and stays.
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.begin() + TextAreaBottom());
  cells_[static_cast<std::size_t>(TextAreaBottom() - 1)] = BlankRow();
  steps_.push_back({Step::Kind::kScroll, TextAreaBottom(), 0, {}});
}

void ScreenModel::Put(std::string_view shown) {
  while (!shown.empty()) {
    // The wrap waits for the next character, so filling a row does not scroll by itself. At width
    // 80 and column 81 room would be 0; after the break it is 80.
    if (column_ == width_ + 1) NewLine();
    const std::size_t room = static_cast<std::size_t>(width_ - column_ + 1);
    const std::string_view piece = shown.substr(0, CellBytes(shown, room));
    steps_.push_back({Step::Kind::kText, row_, column_, std::string(piece)});
    Cells& row = cells_[static_cast<std::size_t>(row_ - 1)];
    for (std::string_view rest = piece; !rest.empty(); ++column_) {
      const std::size_t size = CellBytes(rest, 1);
      row[static_cast<std::size_t>(column_ - 1)] = std::string(rest.substr(0, size));
      rest.remove_prefix(size);
    }
    shown.remove_prefix(piece.size());
  }
}

void ScreenModel::EraseBack() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = width_;
  } else {
    return;  // the character scrolled off the top: nothing left to erase
  }
  steps_.push_back({Step::Kind::kText, row_, column_, " "});
  cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)].assign(1, ' ');
}

void ScreenModel::Place(int row, int column) {
  row_ = row;
  column_ = column;
}

void ScreenModel::Resize(int rows, int width) {
  rows = std::max(2, rows);
  width = std::max(1, width);
  if (row_ == rows_) {
    row_ = rows;
  } else if (row_ > rows - 1) {
    // From 25 rows to 10 with the cursor on row 20, lost is 11: old rows 12 to 20 become 1 to 9
    // and the cursor lands on 9.
    const int lost = row_ - (rows - 1);
    cells_.erase(cells_.begin(), cells_.begin() + lost);
    row_ = rows - 1;
  }
  rows_ = rows;
  width_ = width;
  cells_.resize(static_cast<std::size_t>(rows), BlankRow());
  for (Cells& row : cells_) row.resize(static_cast<std::size_t>(width), " ");
  // After a shrink a former text row can lie here.
  cells_.back() = BlankRow();
  column_ = std::min(column_, width + 1);
}

std::string ScreenModel::RowText(int row) const {
  const Cells& cells = cells_.at(static_cast<std::size_t>(row - 1));
  std::size_t end = cells.size();
  while (end > 0 && cells[end - 1] == " ") --end;
  std::string text;
  for (std::size_t i = 0; i < end; ++i) text += cells[i];
  return text;
}

std::vector<ScreenModel::Step> ScreenModel::TakeSteps() { return std::exchange(steps_, {}); }

}  // namespace linevet::console
