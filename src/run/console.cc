#include "run/console.h"

#include <algorithm>

#include "common/run_time_error.h"
#include "run/key_decoder.h"

namespace linevet::run {
namespace {

constexpr int kMaxScreenWidth = 80;
// A text this long always starts on a fresh line.
constexpr std::size_t kLongText = 256;

}  // namespace

Console::Console(platform::Terminal& terminal, platform::StandardStreams& streams)
    : terminal_(terminal),
      streams_(streams),
      // The model needs a text area of at least one row above the fixed last row.
      rows_(std::max(2, terminal.Rows())),
      width_(std::clamp(terminal.Columns(), 1, kMaxScreenWidth)) {}

// --- Standard output --------------------------------------------------------------------------

void Console::Emit(std::string_view bytes) {
  if (!streams_.Write(bytes)) Raise(kDeviceIoError);
}

void Console::FlushOutput() {
  if (!streams_.Flush()) Raise(kDeviceIoError);
}

// --- The screen -------------------------------------------------------------------------------

void Console::ScreenNewLine() {
  column_ = 1;
  if (row_ == rows_) row_ = TextAreaBottom();
  if (row_ == TextAreaBottom()) {
    terminal_.ScrollUp(1, TextAreaBottom());
  } else {
    ++row_;
  }
}

void Console::ScreenPut(std::string_view text) {
  while (!text.empty()) {
    if (column_ == width_ + 1) ScreenNewLine();
    std::size_t room = static_cast<std::size_t>(width_ - column_ + 1);
    std::string_view piece = text.substr(0, room);
    terminal_.PutText(row_, column_, piece);
    column_ += static_cast<int>(piece.size());
    text.remove_prefix(piece.size());
  }
}

void Console::ScreenEraseBack() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = width_;
  } else {
    return;  // the character scrolled off the top: nothing left to erase
  }
  terminal_.PutText(row_, column_, " ");
}

// The Screen report continues from the terminal's own cursor, so it always follows ours.
void Console::ShowCursorPosition() {
  terminal_.PlaceCursor(row_, std::min(column_, width_));
  if (cursor_visible_ != typing_) {
    terminal_.SetCursorVisible(typing_);
    cursor_visible_ = typing_;
  }
}

// --- Layout shared by the screen and redirected output ----------------------------------------

std::int64_t Console::LayoutColumn() const {
  return streams_.OutputRedirected() ? output_column_ : column_;
}

void Console::LayoutNewLine() {
  if (streams_.OutputRedirected()) {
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
  if (streams_.OutputRedirected()) {
    Emit(text);
    output_column_ += static_cast<std::int64_t>(text.size());
    return;
  }
  FlushOutput();
  ScreenPut(text);
  ShowCursorPosition();
}

// --- Operations -------------------------------------------------------------------------------

void Console::ConsoleClear() {
  FlushOutput();
  terminal_.ClearScreen();
  row_ = 1;
  column_ = 1;
  ShowCursorPosition();
}

void Console::ConsoleTab(std::int64_t column) {
  std::int64_t n = std::max<std::int64_t>(column, 0);
  if (n > width_) n %= width_;
  const std::int64_t target = n == 0 ? 1 : n;
  if (LayoutColumn() > target) LayoutNewLine();
  const std::int64_t blanks = target - LayoutColumn();
  if (blanks > 0) LayoutPut(Text(static_cast<std::size_t>(blanks), ' '));
}

void Console::ConsoleWrite(std::string_view text) {
  if (text.empty()) return;
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  const std::int64_t left = width_ - LayoutColumn() + 1;
  if ((size > left || text.size() >= kLongText) && LayoutColumn() != 1) LayoutNewLine();
  LayoutPut(text);
}

void Console::ConsoleNewLine() { LayoutNewLine(); }

void Console::ConsolePlaceCursor(std::int64_t row, std::int64_t column) {
  if (row < 1 || row > rows_ || column < 1 || column > width_) Raise(kIllegalFunctionCall);
  FlushOutput();
  row_ = static_cast<int>(row);
  column_ = static_cast<int>(column);
  ShowCursorPosition();
}

void Console::ConsoleBeep() { Emit("\a"); }

// --- Reading a line ---------------------------------------------------------------------------

Text Console::ConsoleReadLine() {
  entry_.Start();
  if (streams_.InputRedirected()) return ReadRedirectedLine();
  return ReadKeyboardLine();
}

bool Console::Apply(LineEntry::Step step, bool echo) {
  switch (step) {
    case LineEntry::Step::kTaken:
      if (echo) {
        FlushOutput();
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
      ConsoleBeep();
      return false;
    case LineEntry::Step::kEnd:
      return true;
    case LineEntry::Step::kNothing:
      return false;
  }
  return false;
}

// Raw key input and the visible cursor last exactly as long as the line is typed, however the
// typing ends.
class Console::KeyInput {
 public:
  KeyInput(Console& console, bool show_cursor) : console_(console) {
    console_.terminal_.BeginKeyInput();
    console_.typing_ = show_cursor;
    console_.ShowCursorPosition();
  }
  ~KeyInput() {
    console_.typing_ = false;
    console_.ShowCursorPosition();
    console_.terminal_.EndKeyInput();
  }
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

 private:
  Console& console_;
};

Text Console::ReadKeyboardLine() {
  const bool echo = !streams_.OutputRedirected();
  FlushOutput();
  {
    KeyInput typing(*this, echo);
    KeyDecoder decoder(terminal_.EraseByte());
    bool ended = false;
    while (!ended) {
      FlushOutput();
      const int byte = terminal_.ReadKeyByte(decoder.Pending() ? kEscapeTimeoutMs : -1);
      if (byte == platform::Terminal::kGone) InputEnded(echo);
      const std::vector<int> keys = byte == platform::Terminal::kNoByte
                                        ? decoder.TimeoutExpired()
                                        : decoder.Feed(static_cast<unsigned char>(byte));
      for (int key : keys) {
        if (Apply(entry_.Key(key), echo)) {
          ended = true;
          break;
        }
      }
    }
  }
  FinishLine(echo);
  return entry_.result();
}

Text Console::ReadRedirectedLine() {
  const bool echo = !streams_.OutputRedirected();
  for (;;) {
    const int byte = streams_.ReadInputByte();
    if (byte == platform::StandardStreams::kEnd) InputEnded(echo);
    if (Apply(entry_.InputByte(byte), echo)) break;
  }
  FinishLine(echo);
  return entry_.result();
}

void Console::FinishLine(bool echoed) {
  if (!echoed) LayoutPut(entry_.result());
  LayoutNewLine();
}

void Console::InputEnded(bool echoed) {
  if (!echoed) LayoutPut(entry_.result());
  Raise(kInputPastEndOfFile);
}

}  // namespace linevet::run
