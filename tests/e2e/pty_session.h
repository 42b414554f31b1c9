// Runs a program the way a person at a terminal would: on a pseudo-terminal of a chosen size, as
// its controlling terminal, with what it draws kept on an emulated screen.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace linevet::testing {

inline constexpr std::chrono::milliseconds kSessionWait{5000};

struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  int rows = 25;
  int columns = 80;
  std::string working_directory;  // empty: this process's
  // Non-empty: standard input is read from this file, or standard output written (created,
  // truncated) to it, instead of the terminal; the terminal stays the controlling one.
  std::string input_file;
  std::string output_file;
  // The program's TERM; none: unset.
  std::optional<std::string> term = "xterm";
  // The program's locale (LC_ALL, with every other locale variable removed); none: this
  // process's.
  std::optional<std::string> locale;
  // The program runs as a shell's foreground job (a process group of its own below a session
  // leader that waits for it), so that SIGTSTP really stops it.
  bool job_control = false;
};

class PtySession {
 public:
  explicit PtySession(const Launch& launch);
  // Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Bytes as the keyboard sends them.
  void Type(std::string_view bytes);
  void Signal(int signal_number);
  // The window takes a new size; the program gets SIGWINCH.
  void Resize(int rows, int columns);
  // Another program sharing the terminal (a shell, a pager) writes to it or sets its modes.
  void OtherProgramWrites(std::string_view bytes);
  void OtherProgramSetsModes(const termios& modes);
  // Bytes typed that no one has read yet.
  int InputQueued() const;

  // Each waits until its condition holds or the limit passes; false on timeout.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = kSessionWait);
  bool WaitForText(int row, std::string_view text, std::chrono::milliseconds limit = kSessionWait);
  // The program reads keys one at a time (canonical mode and echo off).
  bool WaitForKeyInput(std::chrono::milliseconds limit = kSessionWait);
  bool WaitForExit(std::chrono::milliseconds limit = kSessionWait);
  // The program is stopped (job control); pumps the screen meanwhile.
  bool WaitForStop(std::chrono::milliseconds limit = kSessionWait);
  // Takes in whatever the program wrote during the next `period` (for "nothing happens" checks).
  void Settle(std::chrono::milliseconds period);

  // The screen as the user sees it; rows and columns from 1. A row is exactly `columns` bytes,
  // blank cells as blanks, anything outside ASCII as "?".
  std::string Row(int row) const;
  // The same row in UTF-8, each cell as the character the emulator holds in it.
  std::string RowText(int row) const;
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const { return cursor_visible_; }
  // A steady block while a line is typed; a blinking block is the emulator's default shape.
  static constexpr int kBlockShape = 1;
  int CursorShape() const { return cursor_shape_; }
  bool CursorBlinks() const { return cursor_blinks_; }
  int Bells() const { return bells_; }
  const std::string& Output() const { return output_; }

  // The terminal's modes as the program found them, and as they are now.
  const termios& ModesAtStart() const { return modes_at_start_; }
  termios Modes() const;

  bool Exited() const { return exited_; }
  // The wait status (WIFEXITED and friends); valid once Exited().
  int Status() const { return status_; }

 private:
  void Pump(int timeout_ms);
  void Reap();
  friend struct ScreenEvents;

  bool Stopped() const;

  int master_ = -1;
  int slave_ = -1;  // kept open so that output written just before exit is never lost
  pid_t child_ = -1;
  pid_t program_ = -1;  // the child itself, or its job below it
  bool exited_ = false;
  int status_ = 0;
  int rows_;
  int columns_;
  termios modes_at_start_{};
  std::string output_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  int cursor_shape_ = kBlockShape;
  bool cursor_blinks_ = true;
  int bells_ = 0;
};

// The locale exists on this machine (C.UTF-8 and C do on a fresh Debian).
bool LocaleAvailable(const std::string& name);

// The modes in a form that compares and prints well.
std::string ModesText(const termios& modes);

}  // namespace linevet::testing
