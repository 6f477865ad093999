// A block holds its data as references to the caller's memory: committing a large tensor's bytes
// makes no copy of them. This executable replaces the global operator new to see the largest
// allocation made while a block is built and committed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "recorders/recorder_pattern.h"
#include "tests/support/test_support.h"

namespace {
std::atomic<std::size_t> largestAllocation{0};
}  // namespace

// The replacement pair allocates with malloc and frees with free, which GCC cannot tell apart from
// a mismatch when it sees both.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  std::size_t seen = largestAllocation.load();
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

TEST(BlockMemory, CommittingALargeTensorCopiesNoneOfItsBytes) {
  dolvan_test::ScratchDir dir;
  dolvan::DolvanRecorder& recorder = dolvan::DolvanRecorder::getInstance();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  constexpr std::size_t kBytes = 32u << 20;
  void* tensor = std::calloc(kBytes + 3, 1);  // not through operator new
  ASSERT_NE(tensor, nullptr);
  static_cast<char*>(tensor)[kBytes + 2] = 'z';

  largestAllocation = 0;
  Vyl_ErrorHandle_t result = 0;
  {
    dolvan::RecordingBlock block;
    block.writer().writeStaticArrayRead("float", "t_data", 4, (kBytes + 3) / 4 + 1, "fp");
    EXPECT_EQ(block.addPaddedData(tensor, kBytes + 3, 4), (kBytes + 3) / 4 + 1);
    dolvan::writeInterfaceCall(block.writer(), "tensorCreateContextTensor", {"context_0", "&t"});
    result = dolvan::commitBlock(block, dolvan::RecordedCall::tensorCreate);
  }
  EXPECT_EQ(result, 0u);
  EXPECT_LT(largestAllocation.load(), std::size_t{1} << 20);
  const std::string data = dolvan_test::readFile("params.bin");
  ASSERT_EQ(data.size(), kBytes + 4);  // the last element padded with one zero byte
  EXPECT_EQ(data[kBytes + 2], 'z');
  EXPECT_EQ(data[kBytes + 3], '\0');
  std::free(tensor);
}

}  // namespace
