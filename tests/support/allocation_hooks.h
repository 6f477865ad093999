// A replacement of the global operator new for the tests that watch or break the library's
// allocations. A test executable gets it by adding allocation_hooks.cpp to its sources (it replaces
// operator new for the whole executable, so it is never part of the shared support library).
#pragma once

#include <cstddef>

namespace dolvan_test {

// The largest single allocation since the last reset.
void resetLargestAllocation();
std::size_t largestAllocation();

// Arms the failure of the `n`-th allocation from now (it throws std::bad_alloc, so the non-throwing
// forms answer null); 0 disarms. allocationFailed() tells whether the armed failure happened since
// it was armed.
void failAllocationAfter(long n);
bool allocationFailed();

}  // namespace dolvan_test
