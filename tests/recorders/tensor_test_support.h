// Helpers of the tensor tests: tensors built with their arrays kept alive, the expected text of
// a block, and a fixture that opens the output in a scratch directory and reads back what the
// recording appended to both files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/block_text.h"
#include "tests/recorders/recording_test.h"
#include "tests/support/test_support.h"

namespace dolvan_test {

// A tensor and the arrays it points to. Defaults: version 1, id 0, name "in", type 0, format 0,
// float data type, the undefined quantization encoding, no dimensions, no data.
class TestTensor {
 public:
  explicit TestTensor(std::uint32_t version = 1) {
    tensor_.version = version;
    Vyl_TensorV1_t& v = tensor_.v1;
    v.name = "in";
    v.dataType = VYL_DATATYPE_FLOAT_32;
    v.quantizeParams.encodingDefinition = 0x7FFFFFFF;
    v.quantizeParams.quantizationEncoding = 0x7FFFFFFF;
  }
  // The record points into the arrays: a copy would point into the original's, a move keeps them.
  TestTensor(const TestTensor&) = delete;
  TestTensor& operator=(const TestTensor&) = delete;
  TestTensor(TestTensor&&) = default;
  TestTensor& operator=(TestTensor&&) = default;
  // The common fields live at the same place in both version structs.
  Vyl_TensorV1_t& v1() { return tensor_.v1; }
  Vyl_TensorV2_t& v2() { return tensor_.v2; }

  TestTensor& id(std::uint32_t value) { return v1().id = value, *this; }
  TestTensor& name(const char* text) { return v1().name = text, *this; }
  TestTensor& dataType(std::uint32_t code) { return v1().dataType = code, *this; }
  TestTensor& memType(std::int32_t type) { return v1().memType = type, *this; }
  TestTensor& dims(std::initializer_list<std::uint32_t> values) {
    dims_.assign(values);
    dims_.reserve(dims_.size() + 1);  // a non-null pointer also for rank 0
    v1().rank = static_cast<std::uint32_t>(dims_.size());
    v1().dimensions = dims_.data();
    return *this;
  }
  // Data of `size` bytes 1, 2, 3 ... (kept by the tensor).
  TestTensor& data(std::uint32_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return rawData(bytes);
  }
  TestTensor& rawData(const std::vector<std::uint8_t>& bytes) {
    data_ = bytes;
    data_.reserve(data_.size() + 1);  // a non-null pointer also for empty data
    v1().clientBuf.data = data_.data();
    v1().clientBuf.dataSize = static_cast<std::uint32_t>(bytes.size());
    return *this;
  }
  TestTensor& quantize(const Vyl_QuantizeParams_t& params) {
    return v1().quantizeParams = params, *this;
  }
  TestTensor& dynamicDims(std::initializer_list<std::uint8_t> flags) {
    flags_.assign(flags);
    v2().isDynamicDimensions = flags_.data();
    return *this;
  }

  Vyl_Tensor_t& get() { return tensor_; }
  const Vyl_Tensor_t& get() const { return tensor_; }
  const std::vector<std::uint8_t>& bytes() const { return data_; }

 private:
  Vyl_Tensor_t tensor_{};
  std::vector<std::uint32_t> dims_;
  std::vector<std::uint8_t> data_;
  std::vector<std::uint8_t> flags_;
};

// The bytes that a list of data runs will append (the padding of a null run as zero bytes).
inline std::string runBytes(const std::vector<dolvan::DataRun>& runs) {
  std::string bytes;
  for (const dolvan::DataRun& run : runs) {
    const std::size_t size = static_cast<std::size_t>(run.elementSize * run.count);
    if (run.data == nullptr) {
      bytes.append(size, '\0');
    } else {
      bytes.append(static_cast<const char*>(run.data), size);
    }
  }
  return bytes;
}

// The fixture of the tensor tests.
using TensorRecordingTest = RecordingTest;

}  // namespace dolvan_test
