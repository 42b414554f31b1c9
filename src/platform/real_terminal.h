// The controlling terminal, driven with ANSI escape sequences.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace linevet::platform {

class RealTerminal : public Terminal {
 public:
  // Opens /dev/tty; without one, Present() is false and every call does nothing. Nothing is
  // written to the terminal and its modes stay until a drawing or key-input call.
  RealTerminal();
  ~RealTerminal() override;
  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  bool Present() const override { return fd_ >= 0; }
  bool CanPlaceCursor() const override { return can_place_cursor_; }
  Charset TextCharset() const override { return charset_; }
  int Rows() const override;
  int Columns() const override;
  bool SizeChanged() override;
  bool Continued() override;
  void ClearScreen() override;
  void PutText(int row, int column, std::string_view bytes) override;
  void ScrollUp(int top, int bottom) override;
  void PlaceCursor(int row, int column) override;
  void SetCursorVisible(bool visible) override;
  void BeginKeyInput() override;
  void EndKeyInput() override;
  int ReadKeyByte(int timeout_ms) override;
  void DiscardTypeAhead() override;
  int EraseByte() const override { return erase_byte_; }
  void Restore() override;
  void MoveToFreshLine() override;

  // For the signal handlers; async-signal-safe work only. SIGTERM and SIGHUP: modes and cursor
  // back. SIGTSTP: the same before the stop; SIGCONT: raw key input again, and ReadKeyByte wakes.
  // SIGWINCH: ReadKeyByte wakes, the size is read again, and SizeChanged() tells it once.
  static void RestoreFromSignal();
  static void StopFromSignal();
  static void ContinueFromSignal();
  static void ResizeFromSignal();

 private:
  void Send(std::string_view bytes) const;
  void Drawn();
  static void AppendCursorTo(std::string& out, int row, int column);
  // Reads the size again when a resize came since it was last read.
  void FollowSize() const;

  int fd_ = -1;
  bool can_place_cursor_ = true;
  Charset charset_ = Charset::kOther;
  mutable int rows_ = 25;
  mutable int columns_ = 80;
  mutable int size_read_ = -1;
  int size_told_ = 0;
  int erase_byte_ = 127;
  bool modes_saved_ = false;
  termios saved_modes_{};
  // The raw modes as the terminal reported them once set: a difference later means another
  // program has set its own.
  termios raw_modes_{};
  bool raw_ = false;
  bool drawn_ = false;
};

}  // namespace linevet::platform
