// Names in lower case, for tests that look a name up under a spelling other than its own.
#pragma once

#include <string_view>

#include "common/text.h"

namespace linevet::testing {

// Bytes A to Z become a to z; every other byte stays.
inline Text LowerCase(std::string_view s) {
  Text result(s);
  for (char& c : result) c = LowerCaseByte(c);
  return result;
}

}  // namespace linevet::testing
