/*
 * Runs the dialogue on a text screen modelled in memory and drawn to the terminal, or on plain
 * standard output when it cannot draw, and reads typed lines. The constructor settles from the
 * redirections and cursor addressing which way applies, and its flags steer the later calls.
 * Layout decisions go through helpers that either move row_, column_ and cells_ along with the
 * terminal or count output_column_ alone. Bytes gathered in the standard stream are flushed before
 * new text is drawn, so the two keep their order. Reading feeds entry_ until one of its steps
 * reports the end of the line.
 */
#include "run/console.h"

#include <algorithm>

#include "common/run_time_error.h"
#include "run/key_decoder.h"

namespace linevet::run {
namespace {

constexpr int kMaxScreenWidth = 80;
// Without a terminal to measure, and for a script, the screen is the PC's.
constexpr int kDefaultRows = 25;
// A text this long always starts on a fresh line.
constexpr std::size_t kLongText = 256;

// The model needs a text area of at least one row above the fixed last row.
int UsableRows(int rows) { return std::max(2, rows); }
int UsableWidth(int columns) { return std::clamp(columns, 1, kMaxScreenWidth); }

}  // namespace

Console::Console(platform::Terminal& terminal, platform::StandardStreams& streams)
    : terminal_(terminal), streams_(streams) {
  // A script has both sides redirected. With input from a pipe and output on an addressable
  // terminal, draws_, clears_ and follows_size_ are set but raw_keys_ is not, so lines come from
  // the stream and are echoed on the drawn screen.
  const bool script = streams.InputRedirected() && streams.OutputRedirected();
  const bool addressable = terminal.CanPlaceCursor();
  draws_ = !streams.OutputRedirected() && addressable;
  clears_ = !script && addressable;
  raw_keys_ = !streams.InputRedirected() && addressable;
  edited_keys_ = !streams.InputRedirected() && !addressable;
  follows_size_ = !script && addressable;
  rows_ = follows_size_ ? UsableRows(terminal.Rows()) : kDefaultRows;
  width_ = follows_size_ ? UsableWidth(terminal.Columns()) : kMaxScreenWidth;
  cells_.assign(static_cast<std::size_t>(rows_),
                std::string(static_cast<std::size_t>(width_), ' '));
  // From here to the end of the run keys are neither echoed nor turned into signals, and keys
  // typed while the report runs wait for the next read.
  if (raw_keys_) terminal_.BeginKeyInput();
}

int Console::ScreenRows() {
  FollowSize(false);
  return rows_;
}

int Console::ScreenWidth() {
  FollowSize(false);
  return width_;
}

// --- Standard output --------------------------------------------------------------------------

void Console::Emit(std::string_view bytes) {
  if (!streams_.Write(bytes)) Raise(kDeviceIoError);
}

// The terminal is drawn to directly, past the stream, so bytes still gathered there must leave
// first or they would land after newer text.
void Console::FlushOutput() {
  if (!streams_.Flush()) Raise(kDeviceIoError);
}

// --- The screen -------------------------------------------------------------------------------

void Console::ScreenNewLine() {
  column_ = 1;
  // A cursor placed on the fixed last row drops back into the text area. With 25 rows, a new line
  // on row 25 or row 24 scrolls rows 1 to 24 and leaves row 25 alone.
  if (row_ == rows_) row_ = TextAreaBottom();
  if (row_ == TextAreaBottom()) {
    terminal_.ScrollUp(1, TextAreaBottom());
    std::rotate(cells_.begin(), cells_.begin() + 1, cells_.begin() + TextAreaBottom());
    cells_[static_cast<std::size_t>(TextAreaBottom() - 1)].assign(static_cast<std::size_t>(width_),
                                                                  ' ');
  } else {
    ++row_;
  }
}

void Console::ScreenPut(std::string_view text) {
  while (!text.empty()) {
    // The wrap waits until another character needs room. At width 80 and column 75, ten characters
    // put six on this row and leave column_ at 81; the other four then open the next row and end
    // at column 5.
    if (column_ == width_ + 1) ScreenNewLine();
    std::size_t room = static_cast<std::size_t>(width_ - column_ + 1);
    std::string_view piece = text.substr(0, room);
    terminal_.PutText(row_, column_, piece);
    cells_[static_cast<std::size_t>(row_ - 1)].replace(static_cast<std::size_t>(column_ - 1),
                                                       piece.size(), piece);
    column_ += static_cast<int>(piece.size());
    text.remove_prefix(piece.size());
  }
}

void Console::ScreenEraseBack() {
  // From a pending wrap this steps back to the last column; from column 1 it goes to the end of
  // the row above, where a wrapped line continues from.
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = width_;
  } else {
    return;  // the character scrolled off the top: nothing left to erase
  }
  terminal_.PutText(row_, column_, " ");
  cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = ' ';
}

// The Screen report continues from the terminal's own cursor, so it always follows ours.
void Console::ShowCursorPosition() {
  if (!draws_) return;
  // A pending wrap has column_ one past the edge, where the terminal has no cell, so the cursor is
  // shown on the last column.
  terminal_.PlaceCursor(row_, std::min(column_, width_));
  if (cursor_visible_ != typing_) {
    terminal_.SetCursorVisible(typing_);
    cursor_visible_ = typing_;
  }
}

void Console::FollowTerminal() {
  FollowSize(true);
  if (terminal_.Continued() && draws_) Redraw();
}

// Fits the model to a resized terminal. Callers about to clear or place the cursor pass false, so
// the new size is adopted without drawing the old contents again.
void Console::FollowSize(bool redraw) {
  if (!follows_size_ || !terminal_.SizeChanged()) return;
  const int rows = UsableRows(terminal_.Rows());
  const int width = UsableWidth(terminal_.Columns());
  if (row_ == rows_) {
    row_ = rows;  // the final placement stays on the last row
  } else if (row_ > rows - 1) {
    // Keep the cursor in the new text area: its top rows scroll away.
    const int lost = row_ - (rows - 1);
    cells_.erase(cells_.begin(), cells_.begin() + lost);
    row_ = rows - 1;
  }
  cells_.resize(static_cast<std::size_t>(rows));
  for (std::string& cells : cells_) cells.resize(static_cast<std::size_t>(width), ' ');
  // A row of text that has become the last row is blanked, since that row lies outside the
  // scrolling text area.
  cells_.back().assign(static_cast<std::size_t>(width), ' ');
  column_ = std::min(column_, width + 1);
  rows_ = rows;
  width_ = width;
  if (redraw && draws_) Redraw();
}

void Console::Redraw() {
  terminal_.ClearScreen();
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const std::size_t end = cells_[i].find_last_not_of(' ');
    if (end != std::string::npos) {
      terminal_.PutText(static_cast<int>(i) + 1, 1, std::string_view(cells_[i]).substr(0, end + 1));
    }
  }
  // The shell may have changed the cursor meanwhile.
  cursor_visible_ = !typing_;
  ShowCursorPosition();
}

// --- Layout shared by the screen and redirected output ----------------------------------------

std::int64_t Console::LayoutColumn() const { return draws_ ? column_ : output_column_; }

void Console::LayoutNewLine() {
  if (!draws_) {
    Emit("\r\n");
    output_column_ = 1;
    return;
  }
  FlushOutput();
  ScreenNewLine();
  ShowCursorPosition();
}

void Console::LayoutPut(std::string_view text) {
  if (text.empty()) return;
  if (!draws_) {
    Emit(text);
    // Redirected output has no margin of its own: the column may run past width_ until a line end
    // resets it.
    output_column_ += static_cast<std::int64_t>(text.size());
    return;
  }
  FlushOutput();
  ScreenPut(text);
  ShowCursorPosition();
}

// --- Operations -------------------------------------------------------------------------------

void Console::Clear() {
  FollowSize(false);
  FlushOutput();
  if (clears_) terminal_.ClearScreen();
  for (std::string& cells : cells_) cells.assign(static_cast<std::size_t>(width_), ' ');
  row_ = 1;
  column_ = 1;
  ShowCursorPosition();
}

void Console::Tab(std::int64_t column) {
  FollowTerminal();
  std::int64_t n = std::max<std::int64_t>(column, 0);
  // At width 80, column 100 becomes 20 and 160 becomes 0, which the next line turns into 1, while
  // 80 itself stays. A target left of the current column is reached on a new line.
  if (n > width_) n %= width_;
  const std::int64_t target = n == 0 ? 1 : n;
  if (LayoutColumn() > target) LayoutNewLine();
  const std::int64_t blanks = target - LayoutColumn();
  if (blanks > 0) LayoutPut(Text(static_cast<std::size_t>(blanks), ' '));
}

void Console::Write(std::string_view text) {
  FollowTerminal();
  if (text.empty()) return;
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  const std::int64_t left = width_ - LayoutColumn() + 1;
  // Text that does not fit moves whole to a fresh line: at column 70 of 80 there is room for 11
  // characters, so 12 start a new one. At column 1 nothing would be gained, and longer text simply
  // wraps.
  if ((size > left || text.size() >= kLongText) && LayoutColumn() != 1) LayoutNewLine();
  LayoutPut(text);
}

void Console::NewLine() {
  FollowTerminal();
  LayoutNewLine();
}

void Console::PlaceCursor(std::int64_t row, std::int64_t column) {
  FollowSize(false);
  // Checked after the size is followed, so the limits are those of the window as it is now.
  if (row < 1 || row > rows_ || column < 1 || column > width_) Raise(kIllegalFunctionCall);
  FlushOutput();
  row_ = static_cast<int>(row);
  column_ = static_cast<int>(column);
  ShowCursorPosition();
}

void Console::Beep() { Emit("\a"); }

// --- Reading a line ---------------------------------------------------------------------------

Text Console::ReadLine() {
  entry_.Start();
  if (raw_keys_) return ReadKeyboardLine();
  if (edited_keys_) return ReadEditedLine();
  return ReadRedirectedLine();
}

// Echo is false when the line is not drawn as it is typed; a beep goes out either way.
bool Console::Apply(LineEntry::Step step, bool echo) {
  switch (step) {
    case LineEntry::Step::kTaken:
      if (echo) {
        FlushOutput();
        // The character just taken is the last one of the result, so only that one is drawn.
        ScreenPut(std::string_view(entry_.result()).substr(entry_.result().size() - 1));
        ShowCursorPosition();
      }
      return false;
    case LineEntry::Step::kErased:
      if (echo) {
        FlushOutput();
        ScreenEraseBack();
        ShowCursorPosition();
      }
      return false;
    case LineEntry::Step::kBeep:
      Beep();
      return false;
    case LineEntry::Step::kEnd:
      return true;
    case LineEntry::Step::kNothing:
      return false;
  }
  return false;
}

// The visible cursor lasts exactly as long as the line is typed, however the typing ends.
class Console::Typing {
 public:
  explicit Typing(Console& console) : console_(console) {
    console_.typing_ = true;
    console_.ShowCursorPosition();
  }
  ~Typing() {
    // Runs on an exception too, so input that ends early still hides the cursor.
    console_.typing_ = false;
    console_.ShowCursorPosition();
  }
  Typing(const Typing&) = delete;
  Typing& operator=(const Typing&) = delete;

 private:
  Console& console_;
};

Text Console::ReadKeyboardLine() {
  FlushOutput();
  {
    // The inner block ends before FinishLine, so the cursor is hidden again before the line end is
    // drawn.
    Typing typing(*this);
    KeyDecoder decoder(terminal_.EraseByte());
    bool ended = false;
    while (!ended) {
      // Sends a beep left in the stream by the last key before the wait begins.
      FlushOutput();
      const int byte =
          terminal_.ReadKeyByte(decoder.Pending() ? platform::Terminal::kEscapeTimeoutMs : -1);
      if (byte == platform::Terminal::kWoken) {
        FollowTerminal();
        continue;
      }
      if (byte == platform::Terminal::kGone) InputEnded(draws_);
      const std::vector<int> keys = byte == platform::Terminal::kNoByte
                                        ? decoder.TimeoutExpired()
                                        : decoder.Feed(static_cast<unsigned char>(byte));
      // One byte can yield several keys; those after the one that ends the line are dropped.
      for (int key : keys) {
        if (Apply(entry_.Key(key), draws_)) {
          ended = true;
          break;
        }
      }
    }
  }
  FinishLine(draws_);
  return entry_.result();
}

// A terminal without cursor addressing echoes and edits the line itself, its line end included.
Text Console::ReadEditedLine() {
  const bool echoed = !streams_.OutputRedirected();
  FlushOutput();
  for (;;) {
    const int byte = terminal_.ReadKeyByte(-1);
    if (byte == platform::Terminal::kGone) InputEnded(echoed);
    if (byte < 0) continue;
    if (entry_.EditedLineByte(byte) == LineEntry::Step::kEnd) break;
  }
  if (echoed) {
    // The terminal has already moved to a new line, so only the column count has to follow. With
    // output redirected, FinishLine writes the answer there instead.
    output_column_ = 1;
  } else {
    FinishLine(false);
  }
  return entry_.result();
}

Text Console::ReadRedirectedLine() {
  for (;;) {
    const int byte = streams_.ReadInputByte();
    if (byte == platform::StandardStreams::kEnd) InputEnded(draws_);
    if (Apply(entry_.InputByte(byte), draws_)) break;
  }
  FinishLine(draws_);
  return entry_.result();
}

void Console::FinishLine(bool echoed) {
  // A line not echoed while it was typed is written here in one piece, so the output still shows
  // the answer after its prompt.
  if (!echoed) LayoutPut(entry_.result());
  LayoutNewLine();
}

void Console::ShowLine(std::string_view line) {
  FollowTerminal();
  // Unlike Write, this does not move a long line to a fresh row: a given answer begins right after
  // its prompt and wraps as typed text would.
  LayoutPut(line);
  LayoutNewLine();
}

void Console::InputEnded(bool echoed) {
  // What was read before the input ended is still put out ahead of the error.
  if (!echoed) LayoutPut(entry_.result());
  Raise(kInputPastEndOfFile);
}

}  // namespace linevet::run
