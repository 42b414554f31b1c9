// The error number an operation raises, for tests of failure paths.
#pragma once

#include "common/run_time_error.h"

namespace linevet::testing {

// 0 when the operation returns normally.
inline int ErrorOf(auto&& operation) {
  try {
    operation();
  } catch (const RunTimeError& error) {
    return error.number();
  }
  return 0;
}

}  // namespace linevet::testing
