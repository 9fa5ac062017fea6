#pragma once

#include <cstddef>
#include <cstdint>

// Blocks taken from the C++ allocator and not yet given back, counted across the whole test
// program: a pair of readings around an operation shows whether it left anything behind.
int64_t LiveAllocations();

// The largest single block asked of the C++ allocator since the last reset, granted or not.
void ResetLargestAllocation();
size_t LargestAllocation();
