// The process-wide logger behind the log API, and the one idiom through which every part of the
// library writes a diagnostic message: DOLVAN_LOG_ERROR / DOLVAN_LOG_WARN.
//
// Until a host calls logCreate there is no logger and every message is dropped.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>

#include "VylInterface.h"
#include "core/handle_registry.h"

namespace vyl {
namespace log {

// Format text (printf-style), level, nanoseconds since the logger's creation, arguments.
using LogCallback = void (*)(const char* format, VylLog_Level_t level, std::uint64_t timestamp,
                             va_list args);

// A plain record: no base class, no virtual operations.
struct Logger {
  // `status` may be NULL; when given it receives 11003 for a level outside 1..5, else 0. A NULL
  // callback is replaced by stdoutLogSink (and the default time base set to this start time).
  Logger(LogCallback callback, std::int32_t level, std::uint64_t* status);

  // Passes the message to the callback with the time elapsed since startTime. `file` and `line`
  // are accepted and not used.
  void log(std::int32_t level, const char* file, std::uint32_t line, const char* format,
           va_list args);
  // With the environment override off: a level in 1..5 becomes maxLevel (true); others are refused.
  bool setMaxLevel(std::int32_t level);

  LogCallback callback;
  std::int32_t maxLevel;
  std::uint64_t startTime;
};

// The logger registry and the handle of the current logger (0 until the first logCreate; it keeps
// its value after the logger is removed, so later lookups come back empty).
dolvan::HandleRegistry<Logger>& loggerRegistry();
extern dolvan::Handle loggerHandle;

dolvan::Handle createLogger(LogCallback callback, std::int32_t level, std::uint64_t* status,
                            bool envOverride, std::int32_t maxEnvLevel);
std::shared_ptr<Logger> getLogger(dolvan::Handle handle);

// Passes the message on only when the logger's callback is set and level <= maxLevel.
void logMessage(Logger* logger, std::int32_t level, const char* file, std::uint32_t line,
                const char* format, ...) __attribute__((format(printf, 5, 6)));

std::uint64_t nowNs();
std::uint64_t elapsedNs(std::uint64_t start);
void setDefaultStartTime(std::uint64_t time);

// Writes "%8.1fms [%-7s] " and the message into buffer (no newline). A time stamp of 0 is replaced
// by the time since the default start time.
void formatLogLine(char* buffer, std::uint32_t size, const char* format, std::int32_t level,
                   std::uint64_t timestamp, va_list args);
// The default sink: one formatted line (cut to 1023 characters) to standard output with puts.
void stdoutLogSink(const char* format, VylLog_Level_t level, std::uint64_t timestamp, va_list args);

// Backing of the log API.
bool initLogging(LogCallback callback, std::int32_t level);
void shutdownLogging();
bool setLogLevel(std::int32_t level);
bool isLoggingInitialized();

}  // namespace log
}  // namespace vyl

// The message idiom: look the current logger up, test its level before anything is formatted, and
// hold the reference while the message is written.
#define DOLVAN_LOG(level, ...)                                                       \
  do {                                                                               \
    const auto dolvanLogger_ = ::vyl::log::getLogger(::vyl::log::loggerHandle);      \
    if (dolvanLogger_ && dolvanLogger_->maxLevel >= (level)) {                       \
      ::vyl::log::logMessage(dolvanLogger_.get(), (level), "", 0, __VA_ARGS__);      \
    }                                                                                \
  } while (0)
#define DOLVAN_LOG_ERROR(...) DOLVAN_LOG(1, __VA_ARGS__)
#define DOLVAN_LOG_WARN(...) DOLVAN_LOG(2, __VA_ARGS__)
