// Records what the program asked of the process's signals.
#pragma once

#include "platform/process.h"

namespace linevet::testing {

class InMemoryProcess : public platform::Process {
 public:
  void IgnoreInterruptKeys() override { interrupt_keys_ignored_ = true; }
  void OnTerminationSignal(void (*restore)()) override { restore_ = restore; }
  void OnJobControl(void (*)(), void (*)()) override {}
  void OnResize(void (*)()) override {}

  bool InterruptKeysIgnored() const { return interrupt_keys_ignored_; }
  // Runs the registered handler as SIGTERM would.
  void Terminate() const {
    if (restore_) restore_();
  }

 private:
  bool interrupt_keys_ignored_ = false;
  void (*restore_)() = nullptr;
};

}  // namespace linevet::testing
