#include "platform/real_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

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

// What the signal handlers need. The termios copies are written only while raw_active is 0.
volatile sig_atomic_t signal_fd = -1;
termios signal_saved{};
termios signal_raw{};
volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t drawn = 0;
volatile sig_atomic_t cursor_hidden = 0;
volatile sig_atomic_t stop_gave_modes_back = 0;
// Counts resizes; the size is read again whenever it differs from the count it was read at.
volatile sig_atomic_t resizes = 0;
volatile sig_atomic_t continued = 0;
// A byte here wakes ReadKeyByte after a resize or a continue.
volatile sig_atomic_t wake_read = -1;
volatile sig_atomic_t wake_write = -1;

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

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// True when the terminal still has the modes `expected`.
bool ModesAre(int fd, const termios& expected) {
  termios now{};
  return tcgetattr(fd, &now) == 0 && SameModes(now, expected);
}

void Wake() {
  const int fd = wake_write;
  if (fd >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);  // a full pipe is awake already
  }
}

bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

// The locale is read here only, once: the terminal's character set is all that depends on it.
Charset LocaleCharset() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? Charset::kUtf8
                                                                  : Charset::kOther;
}

}  // namespace

RealTerminal::RealTerminal() {
  charset_ = LocaleCharset();
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ >= 0 && fd_ <= STDERR_FILENO) {
    // Started with a standard stream closed: that number stays the stream's, not the console's.
    const int above = fcntl(fd_, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd_);
    fd_ = above;
  }
  if (fd_ < 0) return;
  can_place_cursor_ = !DumbTerminal();
  size_told_ = resizes;
  if (tcgetattr(fd_, &saved_modes_) == 0) {
    modes_saved_ = true;
    const cc_t erase = saved_modes_.c_cc[VERASE];
    if (erase != _POSIX_VDISABLE) erase_byte_ = erase;
    signal_saved = saved_modes_;
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read = wake[0];
    wake_write = wake[1];
  }
  signal_fd = fd_;
}

RealTerminal::~RealTerminal() {
  if (fd_ < 0) return;
  EndKeyInput();
  signal_fd = -1;
  const int wake[2] = {wake_read, wake_write};
  wake_read = -1;
  wake_write = -1;
  for (int fd : wake) {
    if (fd >= 0) close(fd);
  }
  close(fd_);
}

void RealTerminal::FollowSize() const {
  const int count = resizes;
  if (fd_ < 0 || count == size_read_) return;
  size_read_ = count;
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

int RealTerminal::Rows() const {
  FollowSize();
  return rows_;
}

int RealTerminal::Columns() const {
  FollowSize();
  return columns_;
}

bool RealTerminal::SizeChanged() {
  const int count = resizes;
  if (fd_ < 0 || count == size_told_) return false;
  size_told_ = count;
  FollowSize();
  return true;
}

bool RealTerminal::Continued() {
  if (continued == 0) return false;
  continued = 0;
  return true;
}

void RealTerminal::Send(std::string_view bytes) const {
  if (fd_ >= 0) WriteAll(fd_, bytes.data(), bytes.size());
}

void RealTerminal::Drawn() {
  drawn_ = true;
  drawn = 1;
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

void RealTerminal::PutText(int row, int column, std::string_view shown) {
  if (fd_ < 0 || row < 1 || row > Rows() || column < 1 || column > Columns()) return;
  Drawn();
  shown = shown.substr(0, CellBytes(shown, static_cast<std::size_t>(columns_ - column + 1)));
  std::string out;
  AppendCursorTo(out, row, column);
  // A control byte would move the cursor or start a sequence: it is drawn as "?".
  for (char c : shown) {
    const unsigned char b = static_cast<unsigned char>(c);
    out += b >= 32 && b != 127 ? c : '?';
  }
  Send(out);
}

void RealTerminal::ScrollUp(int top, int bottom) {
  if (top < 1 || bottom > Rows() || top > bottom) return;
  Drawn();
  if (top == bottom) {
    // Most terminals refuse a scroll region of one row.
    std::string out =
        "\x1b"
        "7";
    AppendCursorTo(out, top, 1);
    out +=
        "\x1b[2K\x1b"
        "8";
    Send(out);
    return;
  }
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
  Drawn();
  std::string out;
  AppendCursorTo(out, row, column);
  Send(out);
}

void RealTerminal::SetCursorVisible(bool visible) {
  Drawn();
  cursor_hidden = visible ? 0 : 1;
  Send(visible ? kShowBlockCursor : kHideCursor);
}

void RealTerminal::BeginKeyInput() {
  if (fd_ < 0 || !modes_saved_ || raw_) return;
  // The modes as they are at this moment: a pager started with us may have set its own.
  termios now{};
  if (tcgetattr(fd_, &now) == 0) saved_modes_ = now;
  signal_saved = saved_modes_;
  termios raw = saved_modes_;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN, never TCSAFLUSH: keys typed ahead stay queued for the line entry.
  if (tcsetattr(fd_, TCSADRAIN, &raw) != 0) return;
  raw_ = true;
  if (tcgetattr(fd_, &raw_modes_) != 0) raw_modes_ = raw;
  signal_raw = raw_modes_;
  // The handlers read the copies only once raw_active is set: keep the stores in that order.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  raw_active = 1;
}

void RealTerminal::EndKeyInput() {
  if (fd_ < 0 || !raw_) return;
  raw_active = 0;
  raw_ = false;
  // A pager reading our output may have set its own modes since: they are its to put back.
  if (ModesAre(fd_, raw_modes_)) tcsetattr(fd_, TCSADRAIN, &saved_modes_);
}

int RealTerminal::ReadKeyByte(int timeout_ms) {
  if (fd_ < 0) return kGone;
  for (;;) {
    const int wake = wake_read;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = poll(p, wake >= 0 ? 2 : 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return kGone;
    }
    if (ready == 0) return kNoByte;
    if (wake >= 0 && (p[1].revents & POLLIN) != 0) {
      char drain[64];
      while (read(wake, drain, sizeof drain) > 0) {
      }
      return kWoken;
    }
    if ((p[0].revents & POLLIN) == 0) return kGone;  // hang-up or error without data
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
  if (drawn_) Send(kRestoreSequence);
}

void RealTerminal::MoveToFreshLine() {
  if (drawn_) Send("\r\n");
}

void RealTerminal::RestoreFromSignal() {
  const int fd = signal_fd;
  if (fd < 0) return;
  // TCSANOW: a handler must not wait for output to drain.
  if (raw_active != 0 && ModesAre(fd, signal_raw)) tcsetattr(fd, TCSANOW, &signal_saved);
  if (drawn != 0) WriteAll(fd, kRestoreSequence, sizeof kRestoreSequence - 1);
}

void RealTerminal::StopFromSignal() {
  const int fd = signal_fd;
  if (fd < 0) return;
  if (raw_active != 0) {
    if (ModesAre(fd, signal_raw)) {
      tcsetattr(fd, TCSANOW, &signal_saved);
      stop_gave_modes_back = 1;
    } else {
      raw_active = 0;  // another program has the keyboard now; its modes are its own
    }
  }
  if (drawn != 0) WriteAll(fd, kRestoreSequence, sizeof kRestoreSequence - 1);
}

void RealTerminal::ContinueFromSignal() {
  const int fd = signal_fd;
  if (fd < 0) return;
  // Raw mode again if the stop gave the modes back, or if the shell put back the modes the run
  // started from; modes a pager set stay its own.
  if (raw_active != 0 && (stop_gave_modes_back != 0 || ModesAre(fd, signal_saved))) {
    tcsetattr(fd, TCSANOW, &signal_raw);
  }
  stop_gave_modes_back = 0;
  if (drawn != 0 && cursor_hidden != 0) WriteAll(fd, kHideCursor, sizeof kHideCursor - 1);
  continued = 1;
  Wake();
}

void RealTerminal::ResizeFromSignal() {
  resizes = resizes + 1;
  Wake();
}

}  // namespace linevet::platform
