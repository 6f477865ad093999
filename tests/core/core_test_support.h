// Helpers of the recorder-core tests: capturing log messages, building configuration arrays,
// forking a child whose exit runs the library's exit-time work, and size limits on files.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "log/log_api.h"
#include "tests/log/recording_callback.h"

namespace dolvan_test {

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
class DolvanConfigList {
 public:
  DolvanConfigList& directory(const char* path) {
    return add([&](VylDolvan_Config_t& c) {
      c.option = VYL_DOLVAN_CONFIG_OPTION_OUTPUT_DIRECTORY;
      c.outputDirectory = path;
    });
  }
  DolvanConfigList& timestamp(std::uint8_t on) {
    return add([&](VylDolvan_Config_t& c) {
      c.option = VYL_DOLVAN_CONFIG_OPTION_APPEND_TIMESTAMP;
      c.appendTimestamp = on;
    });
  }
  DolvanConfigList& backendId(std::uint32_t id) {
    return add([&](VylDolvan_Config_t& c) {
      c.option = VYL_DOLVAN_CONFIG_OPTION_BACKEND_ID;
      c.backendId = id;
    });
  }
  DolvanConfigList& files(const char* model, const char* data) {
    return add([&](VylDolvan_Config_t& c) {
      c.option = VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG;
      c.fileConfig.modelFileName = model;
      c.fileConfig.dataFileName = data;
    });
  }
  DolvanConfigList& header(std::uint8_t on) {
    return add([&](VylDolvan_Config_t& c) {
      c.option = VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER;
      c.writeOutputHeader = on;
    });
  }
  DolvanConfigList& footer(std::uint8_t on) {
    return add([&](VylDolvan_Config_t& c) {
      c.option = VYL_DOLVAN_CONFIG_WRITE_OUTPUT_FOOTER;
      c.writeOutputFooter = on;
    });
  }
  DolvanConfigList& option(std::uint32_t number) {
    return add([&](VylDolvan_Config_t& c) { c.option = number; });
  }

  const VylDolvan_Config_t** get() {
    pointers_.clear();
    for (VylDolvan_Config_t& entry : entries_) pointers_.push_back(&entry);
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  DolvanConfigList& add(const std::function<void(VylDolvan_Config_t&)>& fill) {
    VylDolvan_Config_t entry{};
    fill(entry);
    entries_.push_back(entry);
    return *this;
  }
  std::vector<VylDolvan_Config_t> entries_;
  std::vector<const VylDolvan_Config_t*> pointers_;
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

// Limits the size of every file this process writes (a write beyond it falls short instead of
// raising SIGXFSZ); the old limit comes back at the end of the scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
};

}  // namespace dolvan_test
