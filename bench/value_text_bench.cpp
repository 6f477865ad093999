// Value text: the pieces every block is composed of. These are pure functions of emit/ (no file,
// no lock), so they are called directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "emit/value_text.h"

namespace {

// A mix of the floats a network's scalars and quantization scales hold: short and long
// mantissas, exponent notation, signed zero and the special values.
std::vector<float> sampleFloats() {
  std::vector<float> values = {1.0f,
                               0.1f,
                               6.0f,
                               -0.0f,
                               1e9f,
                               3.14159265f,
                               0.007f,
                               -123.456f,
                               1e-7f,
                               65504.f,
                               0.00390625f,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity()};
  std::uint32_t seed = 12345;
  while (values.size() < 1024) {
    seed = seed * 1664525u + 1013904223u;
    values.push_back(static_cast<float>(static_cast<std::int32_t>(seed)) / 65536.0f);
  }
  return values;
}

void BM_FloatToString(benchmark::State& state) {
  const std::vector<float> values = sampleFloats();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = dolvan::floatToString(values[i++ & 1023]);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FloatToString);

void BM_AppendFloat(benchmark::State& state) {
  const std::vector<float> values = sampleFloats();
  std::string out;
  out.reserve(8192);
  std::size_t i = 0;
  for (auto _ : state) {
    if (out.size() > 8000) out.clear();  // keeps the capacity: appends never reallocate
    dolvan::appendFloat(out, values[i++ & 1023]);
    out += ", ";
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendFloat);

// A client string of `length` bytes; with `escapes`, every eighth byte is one that must be
// escaped (a quote, a backslash, a newline, a control byte), else none is.
std::string clientText(std::size_t length, bool escapes) {
  static const char kPlain[] = "conv2d_block/relu-1 layer.weight ";
  static const char kEscaped[] = {'"', '\\', '\n', '\x01', '?', '\t', '\x7f', '\r'};
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    if (escapes && i % 8 == 7) {
      text += kEscaped[(i / 8) % sizeof kEscaped];
    } else {
      text += kPlain[i % (sizeof kPlain - 1)];
    }
  }
  return text;
}

void escapedString(benchmark::State& state, bool escapes) {
  const std::string text = clientText(static_cast<std::size_t>(state.range(0)), escapes);
  std::string out;
  out.reserve(text.size() * 4 + 16);
  for (auto _ : state) {
    out.clear();
    dolvan::appendEscapedString(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["out_bytes"] = static_cast<double>(out.size());
}

// Nothing to escape: the copy fast path.
void BM_AppendEscapedString_Plain(benchmark::State& state) {
  escapedString(state, false);
}
BENCHMARK(BM_AppendEscapedString_Plain)->Arg(16)->Arg(256)->Arg(4096);

// One byte in eight to escape.
void BM_AppendEscapedString_Escapes(benchmark::State& state) {
  escapedString(state, true);
}
BENCHMARK(BM_AppendEscapedString_Escapes)->Arg(16)->Arg(256)->Arg(4096);

void BM_ToIdentifier(benchmark::State& state) {
  const std::vector<std::string> names = {
      "conv2d/relu-1", "3x3 conv", "model.layers.11.self_attn.q_proj/MatMul:0", "input_image"};
  std::size_t i = 0;
  for (auto _ : state) {
    std::string id = dolvan::toIdentifier(names[i++ & 3]);
    benchmark::DoNotOptimize(id.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToIdentifier);

}  // namespace
