#include "platform/real_platform.h"

namespace linevet::platform {

RealPlatform::RealPlatform() : platform_{terminal_, streams_, files_, printer_, process_} {
  process_.GuardTerminal();
}

}  // namespace linevet::platform
