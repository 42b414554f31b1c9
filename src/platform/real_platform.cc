#include "platform/real_platform.h"

namespace linevet::platform {

RealPlatform::RealPlatform() : platform_{terminal_, streams_, files_, printer_, process_} {
  // A fatal signal, a stop and a resize must each still leave the terminal in order.
  process_.OnTerminationSignal(&RealTerminal::RestoreFromSignal);
  process_.OnJobControl(&RealTerminal::StopFromSignal, &RealTerminal::ContinueFromSignal);
  process_.OnResize(&RealTerminal::ResizeFromSignal);
}

}  // namespace linevet::platform
