// Heap allocations counted by a replacement of the global operator new. Only a binary that links
// linevet_allocation_count has it, and there every allocation of the whole binary is counted.
#pragma once

#include <cstddef>

namespace linevet::testing {

// Allocations made by this program since it started.
std::size_t Allocations();

}  // namespace linevet::testing
