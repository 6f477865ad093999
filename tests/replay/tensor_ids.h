// The ids that the test backend hands out for created tensors: the n-th tensor that a replayed
// program creates (n from 1, context and graph tensors alike) receives kTestTensorIdBase + n in its
// id field, after its call was traced. They differ from the recording library's ids on purpose, so
// a replay shows whether later calls pass the backend's ids (<tensor var>.v1.id) or stale numbers.
#pragma once

#include <cstdint>

namespace dolvan_replay {

constexpr std::uint32_t kTestTensorIdBase = 1000;

inline std::uint32_t testTensorId(std::uint32_t n) {
  return kTestTensorIdBase + n;
}

}  // namespace dolvan_replay
