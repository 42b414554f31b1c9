#include "platform/real_printer_local.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace linevet::platform {
namespace {

// A local printer device written one byte per write().
class LocalPrinter : public PrinterDevice {
 public:
  LocalPrinter(int fd, std::chrono::milliseconds byte_wait) : fd_(fd), byte_wait_(byte_wait) {}
  ~LocalPrinter() override { Release(); }

  PrinterFault WriteByte(unsigned char byte) override {
    if (fault_ != PrinterFault::kNone || fd_ < 0) return fault_;
    auto deadline = std::chrono::steady_clock::now() + byte_wait_;
    for (;;) {
      ssize_t written = write(fd_, &byte, 1);
      if (written == 1) return PrinterFault::kNone;
      if (written < 0 && errno == EINTR) continue;
      if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fault_ = PrinterFault::kUnavailable;
        pollfd ready{fd_, POLLOUT, 0};
        // Some drivers always report ready; a short pause keeps that from spinning.
        if (poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 20))) > 0) {
          timespec pause{0, 1000000};
          nanosleep(&pause, nullptr);
        }
        continue;
      }
      int error = errno;
      int status = 0;
      bool has_status = ioctl(fd_, LPGETSTATUS, &status) == 0;
      return fault_ = FaultOfLocalWrite(has_status, status, error);
    }
  }

  PrinterFault Close() override {
    bool failed = Release();
    return failed && fault_ == PrinterFault::kNone ? PrinterFault::kOther : PrinterFault::kNone;
  }

 private:
  // True when the close itself failed.
  bool Release() {
    if (fd_ < 0) return false;
    int result = close(fd_);
    fd_ = -1;
    return result != 0 && errno != EINTR;
  }

  int fd_;
  std::chrono::milliseconds byte_wait_;
  PrinterFault fault_ = PrinterFault::kNone;
};

}  // namespace

PrinterFault FaultOfLocalWrite(bool has_status, int status, int error) {
  if (has_status) {
    if (status & LP_POUTPA) return PrinterFault::kOutOfPaper;
    if (!(status & LP_PERRORP)) return PrinterFault::kWriteFault;
    if (!(status & LP_PSELECD)) return PrinterFault::kNotReady;
  }
  // The parallel-port driver reports paper out this way when asked to abort on errors.
  if (error == ENOSPC) return PrinterFault::kOutOfPaper;
  return PrinterFault::kOther;
}

std::unique_ptr<PrinterDevice> OpenLocalPrinter(const std::string& device_path,
                                                std::chrono::milliseconds byte_wait,
                                                PrinterFault& fault) {
  fault = PrinterFault::kUnavailable;
  struct stat info {};
  if (stat(device_path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return nullptr;
  // Non-blocking so that an off-line printer cannot hold the open; O_NOCTTY because the device
  // may be a terminal line.
  int fd = open(device_path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  // Faults come back from write() instead of the driver waiting them out; other devices
  // refuse the request, which changes nothing.
  ioctl(fd, LPABORT, 1);
  fault = PrinterFault::kNone;
  return std::make_unique<LocalPrinter>(fd, byte_wait);
}

}  // namespace linevet::platform
