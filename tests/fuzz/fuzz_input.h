// What the fuzz target decodes its input with: the fuzzer's bytes as a stream of choices and
// values (FuzzedDataProvider; an exhausted input yields zeros, so every decoding ends), and the
// arena that keeps every record, array and string built for the calls of one input alive until the
// input is done (the library reads them only during the call, but nested calls from the log
// callback may still use an outer call's records).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace dolvan_fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : provider_(data, size) {}

  // A choice among `count` alternatives: 0 to count - 1.
  unsigned pick(unsigned count) { return provider_.ConsumeIntegralInRange<unsigned>(0, count - 1); }
  // True in about `percent` cases of 100.
  bool chance(unsigned percent) { return pick(100) < percent; }
  std::uint8_t u8() { return provider_.ConsumeIntegral<std::uint8_t>(); }
  std::uint32_t u32() { return provider_.ConsumeIntegral<std::uint32_t>(); }
  std::int32_t i32() { return provider_.ConsumeIntegral<std::int32_t>(); }
  std::uint64_t u64() { return provider_.ConsumeIntegral<std::uint64_t>(); }
  std::uint32_t upTo(std::uint32_t max) {
    return provider_.ConsumeIntegralInRange<std::uint32_t>(0, max);
  }
  // A float of any bit pattern, NaNs and infinities included.
  float f32() {
    const std::uint32_t bits = u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double f64() {
    const std::uint64_t bits = u64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // Up to `max` bytes of the input as a string (may hold any byte, NUL included).
  std::string text(std::size_t max) { return provider_.ConsumeRandomLengthString(max); }
  // Fills `size` bytes at `out` from the input, zeros where it runs out.
  void fill(void* out, std::size_t size) {
    std::memset(out, 0, size);
    const std::vector<std::uint8_t> bytes = provider_.ConsumeBytes<std::uint8_t>(size);
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  }
  bool exhausted() { return provider_.remaining_bytes() == 0; }

 private:
  FuzzedDataProvider provider_;
};

// Owns what the records of one input point to.
class Arena {
 public:
  // `count` value-initialised elements (at least one is allocated, so the pointer is never NULL).
  template <typename T>
  T* array(std::size_t count) {
    auto block = std::shared_ptr<T>(new T[count == 0 ? 1 : count](), std::default_delete<T[]>());
    T* data = block.get();
    blocks_.push_back(std::move(block));
    return data;
  }
  template <typename T>
  T* one(const T& value) {
    T* data = array<T>(1);
    *data = value;
    return data;
  }
  // A NUL-terminated copy of `text`.
  const char* keep(std::string text) {
    strings_.push_back(std::move(text));
    return strings_.back().c_str();
  }
  void clear() {
    blocks_.clear();
    strings_.clear();
  }

 private:
  std::vector<std::shared_ptr<void>> blocks_;
  std::deque<std::string> strings_;
};

}  // namespace dolvan_fuzz
