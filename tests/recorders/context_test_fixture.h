// Helpers of the context family's tests: context configuration lists that keep their records
// alive, the expected text of a block, and a fixture that opens the output in a scratch
// directory and reads back what the recording appended to both files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "emit/program_frame.h"
#include "tests/core/core_test_support.h"
#include "tests/support/test_support.h"

namespace dolvan_test {

// A NULL-terminated array of context configurations.
class ContextConfigs {
 public:
  ContextConfigs& custom(void* pointer) {
    return add(VYL_CONTEXT_CONFIG_OPTION_CUSTOM,
               [&](VylContext_Config_t& c) { c.customConfig = pointer; });
  }
  ContextConfigs& priority(Vyl_Priority_t value) {
    return add(VYL_CONTEXT_CONFIG_OPTION_PRIORITY,
               [&](VylContext_Config_t& c) { c.priority = value; });
  }
  ContextConfigs& errorReporting(Vyl_ErrorReportingLevel_t level, std::uint32_t value) {
    return add(VYL_CONTEXT_CONFIG_OPTION_ERROR_REPORTING, [&](VylContext_Config_t& c) {
      c.errorConfig.reportingLevel = level;
      c.errorConfig.value = value;
    });
  }
  ContextConfigs& oemString(const char* text) {
    return add(VYL_CONTEXT_CONFIG_OPTION_OEM_STRING,
               [&](VylContext_Config_t& c) { c.oemString = text; });
  }
  ContextConfigs& queueDepth(std::uint32_t type, std::uint32_t depth) {
    return add(VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH, [&](VylContext_Config_t& c) {
      c.asyncExeQueueDepth.type = type;
      c.asyncExeQueueDepth.depth = depth;
    });
  }
  ContextConfigs& enableGraphs(const char* const* names) {
    return add(VYL_CONTEXT_CONFIG_ENABLE_GRAPHS,
               [&](VylContext_Config_t& c) { c.enableGraphs = names; });
  }
  ContextConfigs& memoryLimitHint(std::uint64_t hint) {
    return add(VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT,
               [&](VylContext_Config_t& c) { c.memoryLimitHint = hint; });
  }
  ContextConfigs& persistentBinary(std::uint8_t value) {
    return add(VYL_CONTEXT_CONFIG_PERSISTENT_BINARY,
               [&](VylContext_Config_t& c) { c.isPersistentBinary = value; });
  }
  ContextConfigs& option(std::uint32_t number) {
    return add(number, [](VylContext_Config_t&) {});
  }

  // The array as the API takes it; valid until the list changes.
  const VylContext_Config_t** get() {
    pointers_.clear();
    for (VylContext_Config_t& entry : entries_) pointers_.push_back(&entry);
    pointers_.push_back(nullptr);
    return pointers_.data();
  }
  const VylContext_Config_t& operator[](std::size_t i) const { return entries_[i]; }

 private:
  ContextConfigs& add(std::uint32_t option, const std::function<void(VylContext_Config_t&)>& fill) {
    VylContext_Config_t entry{};
    entry.option = option;
    fill(entry);
    entries_.push_back(entry);
    return *this;
  }
  std::vector<VylContext_Config_t> entries_;
  std::vector<const VylContext_Config_t*> pointers_;
};

// The text of one block: each line indented by three spaces, "" as an empty line, then the
// block's closing empty line.
inline std::string blockOf(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line.empty() ? "\n" : "   " + line + "\n";
  return text + "\n";
}

// A scratch directory with the library's messages captured and, after openOutput(), both output
// files open; blocks() and data() are what the recording appended since.
class ContextRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { captureLogs(); }

  void openOutput() {
    ASSERT_EQ(dolvan::DolvanRecorder::getInstance().ensureOutputOpen(), 0u);
    header_ = readFile("dolvan_output.c");
    ASSERT_EQ(header_, dolvan::programHeader({}, "params.bin"));
  }
  std::string blocks() const { return readFile("dolvan_output.c").substr(header_.size()); }
  std::string data() const { return readFile("params.bin"); }
  std::vector<std::string> logs() { return takeLogTexts(); }
  bool logged(const std::string& text) { return containsText(takeLogTexts(), text); }

  // A backend handle that the recorder knows as `backend_<n>`.
  dolvan::Handle registerBackend() {
    dolvan::DolvanRecorder& recorder = dolvan::DolvanRecorder::getInstance();
    return recorder.addBackend(recorder.uniqueName("backend"));
  }

  ScratchDir scratch_;
  std::string header_;
};

}  // namespace dolvan_test
