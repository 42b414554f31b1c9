/*
 * Starts a program on a new pseudo-terminal and feeds what it draws to a libvterm screen, so that
 * tests can look at cells, cursor, bells and modes. Keys go in at the master side; output comes
 * back only when Pump reads it, adds the raw bytes to the log and hands them to the emulator. The
 * wait methods call Pump in a loop, and Pump also notices the program's exit. Screen queries read
 * nothing new themselves, so they show the picture as of the last Pump.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "support/child_process.h"
#include "support/whole_file.h"

extern char** environ;

namespace linevet::testing {

// libvterm calls these while it parses bytes, with the session as the user pointer, so the
// session's fields change in the middle of Pump. Returning 1 reports the event as handled.
struct ScreenEvents {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) session->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) session->cursor_shape_ = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) session->cursor_blinks_ = value->boolean != 0;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
};

namespace {

using Clock = std::chrono::steady_clock;

// Entries go by position: the property and bell callbacks must stay fourth and fifth. libvterm
// keeps the pointer, not a copy, so the table has to outlive the sessions.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, &ScreenEvents::SetTermProp, &ScreenEvents::Bell,
    nullptr, nullptr, nullptr};

void Fail(const char* what) { throw std::runtime_error(std::string(what) + " failed"); }

// The pointers borrow from the given strings, which must stay alive and unchanged until execve.
// The closing null is how execve finds the end.
std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Rounds down to whole milliseconds and never goes below 0, which matters because poll takes a
// negative timeout as "wait forever". With 0.4 ms left the result is already 0.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// A write may take only part of the bytes, so the loop drops what was taken and goes on. The
// deadline covers the whole call and is not renewed by progress; it is looked at when a
// non-blocking descriptor reports EAGAIN.
void WriteAll(int fd, std::string_view bytes) {
  const Clock::time_point deadline = Clock::now() + kSessionWait;
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        if (RemainingMs(deadline) == 0) {
          throw std::runtime_error("the terminal took no more bytes within the session wait");
        }
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, std::min(RemainingMs(deadline), 100));
        continue;
      }
      Fail("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The environment of this process with TERM as the launch wants it.
std::vector<std::string> EnvironmentFor(const Launch& launch) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // The "=" keeps variables such as TERMINFO, which merely begin with the same letters.
    if (variable.starts_with("TERM=")) continue;
    if (launch.locale && (variable.starts_with("LANG=") || variable.starts_with("LC_"))) continue;
    environment.emplace_back(*entry);
  }
  if (launch.term) environment.push_back("TERM=" + *launch.term);
  if (launch.locale) environment.push_back("LC_ALL=" + *launch.locale);
  return environment;
}

// Valid only while the vector and its strings stay unchanged: a short string holds its characters
// inside itself, so moving it would leave a dangling pointer.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: waits for the job and ends as it ended, as a shell's exit status would tell.
[[noreturn]] void EndAsTheJobEnded(pid_t job) {
  // An exit code is passed on as it is. After a fatal signal this process restores the default
  // action and sends itself the same signal, so the session's own waitpid sees that signal too. A
  // mere stop of the job does not end the wait, as WUNTRACED is not given.
  int status = 0;
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) _exit(122);
  }
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  signal(WTERMSIG(status), SIG_DFL);
  kill(getpid(), WTERMSIG(status));
  _exit(121);
}

}  // namespace

PtySession::PtySession(const Launch& launch) : rows_(launch.rows), columns_(launch.columns) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("posix_openpt");
  const std::string slave_name = ptsname(master_);
  // O_NOCTTY keeps the test process from acquiring this terminal as its own.
  slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fail("open pty");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(launch.rows);
  size.ws_col = static_cast<unsigned short>(launch.columns);
  // Set before the fork, so the program finds the right size from its first query.
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
  if (tcgetattr(master_, &modes_at_start_) != 0) Fail("tcgetattr");
  // Pump reads until nothing is left; on a blocking descriptor its last read would hang.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vterm_ = vterm_new(launch.rows, launch.columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);

  // Built before the fork, so the child only has to pass ready pointers to execve.
  std::vector<char*> argv = ArgumentVector(launch.program, launch.arguments);
  std::vector<std::string> environment = EnvironmentFor(launch);
  std::vector<char*> envp = PointersTo(environment);
  int job_pipe[2];
  if (pipe2(job_pipe, O_CLOEXEC) != 0) Fail("pipe");
  child_ = fork();
  if (child_ < 0) Fail("fork");
  if (child_ == 0) {
    RestoreDefaultSignals();
    // Only a session leader without a controlling terminal can take one, so this must come before
    // the open and TIOCSCTTY.
    setsid();
    int terminal = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(126);
    dup2(terminal, 0);
    dup2(terminal, 1);
    dup2(terminal, 2);
    if (!launch.input_file.empty()) {
      int in = open(launch.input_file.c_str(), O_RDONLY);
      if (in < 0) _exit(125);
      dup2(in, 0);
    }
    if (!launch.output_file.empty()) {
      int out = open(launch.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) _exit(125);
      dup2(out, 1);
    }
    if (!launch.working_directory.empty() && chdir(launch.working_directory.c_str()) != 0) {
      _exit(124);
    }
    if (launch.job_control) {
      const pid_t job = fork();
      if (job < 0) _exit(123);
      if (job == 0) {
        // Parent and child both set the group, so it exists whichever of them runs first.
        setpgid(0, 0);
        // The job's new group is still in the background here, and tcsetpgrp from there would stop
        // it with SIGTTOU. The default is put back because an ignored signal stays ignored across
        // execve.
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(terminal, getpid());
        signal(SIGTTOU, SIG_DFL);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
      }
      setpgid(job, job);
      // Sent after setpgid, so the group already exists when the session learns the pid and may
      // signal it.
      if (write(job_pipe[1], &job, sizeof job) != sizeof job) _exit(122);
      EndAsTheJobEnded(job);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // With this copy left open, the read below would never see end of file if the child died before
  // writing.
  close(job_pipe[1]);
  program_ = child_;
  if (launch.job_control) {
    pid_t job = -1;
    if (read(job_pipe[0], &job, sizeof job) != sizeof job) Fail("job start");
    program_ = job;
  }
  close(job_pipe[0]);
}

PtySession::~PtySession() {
  // Once reaped, a pid may belong to another process, so nothing is signalled after the exit was
  // seen.
  if (child_ > 0 && !exited_) {
    if (program_ != child_) kill(-program_, SIGKILL);  // the job's own process group
    EndChild(child_, "the program on the pseudo-terminal");
  }
  if (vterm_ != nullptr) vterm_free(vterm_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtySession::Type(std::string_view bytes) { WriteAll(master_, bytes); }

void PtySession::Signal(int signal_number) {
  if (!exited_) kill(program_, signal_number);
}

void PtySession::Resize(int rows, int columns) {
  // The emulator is resized before the next Pump, so the redraw that follows is parsed at the new
  // size.
  Pump(0);  // what was drawn at the old size
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
  vterm_set_size(vterm_, rows, columns);
  rows_ = rows;
  columns_ = columns;
}

void PtySession::OtherProgramWrites(std::string_view bytes) { WriteAll(slave_, bytes); }

void PtySession::OtherProgramSetsModes(const termios& modes) {
  if (tcsetattr(slave_, TCSANOW, &modes) != 0) Fail("tcsetattr");
}

int PtySession::InputQueued() const {
  int count = 0;
  if (ioctl(slave_, FIONREAD, &count) != 0) Fail("FIONREAD");
  return count;
}

bool PtySession::Stopped() const {
  const std::string line = ReadWholeFile("/proc/" + std::to_string(program_) + "/stat");
  // The state letter follows the name in parentheses, and the name may hold parentheses itself,
  // hence the search from the end. In "77 (a)b) T 1" the last one is at index 7 and the state at
  // 9.
  const std::size_t end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && end_of_name + 2 < line.size() &&
         line[end_of_name + 2] == 'T';
}

bool PtySession::WaitForStop(std::chrono::milliseconds limit) {
  return WaitFor([&] { return Stopped(); }, limit);
}

void PtySession::Reap() {
  if (exited_) return;
  // WNOHANG returns at once while the child runs; status_ is filled in only when it has ended.
  if (waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
}

void PtySession::Pump(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN) != 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
    }
  }
  const bool was_running = !exited_;
  Reap();
  // Bytes may arrive between the last read and the exit, so one more round collects them. It
  // cannot recurse further, since exited_ is now set.
  if (was_running && exited_) Pump(0);  // what it wrote last
}

bool PtySession::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  Pump(0);
  while (!condition()) {
    const int left = RemainingMs(deadline);
    if (left == 0) return false;
    // Slices of at most 10 ms, because modes, a stop or an exit can change without any output to
    // wake poll.
    Pump(std::min(left, 10));
  }
  return true;
}

bool PtySession::WaitForText(int row, std::string_view text, std::chrono::milliseconds limit) {
  return WaitFor([&] { return Row(row).find(text) != std::string::npos; }, limit);
}

bool PtySession::WaitForKeyInput(std::chrono::milliseconds limit) {
  return WaitFor([&] { return (Modes().c_lflag & (ICANON | ECHO)) == 0; }, limit);
}

bool PtySession::WaitForExit(std::chrono::milliseconds limit) {
  return WaitFor([&] { return exited_; }, limit);
}

void PtySession::Settle(std::chrono::milliseconds period) {
  const Clock::time_point deadline = Clock::now() + period;
  // Pump returns early when output arrives, so the rest of the period is waited out in further
  // rounds.
  for (int left = RemainingMs(deadline); left > 0; left = RemainingMs(deadline)) Pump(left);
}

std::string PtySession::Row(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    const std::uint32_t c = cell.chars[0];
    // One byte per cell keeps the string index equal to the column minus 1.
    text += c == 0 ? ' ' : c < 128 ? static_cast<char>(c) : '?';
  }
  return text;
}

std::string PtySession::RowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    const std::uint32_t c = cell.chars[0] == 0 ? ' ' : cell.chars[0];
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two-byte form: é is E9, giving C0 | 3 = C3 and 80 | 29 = A9.
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Three-byte form: U+2500 gives E2, 94, 80.
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

int PtySession::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.row + 1;
}

int PtySession::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return position.col + 1;
}

termios PtySession::Modes() const {
  termios modes{};
  // On Linux the master reports the modes of the slave side, which are the ones the program sets.
  tcgetattr(master_, &modes);
  return modes;
}

bool LocaleAvailable(const std::string& name) {
  // Loading the locale as an object tests for it without changing the locale of this process.
  const locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), nullptr);
  if (locale == nullptr) return false;
  freelocale(locale);
  return true;
}

std::string ModesText(const termios& modes) {
  char text[96];
  std::snprintf(text, sizeof text, "iflag %x oflag %x cflag %x lflag %x cc", modes.c_iflag,
                modes.c_oflag, modes.c_cflag, modes.c_lflag);
  std::string result = text;
  // The control characters are included, so a changed key such as the interrupt character shows up
  // in a comparison.
  for (cc_t c : modes.c_cc) {
    std::snprintf(text, sizeof text, " %x", c);
    result += text;
  }
  return result;
}

}  // namespace linevet::testing
