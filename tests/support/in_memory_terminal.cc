#include "support/in_memory_terminal.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace linevet::testing {
namespace {

std::vector<std::string> BlankRow(int columns) {
  return std::vector<std::string>(static_cast<std::size_t>(columns), " ");
}

}  // namespace

InMemoryTerminal::InMemoryTerminal(int rows, int columns, bool present)
    : rows_(rows), columns_(columns), present_(present), cells_(rows, BlankRow(columns)) {}

void InMemoryTerminal::ClearScreen() {
  journal_.push_back("clear");
  if (!present_) return;
  unsent_.push_back([this] {
    for (auto& row : cells_) row = BlankRow(columns_);
    cursor_row_ = 1;
    cursor_column_ = 1;
  });
}

// Stricter than a terminal, which cuts off what does not fit: the console never draws outside.
void InMemoryTerminal::PutText(int row, int column, std::string_view shown) {
  journal_.push_back("put " + std::to_string(row) + " " + std::to_string(column) + " " +
                     std::string(shown));
  if (!present_) return;
  if (row < 1 || row > rows_ || column < 1 ||
      column + static_cast<int>(CellCount(shown)) - 1 > columns_) {
    throw std::logic_error("PutText outside the screen");
  }
  unsent_.push_back([this, row, column, text = std::string(shown)] {
    std::string_view rest = text;
    for (int at = column - 1; !rest.empty() && row <= rows_ && at < columns_; ++at) {
      const std::size_t size = CellBytes(rest, 1);
      cells_[row - 1][at] = std::string(rest.substr(0, size));
      rest.remove_prefix(size);
    }
  });
}

void InMemoryTerminal::ScrollUp(int top, int bottom) {
  journal_.push_back("scroll " + std::to_string(top) + " " + std::to_string(bottom));
  if (!present_) return;
  if (top < 1 || bottom > rows_ || top > bottom) throw std::logic_error("bad scroll region");
  unsent_.push_back([this, top, bottom] { Scroll(top, bottom); });
}

void InMemoryTerminal::Scroll(int top, int bottom) {
  bottom = std::min(bottom, rows_);
  for (int r = top; r < bottom; ++r) cells_[r - 1] = cells_[r];
  if (top <= bottom) cells_[bottom - 1] = BlankRow(columns_);
}

// Stricter than a terminal, which keeps the cursor on its last row: the console never places it
// below.
void InMemoryTerminal::PlaceCursor(int row, int column) {
  journal_.push_back("cursor " + std::to_string(row) + " " + std::to_string(column));
  if (present_ && row > rows_) throw std::logic_error("cursor below the screen");
  unsent_.push_back([this, row, column] {
    cursor_row_ = row;
    cursor_column_ = column;
  });
}

void InMemoryTerminal::SetCursorVisible(bool visible) {
  journal_.push_back(visible ? "show" : "hide");
  unsent_.push_back([this, visible] { cursor_visible_ = visible; });
}

void InMemoryTerminal::Flush() {
  if (unsent_.empty()) return;
  ++writes_;
  for (const auto& draw : std::exchange(unsent_, {})) draw();
}

void InMemoryTerminal::BeginKeyInput() {
  journal_.push_back("raw on");
  key_input_ = true;
}

void InMemoryTerminal::BeginScreen() {
  journal_.push_back("screen on");
  screen_ = true;
}

void InMemoryTerminal::GiveBackModes() {
  Flush();
  journal_.push_back("modes back");
  key_input_ = false;
  screen_ = false;
}

int InMemoryTerminal::ReadKeyByte(int timeout_ms) {
  Flush();
  if (timeout_ms < 0 && on_wait_) on_wait_();
  if (keys_.empty()) return kGone;
  int key = keys_.front();
  keys_.pop_front();
  if (key == kWoken) {
    Event event = std::move(events_.front());
    events_.pop_front();
    if (event.rows == 0) {
      journal_.push_back("stopped");
      if (present_) {
        for (std::size_t i = 0; i < event.overwrite.size() && i < cells_[0].size(); ++i) {
          cells_[0][i] = std::string(1, event.overwrite[i]);
        }
      }
      continued_ = true;
    } else {
      Resize(event.rows, event.columns);
    }
    return kWoken;
  }
  if (key == kNoByte && timeout_ms < 0) return ReadKeyByte(timeout_ms);
  return key;
}

void InMemoryTerminal::DiscardTypeAhead() {
  journal_.push_back("discard");
  // Type-ahead is what was queued before a Pause; keys after it stand for keys typed later.
  while (!keys_.empty() && keys_.front() != kNoByte) keys_.pop_front();
  if (!keys_.empty()) keys_.pop_front();
}

void InMemoryTerminal::Restore() {
  Flush();
  journal_.push_back("restore");
  ++restores_;
  key_input_ = false;
  screen_ = false;
  cursor_visible_ = true;
}

void InMemoryTerminal::MoveToFreshLine() {
  Flush();
  journal_.push_back("fresh line");
  ++fresh_lines_;
  if (!present_) return;
  if (cursor_row_ == rows_) {
    Scroll(1, rows_);
  } else {
    ++cursor_row_;
  }
  cursor_column_ = 1;
}

bool InMemoryTerminal::SizeChanged() {
  const bool changed = size_changed_;
  size_changed_ = false;
  return changed;
}

bool InMemoryTerminal::Continued() {
  const bool was = continued_;
  continued_ = false;
  return was;
}

void InMemoryTerminal::Resize(int rows, int columns) {
  journal_.push_back("resized " + std::to_string(rows) + " " + std::to_string(columns));
  rows_ = rows;
  columns_ = columns;
  cells_.resize(static_cast<std::size_t>(rows), BlankRow(columns));
  for (auto& row : cells_) row.resize(static_cast<std::size_t>(columns), " ");
  cursor_row_ = std::min(cursor_row_, rows);
  cursor_column_ = std::min(cursor_column_, columns);
  size_changed_ = true;
}

void InMemoryTerminal::ResizeWhileReading(int rows, int columns) {
  events_.push_back({rows, columns, {}});
  keys_.push_back(kWoken);
}

void InMemoryTerminal::StopAndContinueWhileReading(std::string overwrite) {
  events_.push_back({0, 0, std::move(overwrite)});
  keys_.push_back(kWoken);
}

void InMemoryTerminal::Type(std::string_view bytes) {
  for (char c : bytes) keys_.push_back(static_cast<unsigned char>(c));
}

void InMemoryTerminal::Pause() { keys_.push_back(kNoByte); }

std::string InMemoryTerminal::Row(int row) const {
  std::string text;
  for (const std::string& cell : cells_.at(row - 1)) text += cell;
  return text;
}

std::string InMemoryTerminal::Cell(int row, int column) const {
  return cells_.at(row - 1).at(column - 1);
}

}  // namespace linevet::testing
