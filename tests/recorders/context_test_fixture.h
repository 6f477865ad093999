// Helpers of the context family's tests: context configuration lists that keep their records
// alive, the expected text of a block, and a fixture that opens the output in a scratch
// directory and reads back what the recording appended to both files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "emit/program_frame.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/block_text.h"
#include "tests/recorders/recording_test.h"
#include "tests/support/config_array.h"
#include "tests/support/test_support.h"

namespace dolvan_test {

// A NULL-terminated array of context configurations.
class ContextConfigs : public ConfigArray<VylContext_Config_t> {
 public:
  ContextConfigs& custom(void* pointer) {
    add(VYL_CONTEXT_CONFIG_OPTION_CUSTOM).customConfig = pointer;
    return *this;
  }
  ContextConfigs& priority(Vyl_Priority_t value) {
    add(VYL_CONTEXT_CONFIG_OPTION_PRIORITY).priority = value;
    return *this;
  }
  ContextConfigs& errorReporting(Vyl_ErrorReportingLevel_t level, std::uint32_t value) {
    VylContext_Config_t& c = add(VYL_CONTEXT_CONFIG_OPTION_ERROR_REPORTING);
    c.errorConfig.reportingLevel = level;
    c.errorConfig.value = value;
    return *this;
  }
  ContextConfigs& oemString(const char* text) {
    add(VYL_CONTEXT_CONFIG_OPTION_OEM_STRING).oemString = text;
    return *this;
  }
  ContextConfigs& queueDepth(std::uint32_t type, std::uint32_t depth) {
    VylContext_Config_t& c = add(VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH);
    c.asyncExeQueueDepth.type = type;
    c.asyncExeQueueDepth.depth = depth;
    return *this;
  }
  ContextConfigs& enableGraphs(const char* const* names) {
    add(VYL_CONTEXT_CONFIG_ENABLE_GRAPHS).enableGraphs = names;
    return *this;
  }
  ContextConfigs& memoryLimitHint(std::uint64_t hint) {
    add(VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT).memoryLimitHint = hint;
    return *this;
  }
  ContextConfigs& persistentBinary(std::uint8_t value) {
    add(VYL_CONTEXT_CONFIG_PERSISTENT_BINARY).isPersistentBinary = value;
    return *this;
  }
  ContextConfigs& option(std::uint32_t number) {
    add(number);
    return *this;
  }
};

// RecordingTest whose openOutput() also checks that the source file begins with the plain header.
class ContextRecordingTest : public RecordingTest {
 protected:
  void openOutput() {
    ASSERT_NO_FATAL_FAILURE(RecordingTest::openOutput());
    ASSERT_EQ(header_, dolvan::programHeader({}, "params.bin"));
  }
  bool logged(const std::string& text) { return containsText(takeLogTexts(), text); }

  // A backend handle that the recorder knows as `backend_<n>`.
  dolvan::Handle registerBackend() {
    dolvan::DolvanRecorder& recorder = dolvan::DolvanRecorder::getInstance();
    return recorder.addBackend(recorder.uniqueName("backend"));
  }
};

}  // namespace dolvan_test
