#include "platform/real_standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linevet::platform {
namespace {

// A terminal counts as the console only when it is this session's controlling terminal.
bool IsControllingTerminal(int fd) {
  if (!isatty(fd)) return false;
  const pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

void WaitUntilReady(int fd, short events) {
  pollfd p{fd, events, 0};
  poll(&p, 1, -1);
}

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Opens /dev/null on each of 0, 1 and 2 that is closed; a bit for each that was.
unsigned ReserveStandardDescriptors() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (!IsClosed(fd)) continue;
    closed |= 1u << fd;
    // The lower numbers are open by now, so the lowest free one is fd itself.
    const int null = open("/dev/null", O_RDWR);
    if (null > fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return closed;
}

}  // namespace

RealStandardStreams::RealStandardStreams()
    : RealStandardStreams(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO,
                          ReserveStandardDescriptors()) {}

RealStandardStreams::RealStandardStreams(int input_fd, int output_fd, int error_fd, unsigned closed)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      error_fd_((closed & 4u) != 0 ? -1 : error_fd),
      input_redirected_(!IsControllingTerminal(input_fd)),
      output_redirected_(!IsControllingTerminal(output_fd)),
      output_is_terminal_(isatty(output_fd) == 1),
      output_closed_((closed & 2u) != 0) {}

RealStandardStreams::~RealStandardStreams() { Flush(); }

int RealStandardStreams::ReadInputByte() {
  Flush();
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = read(input_fd_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      WaitUntilReady(input_fd_, POLLIN);
      continue;
    }
    return kEnd;  // end of file, or a stream that cannot be read any further
  }
}

bool RealStandardStreams::Write(std::string_view bytes) {
  if (failed_) return false;
  // Copied in place: a report writes many short items, most of which fit.
  if (bytes.size() < kBufferSize - count_ && !output_is_terminal_) {
    Gather(bytes);
    return true;
  }
  return WriteOn(bytes);
}

bool RealStandardStreams::WriteOn(std::string_view bytes) {
  const bool line_end = output_is_terminal_ && bytes.find('\n') != std::string_view::npos;
  // A buffer at a time.
  while (bytes.size() >= kBufferSize - count_) {
    const std::size_t part = kBufferSize - count_;
    Gather(bytes.substr(0, part));
    bytes.remove_prefix(part);
    if (!Flush()) return false;
  }
  Gather(bytes);
  return line_end ? Flush() : true;
}

void RealStandardStreams::WriteErrorLine(std::string_view line) {
  if (error_fd_ < 0) return;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(error_fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      WaitUntilReady(error_fd_, POLLOUT);
      continue;
    }
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool RealStandardStreams::Failed() {
  failed_ = true;
  count_ = 0;
  return false;
}

bool RealStandardStreams::Flush() {
  if (failed_) return false;
  std::size_t done = 0;
  while (done < count_) {
    if (output_closed_) return Failed();  // as the closed descriptor would have answered
    const ssize_t n = write(output_fd_, pending_.data() + done, count_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        WaitUntilReady(output_fd_, POLLOUT);
        continue;
      }
      return Failed();
    }
    done += static_cast<std::size_t>(n);
  }
  count_ = 0;
  return true;
}

}  // namespace linevet::platform
