// Helpers of the recorder-core tests: capturing log messages, building configuration arrays,
// calling through the interface table, and forking a child whose exit runs the library's exit-time
// work. FileSizeLimit (tests/support/file_size_limit.h) comes with them.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "core/entries/interface_table.h"
#include "core/records.h"
#include "log/log_api.h"
#include "tests/log/recording_callback.h"
#include "tests/support/config_array.h"
#include "tests/support/file_size_limit.h"

namespace dolvan_test {

// The library's interface table, through which the tests call as a host does.
inline const VYL_INTERFACE_VER_TYPE& table() {
  return dolvan::dolvanInterfaceTable();
}

// The API handle of a handle value.
template <typename ApiHandle>
ApiHandle apiHandle(dolvan::Handle handle) {
  return dolvan::toApiHandle<ApiHandle>(handle);
}

// Sends every message of the library (all levels) to recordingCallback.
inline void captureLogs() {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(dolvan::logCreate(recordingCallback, VYL_LOG_LEVEL_DEBUG, &handle), 0u);
}

// The texts of the messages received so far (and forgets them).
inline std::vector<std::string> takeLogTexts() {
  std::vector<std::string> texts;
  for (const ReceivedMessage& m : takeReceived()) texts.push_back(m.text);
  return texts;
}

inline bool containsText(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts) {
    if (t == text) return true;
  }
  return false;
}

// A NULL-terminated array of configuration entries that keeps its entries alive.
class DolvanConfigList : public ConfigArray<VylDolvan_Config_t> {
 public:
  DolvanConfigList& directory(const char* path) {
    add(VYL_DOLVAN_CONFIG_OPTION_OUTPUT_DIRECTORY).outputDirectory = path;
    return *this;
  }
  DolvanConfigList& timestamp(std::uint8_t on) {
    add(VYL_DOLVAN_CONFIG_OPTION_APPEND_TIMESTAMP).appendTimestamp = on;
    return *this;
  }
  DolvanConfigList& backendId(std::uint32_t id) {
    add(VYL_DOLVAN_CONFIG_OPTION_BACKEND_ID).backendId = id;
    return *this;
  }
  DolvanConfigList& files(const char* model, const char* data) {
    VylDolvan_Config_t& c = add(VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG);
    c.fileConfig.modelFileName = model;
    c.fileConfig.dataFileName = data;
    return *this;
  }
  DolvanConfigList& header(std::uint8_t on) {
    add(VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER).writeOutputHeader = on;
    return *this;
  }
  DolvanConfigList& footer(std::uint8_t on) {
    add(VYL_DOLVAN_CONFIG_WRITE_OUTPUT_FOOTER).writeOutputFooter = on;
    return *this;
  }
  DolvanConfigList& option(std::uint32_t number) {
    add(number);
    return *this;
  }
};

// Runs `body` in a forked child that then leaves through exit(), so the library's exit-time work
// (closing the files, the footer) runs as in a real host. Returns the child's exit status, or -1
// when it did not exit normally.
inline int runInChildAndExit(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) std::exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace dolvan_test
