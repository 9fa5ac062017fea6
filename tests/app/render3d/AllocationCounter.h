#pragma once

#include <cstdint>

// Blocks taken from the C++ allocator and not yet given back, counted across the whole test
// program: a pair of readings around an operation shows whether it left anything behind.
int64_t LiveAllocations();
