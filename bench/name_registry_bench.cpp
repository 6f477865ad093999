// The name registry on its own (no lock, no file): what reserving one declared identifier costs,
// what the registry keeps per name, and the slowest stretch of draws while the table grows. Each
// iteration fills a fresh registry with `range(0)` distinct names, so every draw is a free name
// (the common case: a collision only happens when a client name repeats a generated one).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "core/name_registry.h"
#include "emit/value_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bytes held by malloc right now (heap and mmapped chunks).
std::int64_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// Draws `count` names through `draw(registry, k)`, timing runs of 256 draws. Publishes
// "kept_bytes/name" (what the filled registry holds, per name) and "worst_256_us" (the slowest
// run of 256 consecutive draws: a regrowth of the table falls into one of them).
template <typename Draw>
void fillRegistries(benchmark::State& state, Draw draw) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  double worstUs = 0;
  double keptPerName = 0;
  for (auto _ : state) {
    const std::int64_t heapBefore = heapInUse();
    {
      dolvan::NameRegistry names;
      Clock::time_point runStart = Clock::now();
      for (std::uint64_t k = 0; k < count; ++k) {
        benchmark::DoNotOptimize(draw(names, k).data());
        if ((k & 255) == 255) {
          const Clock::time_point now = Clock::now();
          worstUs =
              std::max(worstUs, std::chrono::duration<double, std::micro>(now - runStart).count());
          runStart = now;
        }
      }
      state.PauseTiming();
      keptPerName = static_cast<double>(heapInUse() - heapBefore) / static_cast<double>(count);
    }  // the registry is freed with the timer paused
    state.ResumeTiming();
  }
  state.counters["kept_bytes/name"] = keptPerName;
  state.counters["worst_256_us"] = worstUs;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

// claimName of "<context>_<graph>_tensor_<k>"-shaped names (28 to 32 characters, longer than
// the small-string buffer), passed as temporaries as the recorders pass them.
void BM_NameRegistry_Claim(benchmark::State& state) {
  fillRegistries(state, [](dolvan::NameRegistry& names, std::uint64_t k) {
    std::string candidate = "context_0_bench_net_tensor_";
    dolvan::appendDecimal(candidate, static_cast<std::uint32_t>(k));
    return names.claimName(std::move(candidate));
  });
}
BENCHMARK(BM_NameRegistry_Claim)->Arg(1 << 16)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// uniqueName of one base: "context_0_bench_net_conv_<k>".
void BM_NameRegistry_UniqueName(benchmark::State& state) {
  const std::string base = "context_0_bench_net_conv";
  fillRegistries(state, [&base](dolvan::NameRegistry& names, std::uint64_t) {
    return names.uniqueName(base);
  });
}
BENCHMARK(BM_NameRegistry_UniqueName)->Arg(1 << 16)->Unit(benchmark::kMillisecond);

}  // namespace
