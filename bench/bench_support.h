// What the Google Benchmark benchmarks share beyond bench/bench_files.h: the rotation that keeps
// the output files small, and the allocation and memory counters behind the "does the recorder copy
// the data" figures.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "VylInterface.h"
#include "bench/bench_files.h"

namespace dolvan_bench {

// Per-benchmark rotation: measures what one recorded call appends (a warm-up call made by the
// benchmark between begin() and start()), then rotates every `callsPerPair` calls.
class RotationPolicy {
 public:
  // Call right before the warm-up call.
  void begin();
  // Call right after the warm-up call; also publishes the per-call text and data sizes as
  // counters of `state`.
  void start(benchmark::State& state);
  // Call after every timed call; pauses the timer around a rotation.
  void afterCall(benchmark::State& state) {
    if (++calls_ >= callsPerPair_) rotateNow(state);
  }

 private:
  void rotateNow(benchmark::State& state);

  std::uint64_t modelBefore_ = 0;
  std::uint64_t dataBefore_ = 0;
  std::uint64_t calls_ = 0;
  std::uint64_t callsPerPair_ = 1;
};

// Counts of the allocations made through the global operator new while counting is on (the
// benchmark executable replaces operator new; see allocation_counter.cpp).
struct AllocationStats {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};
AllocationStats allocationStats();
// The largest single counted allocation since the last reset.
std::uint64_t largestAllocation();
void resetLargestAllocation();

// Counting is off for the lifetime of the object (the output rotation, which is not part of a
// recorded call). Not nestable; single-threaded use.
class UncountedAllocations {
 public:
  UncountedAllocations();
  ~UncountedAllocations();
  UncountedAllocations(const UncountedAllocations&) = delete;
  UncountedAllocations& operator=(const UncountedAllocations&) = delete;
};

// Brackets a timed loop and publishes per-call allocation counters: "allocs/call",
// "alloc_bytes/call" and "largest_alloc" (the largest single allocation made during the loop).
class AllocationScope {
 public:
  AllocationScope();
  void publish(benchmark::State& state) const;

 private:
  AllocationStats start_;
};

// Brackets a timed loop and publishes "peak_rss_growth_KiB": how far the peak resident size rose
// above the size at the start of the loop (-1 when the peak cannot be reset). Whatever the client
// passed is resident before the loop, so this is what the recorder itself held or retained.
class RssScope {
 public:
  RssScope();
  void publish(benchmark::State& state) const;

 private:
  bool peakReset_ = false;
  long start_ = -1;
};

}  // namespace dolvan_bench
