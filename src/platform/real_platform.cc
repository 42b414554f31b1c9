#include "platform/real_platform.h"

namespace linevet::platform {

RealPlatform::RealPlatform() : platform_{terminal_, streams_, files_, printer_, process_} {
  // A fatal signal must still give the terminal its modes back.
  process_.OnTerminationSignal(&RealTerminal::RestoreFromSignal);
}

}  // namespace linevet::platform
