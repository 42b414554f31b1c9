// How one procedure's comparison ended.
#pragma once

#include <cstdint>

namespace linevet {

enum class CompareStatus : std::uint8_t {
  kTogether = 0,
  kProcShorter = 2,
  kProcLonger = 3,
  kFileMissing = 4,
};

}  // namespace linevet
