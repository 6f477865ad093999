#include "tests/support/allocation_hooks.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largest{0};
std::atomic<long> allocationsUntilFailure{0};  // 0: disarmed
std::atomic<bool> failed{false};
}  // namespace

namespace dolvan_test {

void resetLargestAllocation() {
  largest = 0;
}
std::size_t largestAllocation() {
  return largest.load();
}

void failAllocationAfter(long n) {
  failed = false;
  allocationsUntilFailure = n;
}
bool allocationFailed() {
  return failed.load();
}

}  // namespace dolvan_test

// The replacement pair allocates with malloc and frees with free, which GCC cannot tell apart from
// a mismatch when it sees both.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (allocationsUntilFailure.load() > 0 && allocationsUntilFailure.fetch_sub(1) == 1) {
    failed = true;
    throw std::bad_alloc();
  }
  std::size_t seen = largest.load();
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
