// RecordingTest: the base of the recorder tests' fixtures. A scratch directory with the library's
// messages captured; openOutput() opens both output files and remembers what the source file holds
// then (the header), so that blocks() and data() are what the recording appended since.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "tests/core/core_test_support.h"
#include "tests/support/test_support.h"

namespace dolvan_test {

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { captureLogs(); }

  void openOutput() {
    ASSERT_EQ(dolvan::DolvanRecorder::getInstance().ensureOutputOpen(), 0u);
    header_ = readFile("dolvan_output.c");
  }
  std::string blocks() const { return readFile("dolvan_output.c").substr(header_.size()); }
  std::string data() const { return readFile("params.bin"); }
  std::vector<std::string> logs() { return takeLogTexts(); }

  ScratchDir scratch_;
  std::string header_;
};

}  // namespace dolvan_test
