// The controlling terminal, driven with ANSI escape sequences.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace linevet::platform {

class RealTerminal : public Terminal {
 public:
  // Opens /dev/tty; without one, Present() is false and every call does nothing.
  RealTerminal();
  ~RealTerminal() override;
  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  bool Present() const override { return fd_ >= 0; }
  int Rows() const override { return rows_; }
  int Columns() const override { return columns_; }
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

  // For the SIGTERM and SIGHUP handlers: modes and cursor back, async-signal-safe work only.
  static void RestoreFromSignal();

 private:
  void Send(std::string_view bytes) const;
  static void AppendCursorTo(std::string& out, int row, int column);

  int fd_ = -1;
  int rows_ = 25;
  int columns_ = 80;
  int erase_byte_ = 127;
  bool modes_saved_ = false;
  termios saved_modes_{};
  bool raw_ = false;
};

}  // namespace linevet::platform
