// The benchmark runner: Google Benchmark's own flags, run in a scratch working directory that the
// recorder's output files are written to (removed afterwards).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_support.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const dolvan_bench::ScratchWorkingDir scratch(DOLVAN_BENCH_SCRATCH_ROOT);
  if (!scratch.ok()) {
    std::fprintf(stderr, "cannot enter the scratch directory %s\n", scratch.path().c_str());
    return 1;
  }
  if (!dolvan_bench::OutputFiles::configureFirstPair()) {
    std::fprintf(stderr, "VylDolvan_initialize refused the output file names\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
