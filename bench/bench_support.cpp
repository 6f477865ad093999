/*
 * Turns file sizes, allocation totals and resident memory into benchmark counters, and swaps
 * output files between timed calls. Each measurement takes a starting value and later publishes
 * the difference, so the starting step must come right before the work measured.
 */
#include "bench/bench_support.h"

#include <algorithm>
#include <cstdio>

namespace dolvan_bench {

// ---------------------------------------------------------------------------------------------
// Rotation

namespace {

// What one pair of files may hold before the next pair is started.
constexpr std::uint64_t kDataBudget = 256ull << 20;
constexpr std::uint64_t kTextBudget = 64ull << 20;

}  // namespace

void RotationPolicy::begin() {
  modelBefore_ = OutputFiles::modelFileSize();
  dataBefore_ = OutputFiles::dataFileSize();
}

void RotationPolicy::start(benchmark::State& state) {
  const std::uint64_t text = OutputFiles::modelFileSize() - modelBefore_;
  const std::uint64_t data = OutputFiles::dataFileSize() - dataBefore_;
  state.counters["text_bytes/call"] = static_cast<double>(text);
  state.counters["data_bytes/call"] = static_cast<double>(data);
  // The tighter budget decides: a call adding 64 MiB of data and 4 KiB of text gives min(4, 16384)
  // = 4 calls per pair. The inner max avoids dividing by zero when nothing was appended; the outer
  // one keeps a call above a budget at one per pair.
  callsPerPair_ =
      std::max<std::uint64_t>(1, std::min(kDataBudget / std::max<std::uint64_t>(data, 1),
                                          kTextBudget / std::max<std::uint64_t>(text, 1)));
  calls_ = 0;
}

void RotationPolicy::rotateNow(benchmark::State& state) {
  state.PauseTiming();
  bool rotated = false;
  {
    const UncountedAllocations uncounted;
    rotated = OutputFiles::rotate();
  }
  calls_ = 0;
  state.ResumeTiming();
  // Reported after the timer resumes, since ResumeTiming is not meant for a benchmark already
  // marked as skipped.
  if (!rotated) state.SkipWithError("switching to a new pair of output files was refused");
}

// ---------------------------------------------------------------------------------------------
// Allocation counters

AllocationScope::AllocationScope() : start_(allocationStats()) {
  // Totals can be subtracted later, but a maximum cannot, so it restarts from zero here.
  resetLargestAllocation();
}

void AllocationScope::publish(benchmark::State& state) const {
  const AllocationStats end = allocationStats();
  // Read after the loop, when iterations() is final; the floor of 1 avoids dividing by zero.
  const double calls =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["allocs/call"] = static_cast<double>(end.count - start_.count) / calls;
  state.counters["alloc_bytes/call"] = static_cast<double>(end.bytes - start_.bytes) / calls;
  state.counters["largest_alloc"] = static_cast<double>(largestAllocation());
}

// ---------------------------------------------------------------------------------------------
// Resident set size

RssScope::RssScope() : peakReset_(resetPeakRss()), start_(currentRssKiB()) {}

// A start of 10240 and a peak of 10752 publish 512; a failed reading gives -1 just as a failed
// reset does.
void RssScope::publish(benchmark::State& state) const {
  const long peak = peakRssKiB();
  state.counters["peak_rss_growth_KiB"] =
      peakReset_ && start_ >= 0 && peak >= 0 ? static_cast<double>(peak - start_) : -1.0;
}

}  // namespace dolvan_bench
