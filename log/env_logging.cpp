/*
 * Turns two environment variables into a log level and a log file for a logger. openEnvLogFileSink
 * looks up the path, opens it through openLogFile and hands back fileLogSink, which then formats
 * each message and appends it to that file. The sink finds the file through one process-wide
 * descriptor, so opening another file redirects every logger that uses the sink.
 */
#include "log/env_logging.h"

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "log/descriptor_utils.h"
#include "log/log_state.h"
#include "log/path_utils.h"
#include "log/string_utils.h"

namespace vyl {
namespace log {

namespace {

std::int32_t logFileDescriptor = -1;

// Made on first use, destroyed at exit. Held around every use of logFileDescriptor by this unit,
// so a message is never written to a descriptor that is being closed or replaced.
std::mutex& logFileMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::int32_t& logFileDescriptorRef() {
  return logFileDescriptor;
}

EnvValue getEnvValue(const char* prefix, const char* key) {
  char name[512];
  boundedCopy(name, prefix != nullptr ? prefix : "", sizeof name);
  boundedAppend(name, "_", sizeof name);
  boundedAppend(name, key != nullptr ? key : "", sizeof name);
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return {kEnvNoValue, kEnvNoValueText};
  return {0, value};
}

std::int32_t getEnvLogLevel(const char* prefix, const char* key) {
  const EnvValue value = getEnvValue(prefix, key);
  if (value.code != 0) return kUnknownLogLevel;
  const char first = value.text[0];
  // Just the first character counts: "3" gives 3 and "42" gives 4, while "0", "7" and "debug" give
  // kUnknownLogLevel.
  return first >= '1' && first <= '5' ? first - '0' : kUnknownLogLevel;
}

std::string getEnvOutputLocation(const char* prefix, const char* key) {
  const EnvValue value = getEnvValue(prefix, key);
  if (value.code != 0) return std::string();
  if (fileExists(value.text)) return value.text;
  const std::int32_t probe = openDescriptor(value.text, O_RDWR | O_CREAT, 0600);
  if (probe < 0) return std::string();
  closeDescriptor(probe);
  return value.text;
}

std::int32_t openLogFile(const std::string& path) {
  const std::lock_guard<std::mutex> lock(logFileMutex());
  // Owner-only permissions: a log file is no program, and nobody else should write to it.
  const std::int32_t opened = openDescriptor(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  // A failed open still closes the earlier file: with 5 open and opened at -1, 5 is closed and the
  // descriptor becomes -1, so messages stop instead of going to the old file.
  if (logFileDescriptor != -1 && logFileDescriptor != opened) closeDescriptor(logFileDescriptor);
  logFileDescriptor = opened < 0 ? -1 : opened;
  return logFileDescriptor;
}

void closeLogFile() {
  const std::lock_guard<std::mutex> lock(logFileMutex());
  if (logFileDescriptor == -1) return;
  closeDescriptor(logFileDescriptor);
  logFileDescriptor = -1;
}

void fileLogSink(const char* format, VylLog_Level_t level, std::uint64_t timestamp, va_list args) {
  char text[512] = {};
  composeLogLine(text, sizeof text, format, static_cast<std::int32_t>(level), timestamp, args);
  // The line is formatted before the lock is taken, so the mutex covers just the write; the
  // terminating zero is not counted and stays out of the file.
  const std::size_t length = strnlen(text, sizeof text - 1);
  const std::lock_guard<std::mutex> lock(logFileMutex());
  if (logFileDescriptor == -1) return;
  writeToDescriptor(logFileDescriptor, text, length);
}

LogCallback openEnvLogFileSink() {
  try {
    const std::string location = getEnvOutputLocation(kEnvPrefix, kEnvOutputKey);
    if (location.empty()) return nullptr;
    return openLogFile(location) >= 0 ? fileLogSink : nullptr;
  } catch (...) {
    return nullptr;
  }
}

std::int32_t envLogLevelWithin(std::int32_t ceiling) {
  try {
    const std::int32_t level = getEnvLogLevel(kEnvPrefix, kEnvLevelKey);
    // 0 tells the caller to keep its own level: with a ceiling of 3, "2" gives 2 but "4" gives 0
    // rather than being lowered to 3.
    return level > 0 && level <= ceiling ? level : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace log
}  // namespace vyl
