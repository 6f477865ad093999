// What the benchmarks share: the interface table as a host reaches it, a scratch working
// directory for the output files, the rotation that keeps those files small, and the allocation
// and memory readouts behind the "does the recorder copy the data" counters.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "VylInterface.h"

namespace dolvan_bench {

// The library's interface table, exactly as a host reaches it through its provider record.
const VYL_INTERFACE_VER_TYPE& api();

// A fresh empty directory below `root`, made the working directory for the lifetime of the
// object (the recorder opens its files by bare name, so they land here); removed with everything
// in it on destruction, after the previous working directory is restored.
class ScratchWorkingDir {
 public:
  explicit ScratchWorkingDir(const std::string& root);
  ~ScratchWorkingDir();
  ScratchWorkingDir(const ScratchWorkingDir&) = delete;
  ScratchWorkingDir& operator=(const ScratchWorkingDir&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool ok_ = false;
};

// The output files of the recording. Every recorded call appends to both, so a benchmark that
// records 64 MiB tensors for half a second would leave gigabytes behind; the rotation switches the
// recorder to a fresh pair of files (VylDolvan_initialize with new file names, as a host may) once
// a pair holds its budget, and deletes the full pair. The switch runs with the timer paused.
class OutputFiles {
 public:
  // Names the first pair; call before the first recorded call opens the output.
  static bool configureFirstPair();
  // Current byte sizes of the open pair (stat of the files on disk; every block is flushed).
  static std::uint64_t modelFileSize();
  static std::uint64_t dataFileSize();
  // Switches to the next pair and deletes the previous one. False when the switch was refused.
  static bool rotate();
};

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

// Resident set size of this process and its peak, in KiB (from /proc/self/status); -1 when
// unavailable. resetPeakRss() sets the peak to the current size (false where the kernel refuses).
long currentRssKiB();
long peakRssKiB();
bool resetPeakRss();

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
