// Signal dispositions of the process.
#pragma once

#include "platform/process.h"

namespace linevet::platform {

class RealProcess : public Process {
 public:
  void IgnoreInterruptKeys() override;
  // One handler per signal for the whole process: a later call replaces the functions.
  void OnTerminationSignal(void (*restore)()) override;
  void OnJobControl(void (*before_stop)(), void (*after_continue)()) override;
  void OnResize(void (*resized)()) override;
};

}  // namespace linevet::platform
