// Records what the program asked of the process.
#pragma once

#include <chrono>
#include <vector>

#include "platform/process.h"

namespace linevet::testing {

class InMemoryProcess : public platform::Process {
 public:
  void IgnoreInterruptKeys() override { interrupt_keys_ignored_ = true; }
  // Takes no time: a test never waits for a pause.
  void Pause(std::chrono::milliseconds period) override { pauses_.push_back(period); }

  bool InterruptKeysIgnored() const { return interrupt_keys_ignored_; }
  const std::vector<std::chrono::milliseconds>& Pauses() const { return pauses_; }

 private:
  bool interrupt_keys_ignored_ = false;
  std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace linevet::testing
