// Where the report goes.
#pragma once

#include <cstdint>

namespace linevet {

enum class OutputMode : std::uint8_t { kScreen = 0, kPrinter = 1, kFile = 2 };

}  // namespace linevet
