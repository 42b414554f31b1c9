// The controlling terminal: the PC's screen and keyboard.
#pragma once

#include <string_view>

namespace linevet::platform {

// Drawing is cell-addressed (rows and columns from 1); the terminal itself never wraps or scrolls
// because of a drawing call. Without a controlling terminal every call does nothing.
class Terminal {
 public:
  static constexpr int kNoByte = -1;  // ReadKeyByte: the timeout passed
  static constexpr int kGone = -2;    // ReadKeyByte: the terminal closed (hang-up)

  virtual ~Terminal() = default;

  virtual bool Present() const = 0;
  // The size, read once at start-up; 25 x 80 without a terminal.
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;

  // Whole screen blank in the default colours; cursor to row 1, column 1.
  virtual void ClearScreen() = 0;
  // Writes bytes from (row, column) on that row; column + size - 1 never exceeds Columns().
  virtual void PutText(int row, int column, std::string_view bytes) = 0;
  // Scrolls rows top to bottom up by one; bottom becomes blank; other rows stay.
  virtual void ScrollUp(int top, int bottom) = 0;
  // Moves the terminal's cursor (visible or not).
  virtual void PlaceCursor(int row, int column) = 0;
  // Visible means a block cursor; hidden at all other times.
  virtual void SetCursorVisible(bool visible) = 0;

  // Raw key input: bytes as the keys send them, no echo, no signals from Ctrl-C.
  virtual void BeginKeyInput() = 0;
  virtual void EndKeyInput() = 0;
  // The next byte typed (0 to 255), kNoByte after timeout_ms (negative: wait for ever), or kGone.
  virtual int ReadKeyByte(int timeout_ms) = 0;
  virtual void DiscardTypeAhead() = 0;
  // The byte the terminal's Backspace key sends (its erase character), besides 8.
  virtual int EraseByte() const { return 127; }

  // Gives the terminal back its start-up modes: cursor visible in its default shape, raw mode
  // off. The screen and the cursor position stay.
  virtual void Restore() = 0;
  // Cursor to column 1 of the next line, scrolling the whole terminal on its last row.
  virtual void MoveToFreshLine() = 0;
};

}  // namespace linevet::platform
