// What the run asks of the process itself; the exit status is main's return value.
#pragma once

#include <chrono>

namespace linevet::platform {

class Process {
 public:
  virtual ~Process() = default;
  // Ctrl-C and Ctrl-\ (SIGINT, SIGQUIT) are ignored for the whole run; SIGPIPE and SIGXFSZ too,
  // so that failed writes come back as errors.
  virtual void IgnoreInterruptKeys() = 0;
  // Lets the time pass (the pause before the key prompt waits).
  virtual void Pause(std::chrono::milliseconds period) = 0;
};

}  // namespace linevet::platform
