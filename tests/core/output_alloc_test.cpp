// The first recorded call opens the output files. When any allocation on its way fails (the
// recorder's construction, composing the header, the block), the call answers an error and leaves
// nothing open, so that the host's retry opens the files afresh and records. The n-th
// allocation after arming is made to throw (tests/support/allocation_hooks.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/core/core_test_support.h"
#include "tests/support/allocation_hooks.h"
#include "tests/support/test_support.h"

namespace {

// What one child did with the first call.
enum Outcome {
  kRecordedWithoutFailure = 10,  // the armed allocation was never reached: the sweep is done
  kFailedThenRetried = 11,       // the call ran out of memory, the retry answered 0
  kRetryFailed = 12,             // the call ran out of memory and the retry was refused too
  kAbsorbed = 13,                // an allocation failed and was done without (a stream buffer)
  kNoChild = -1,
};

// In a child working in `dir`: arms the failure of the `n`-th allocation, makes the session's
// first call (backendCreate), disarms, and retries when it failed. The child leaves through exit(),
// so the footer is written as in a real host.
int firstCallWithFailureAt(const std::string& dir, long n) {
  return dolvan_test::runInChildAndExit([&]() -> int {
    if (chdir(dir.c_str()) != 0) return 1;
    Vyl_BackendHandle_t backend = nullptr;
    dolvan_test::failAllocationAfter(n);
    const Vyl_ErrorHandle_t first = dolvan_test::table().backendCreate(nullptr, nullptr, &backend);
    const bool failed = dolvan_test::allocationFailed();
    dolvan_test::failAllocationAfter(0);
    if (!failed) return kRecordedWithoutFailure;
    if (first == 0) return kAbsorbed;
    const Vyl_ErrorHandle_t retry = dolvan_test::table().backendCreate(nullptr, nullptr, &backend);
    return retry == 0 ? kFailedThenRetried : kRetryFailed;
  });
}

TEST(OutputOpenUnderAllocationFailure, EveryFailedAllocationOfTheFirstCallLeavesARetryThatRecords) {
  dolvan_test::ScratchDir scratch;
  const std::string cleanDir = scratch.file("clean");
  ASSERT_EQ(mkdir(cleanDir.c_str(), 0755), 0);
  ASSERT_EQ(firstCallWithFailureAt(cleanDir, 0), kRecordedWithoutFailure);
  const std::string clean = dolvan_test::readFile(cleanDir + "/dolvan_output.c");
  // The frame's header is the program's first 81 lines.
  std::size_t headerEnd = 0;
  for (int line = 0; line < 81 && headerEnd != std::string::npos; ++line) {
    headerEnd = clean.find('\n', headerEnd);
    if (headerEnd != std::string::npos) ++headerEnd;
  }
  ASSERT_NE(headerEnd, std::string::npos);
  const std::string header = clean.substr(0, headerEnd);
  ASSERT_NE(header.find("int main("), std::string::npos);

  long n = 1;
  for (; n < 10000; ++n) {
    const std::string dir = scratch.file("fail_" + std::to_string(n));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const int outcome = firstCallWithFailureAt(dir, n);
    if (outcome == kRecordedWithoutFailure) break;
    const std::string program = dolvan_test::readFile(dir + "/dolvan_output.c");
    if (outcome == kAbsorbed) {
      EXPECT_EQ(program, clean) << "allocation " << n;
      continue;
    }
    ASSERT_EQ(outcome, kFailedThenRetried) << "allocation " << n;
    // One header, written by the retry, then the retry's block.
    EXPECT_EQ(program.compare(0, header.size(), header), 0) << "allocation " << n;
    EXPECT_EQ(program.find("int main(", header.size()), std::string::npos) << "allocation " << n;
    EXPECT_NE(program.find("interface.backendCreate(", header.size()), std::string::npos)
        << "allocation " << n;
  }
  EXPECT_GT(n, 1) << "the first call allocates";
  EXPECT_LT(n, 10000) << "the sweep ends";
}

}  // namespace
