// The global operator new and delete of the benchmark executable, replaced so that a benchmark can
// tell how many allocations (and how many bytes) one recorded call makes. The library's objects
// are linked into this executable, so every allocation of a recorded call passes through here.
// The aligned forms are left to the standard library: the recording paths do not use them.
#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/bench_support.h"

namespace {

std::atomic<bool> counting{true};
std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::uint64_t> allocationBytes{0};
std::atomic<std::uint64_t> largest{0};

// The benchmarks run on one thread, so the counters are updated with plain relaxed loads and
// stores rather than read-modify-write instructions: a locked increment per allocation would add
// measurable time to calls that allocate hundreds of times. (Concurrent allocations could lose a
// count, never corrupt memory.)
void* allocate(std::size_t size) noexcept {
  if (counting.load(std::memory_order_relaxed)) {
    allocationCount.store(allocationCount.load(std::memory_order_relaxed) + 1,
                          std::memory_order_relaxed);
    allocationBytes.store(allocationBytes.load(std::memory_order_relaxed) + size,
                          std::memory_order_relaxed);
    if (size > largest.load(std::memory_order_relaxed)) {
      largest.store(size, std::memory_order_relaxed);
    }
  }
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
  void* p = allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace dolvan_bench {

AllocationStats allocationStats() {
  AllocationStats stats;
  stats.count = allocationCount.load(std::memory_order_relaxed);
  stats.bytes = allocationBytes.load(std::memory_order_relaxed);
  return stats;
}

std::uint64_t largestAllocation() {
  return largest.load(std::memory_order_relaxed);
}

void resetLargestAllocation() {
  largest.store(0, std::memory_order_relaxed);
}

UncountedAllocations::UncountedAllocations() {
  counting.store(false, std::memory_order_relaxed);
}

UncountedAllocations::~UncountedAllocations() {
  counting.store(true, std::memory_order_relaxed);
}

}  // namespace dolvan_bench
