// Puts the process-wide logging state back to "no logger" around every test, so the cases also
// hold when the whole executable runs in one process.
#pragma once

#include <gtest/gtest.h>

#include "log/env_logging.h"
#include "log/log_api.h"
#include "log/log_state.h"
#include "log/logger.h"
#include "tests/log/recording_callback.h"

namespace dolvan_test {

inline void resetLogging() {
  while (dolvan::logFree(nullptr) == 0) {
  }
  vyl::log::setEnvOverride(false, 5);
  vyl::log::closeLogFile();
  takeReceived();
}

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override { resetLogging(); }
  void TearDown() override { resetLogging(); }
};

}  // namespace dolvan_test
