// The fixture of the output writer tests: each test runs in a fresh scratch directory with the
// library's log going to the recording callback, and nothing received when the test begins.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/logger.h"
#include "tests/log/recording_callback.h"
#include "tests/support/test_support.h"

namespace dolvan_test {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vyl::log::initLogging(&dolvan_test::recordingCallback, VYL_LOG_LEVEL_DEBUG));
    dolvan_test::takeReceived();
  }

  // The texts logged since the last call.
  std::vector<std::string> logged() { return takeTexts(false); }

  // The texts logged since the last call, each of which must have been an error (level 1).
  std::vector<std::string> loggedErrors() { return takeTexts(true); }

  dolvan_test::ScratchDir scratch_;

 private:
  static std::vector<std::string> takeTexts(bool errorsOnly) {
    std::vector<std::string> texts;
    for (const dolvan_test::ReceivedMessage& m : dolvan_test::takeReceived()) {
      if (errorsOnly) {
        EXPECT_EQ(m.level, 1) << m.text;
      }
      texts.push_back(m.text);
    }
    return texts;
  }
};

}  // namespace dolvan_test
