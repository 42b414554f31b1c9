// Signal dispositions of the process.
#pragma once

#include "platform/process.h"

namespace linevet::platform {

class RealProcess : public Process {
 public:
  void IgnoreInterruptKeys() override;
  // One handler for the whole process: a later call replaces the function.
  void OnTerminationSignal(void (*restore)()) override;
};

}  // namespace linevet::platform
