#include "platform/real_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace linevet::platform {
namespace {

constexpr char kDefaultColours[] = "\x1b[0m";
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowBlockCursor[] = "\x1b[2 q\x1b[?25h";
// Default colours, full-screen scroll region (the cursor kept around DECSTBM's homing), the
// terminal's default cursor shape, cursor visible.
constexpr char kRestoreSequence[] =
    "\x1b[0m\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0 q\x1b[?25h";

// What the signal handler needs, set once the terminal's modes are known.
volatile sig_atomic_t signal_fd = -1;
termios signal_modes{};

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, -1);
        continue;
      }
      return false;  // the terminal is gone; drawing gives up quietly
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

RealTerminal::RealTerminal() {
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return;
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
  if (tcgetattr(fd_, &saved_modes_) == 0) {
    modes_saved_ = true;
    const cc_t erase = saved_modes_.c_cc[VERASE];
    if (erase != _POSIX_VDISABLE) erase_byte_ = erase;
    signal_modes = saved_modes_;
  }
  signal_fd = fd_;
}

RealTerminal::~RealTerminal() {
  if (fd_ < 0) return;
  EndKeyInput();
  signal_fd = -1;
  close(fd_);
}

void RealTerminal::Send(std::string_view bytes) const {
  if (fd_ >= 0) WriteAll(fd_, bytes.data(), bytes.size());
}

void RealTerminal::AppendCursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

void RealTerminal::ClearScreen() {
  std::string out = kDefaultColours;
  out += "\x1b[2J\x1b[H";
  Send(out);
}

void RealTerminal::PutText(int row, int column, std::string_view bytes) {
  if (fd_ < 0 || row < 1 || row > rows_ || column < 1 || column > columns_) return;
  bytes = bytes.substr(0, static_cast<std::size_t>(columns_ - column + 1));
  std::string out;
  AppendCursorTo(out, row, column);
  // One byte must stay one cell: what the terminal cannot show as itself is drawn as "?".
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    out += b >= 32 && b < 127 ? c : '?';
  }
  Send(out);
}

void RealTerminal::ScrollUp(int top, int bottom) {
  if (top < 1 || bottom > rows_ || top > bottom) return;
  // The region is set only for this one scroll, so that later output to standard output
  // scrolls the whole terminal.
  std::string out =
      "\x1b"
      "7\x1b[";
  out += std::to_string(top) + ";" + std::to_string(bottom) + "r";
  AppendCursorTo(out, bottom, 1);
  out +=
      "\x1b"
      "D\x1b[r\x1b"
      "8";
  Send(out);
}

void RealTerminal::PlaceCursor(int row, int column) {
  std::string out;
  AppendCursorTo(out, row, column);
  Send(out);
}

void RealTerminal::SetCursorVisible(bool visible) {
  Send(visible ? kShowBlockCursor : kHideCursor);
}

void RealTerminal::BeginKeyInput() {
  if (fd_ < 0 || !modes_saved_ || raw_) return;
  termios raw = saved_modes_;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN: keys typed ahead stay queued for the line entry.
  if (tcsetattr(fd_, TCSADRAIN, &raw) == 0) raw_ = true;
}

void RealTerminal::EndKeyInput() {
  if (fd_ < 0 || !raw_) return;
  tcsetattr(fd_, TCSADRAIN, &saved_modes_);
  raw_ = false;
}

int RealTerminal::ReadKeyByte(int timeout_ms) {
  if (fd_ < 0) return kGone;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return kGone;
    }
    if (ready == 0) return kNoByte;
    if ((p.revents & POLLIN) == 0) return kGone;  // hang-up or error without data
    unsigned char byte = 0;
    const ssize_t n = read(fd_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return kGone;
  }
}

void RealTerminal::DiscardTypeAhead() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

void RealTerminal::Restore() {
  EndKeyInput();
  Send(kRestoreSequence);
}

void RealTerminal::MoveToFreshLine() { Send("\r\n"); }

void RealTerminal::RestoreFromSignal() {
  const int fd = signal_fd;
  if (fd < 0) return;
  // TCSANOW: a handler must not wait for output to drain.
  tcsetattr(fd, TCSANOW, &signal_modes);
  WriteAll(fd, kRestoreSequence, sizeof kRestoreSequence - 1);
}

}  // namespace linevet::platform
