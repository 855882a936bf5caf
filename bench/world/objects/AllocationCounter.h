// Counts the program's heap allocations (every malloc-family call, which operator new also ends
// in), so a benchmark can show that a steady frame allocates nothing.
#pragma once

#include <cstdint>

namespace qv::bench {

uint64_t HeapAllocationCount();

}  // namespace qv::bench
