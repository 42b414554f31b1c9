// A pseudo-terminal standing in for a local printer device.
#pragma once

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace linevet::testing {

// The slave side of a pseudo-terminal in raw mode; what is printed is read from the master.
class StandInDevice {
 public:
  StandInDevice() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    termios mode{};
    tcgetattr(slave_, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
    if (const char* name = ttyname(slave_)) path_ = name;
  }
  StandInDevice(const StandInDevice&) = delete;
  StandInDevice& operator=(const StandInDevice&) = delete;
  ~StandInDevice() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }

  const std::string& path() const { return path_; }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // What arrived, once count bytes are there or the wait is over.
  std::string Read(std::size_t count,
                   std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace linevet::testing
