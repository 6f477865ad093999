// A block holds its data as references to the caller's memory: committing a large tensor's bytes
// makes no copy of them. The largest allocation made while a block is built and committed is
// watched through the replaced operator new (tests/support/allocation_hooks.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "recorders/recorder_pattern.h"
#include "tests/support/allocation_hooks.h"
#include "tests/support/test_support.h"

namespace {

TEST(BlockMemory, CommittingALargeTensorCopiesNoneOfItsBytes) {
  dolvan_test::ScratchDir dir;
  dolvan::DolvanRecorder& recorder = dolvan::DolvanRecorder::getInstance();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  constexpr std::size_t kBytes = 32u << 20;
  void* tensor = std::calloc(kBytes + 3, 1);  // not through operator new
  ASSERT_NE(tensor, nullptr);
  static_cast<char*>(tensor)[kBytes + 2] = 'z';

  dolvan_test::resetLargestAllocation();
  Vyl_ErrorHandle_t result = 0;
  {
    dolvan::RecordingBlock block;
    block.writer().writeStaticArrayRead("float", "t_data", 4, (kBytes + 3) / 4 + 1, "fp");
    EXPECT_EQ(block.addPaddedData(tensor, kBytes + 3, 4), (kBytes + 3) / 4 + 1);
    dolvan::writeInterfaceCall(block.writer(), "tensorCreateContextTensor", {"context_0", "&t"});
    result = dolvan::commitBlock(block, dolvan::RecordedCall::tensorCreate);
  }
  EXPECT_EQ(result, 0u);
  EXPECT_LT(dolvan_test::largestAllocation(), std::size_t{1} << 20);
  const std::string data = dolvan_test::readFile("params.bin");
  ASSERT_EQ(data.size(), kBytes + 4);  // the last element padded with one zero byte
  EXPECT_EQ(data[kBytes + 2], 'z');
  EXPECT_EQ(data[kBytes + 3], '\0');
  std::free(tensor);
}

}  // namespace
