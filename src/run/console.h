// The console the dialogue talks on: a text screen of at most 80 columns with a fixed last row,
// or standard input and output when they are redirected.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"
#include "run/line_entry.h"

namespace linevet::run {

class Console {
 public:
  Console(platform::Terminal& terminal, platform::StandardStreams& streams);

  void ConsoleClear();
  void ConsoleTab(std::int64_t column);
  void ConsoleWrite(std::string_view text);
  void ConsoleNewLine();
  Text ConsoleReadLine();
  // Raises error 5 when the position lies outside the screen.
  void ConsolePlaceCursor(std::int64_t row, std::int64_t column);
  void ConsoleBeep();

  int ScreenRows() const { return rows_; }
  int ScreenWidth() const { return width_; }

  // ConsoleCursor; the column is ScreenWidth() + 1 while a wrap is pending.
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  std::int64_t OutputColumn() const { return output_column_; }

 private:
  int TextAreaBottom() const { return rows_ - 1; }
  // The column that items 3 and 5 of the layout rules measure from.
  std::int64_t LayoutColumn() const;
  void LayoutNewLine();
  void LayoutPut(std::string_view text);

  void ScreenNewLine();
  void ScreenPut(std::string_view text);
  void ScreenEraseBack();
  void ShowCursorPosition();

  void Emit(std::string_view bytes);
  void FlushOutput();

  class KeyInput;
  // Shows on the screen what a key did to the line; true at the end of the line.
  bool Apply(LineEntry::Step step, bool echo);
  Text ReadKeyboardLine();
  Text ReadRedirectedLine();
  void FinishLine(bool echoed);
  [[noreturn]] void InputEnded(bool echoed);

  platform::Terminal& terminal_;
  platform::StandardStreams& streams_;
  int rows_;
  int width_;
  int row_ = 1;
  int column_ = 1;
  std::int64_t output_column_ = 1;
  // The terminal's cursor shows only while a line is typed at the screen; at start-up it is
  // taken as visible so that the first drawing hides it.
  bool typing_ = false;
  bool cursor_visible_ = true;
  LineEntry entry_;
};

}  // namespace linevet::run
