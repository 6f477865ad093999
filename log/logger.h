// The process-wide logger behind the log API, and the one idiom through which every part of the
// library writes a diagnostic message: DOLVAN_LOG_ERROR / DOLVAN_LOG_WARN.
//
// Until a host calls logCreate there is no logger and every message is dropped.
//
// Threads: the host may call from several threads. The logger registry guards its map with its own
// mutex; a message holds its shared reference to the logger until it has been written, so a
// logFree or a replacing logCreate on another thread never destroys a logger in use. The plain
// words of the design (loggerHandle, maxLevel, the environment switch, the default time base) are
// atomics here, so concurrent readers and writers are well defined; no lock spans a whole call.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>

#include "VylInterface.h"
#include "log/handle_registry.h"

namespace vyl {
namespace log {

// Format text (printf-style), level, nanoseconds since the logger's creation, arguments. The same
// type as the API's callback, so a host callback is stored as it is.
using LogCallback = VylLog_Callback_t;

// The level that is tagged "UNKNOWN" by the sinks (and reported by getLogLevel without a logger).
constexpr std::int32_t kUnknownLogLevel = 0x7FFFFFFF;
// The log family's result codes used by the logger.
constexpr std::uint64_t kLogLevelOutOfRange = 11003;

// A plain record: no base class, no virtual operations.
struct Logger {
  // `status` may be NULL; when given it receives 11003 for a level outside 1..5, else 0. A NULL
  // callback is replaced by stdoutLogSink (and the default time base set to this start time).
  // With the environment switch on, a log file and a level named by the environment may replace
  // the callback and the level (see log/env_logging.h).
  Logger(LogCallback callback, std::int32_t level, std::uint64_t* status);

  // Passes the message to the callback with the time elapsed since startTime. `file` and `line`
  // are accepted and not used. The level is not tested here (logMessage does that).
  void log(std::int32_t level, const char* file, std::uint32_t line, const char* format,
           va_list args);
  // The same as log, without the file and line arguments.
  void logNoSource(std::int32_t level, const char* format, va_list args);
  // With the environment override off: a level in 1..5 becomes maxLevel (true); others are refused
  // (false, maxLevel unchanged). With it on, a level from the environment in 1..maxEnvLevel is set
  // in place of the argument (true).
  bool setMaxLevel(std::int32_t level);

  LogCallback callback;
  std::atomic<std::int32_t> maxLevel;
  std::uint64_t startTime;
};

// The logger registry and the handle of the current logger (0 until the first logCreate; it keeps
// its value after the logger is removed, so later lookups come back empty).
//
// The registry is built while the library is loaded (before any entry function can run) and
// destroyed at process exit after every static created later, the recorder state included, so the
// recorder's shutdown messages still reach the logger. After it is gone, lookups come back empty.
dolvan::HandleRegistry<Logger>& loggerRegistry();
extern std::atomic<dolvan::Handle> loggerHandle;

// The environment switch and the highest level the environment may select. Every createLogger
// stores them; the library itself always creates loggers with the switch off and the ceiling 5.
extern std::atomic<bool> envOverride;
extern std::atomic<std::int32_t> maxEnvLevel;

// Builds a logger and registers it. Returns its handle, or 0 when `status` (may be NULL) came back
// non-zero or the logger could not be allocated (then nothing is registered and `status` keeps its
// value).
dolvan::Handle createLogger(LogCallback callback, std::int32_t level, std::uint64_t* status,
                            bool envOverride, std::int32_t maxEnvLevel);
// The registered logger, or empty when `handle` is 0 or not registered.
std::shared_ptr<Logger> getLogger(dolvan::Handle handle);

// Passes the message on only when the logger's callback is set and level <= maxLevel.
void logMessage(Logger* logger, std::int32_t level, const char* file, std::uint32_t line,
                const char* format, ...) __attribute__((format(printf, 5, 6)));

// Wall-clock nanoseconds (microsecond resolution, so always a multiple of 1000).
std::uint64_t nowNs();
// nowNs() - start in unsigned 64-bit arithmetic.
std::uint64_t elapsedNs(std::uint64_t start);
// The time base stdoutLogSink uses for a time stamp of 0.
void setDefaultStartTime(std::uint64_t time);
std::uint64_t defaultStartTime();

// The 7-character tag of a level: " ERROR ", "WARNING", "  INFO ", "VERBOSE", " DEBUG " for 1..5,
// "UNKNOWN" for kUnknownLogLevel, "" for every other value.
const char* logLevelTag(std::int32_t level);

// Writes "%8.1fms [%-7s] " (the time stamp in milliseconds, the tag) and then the message into
// buffer, cut to size - 1 characters and terminated; no newline. The time stamp is used unchanged.
// Does nothing when buffer is NULL or size is 0; a NULL format counts as "".
void composeLogLine(char* buffer, std::uint32_t size, const char* format, std::int32_t level,
                    std::uint64_t timestamp, va_list args);
// composeLogLine, with a time stamp of 0 replaced by the time since the default start time.
void formatLogLine(char* buffer, std::uint32_t size, const char* format, std::int32_t level,
                   std::uint64_t timestamp, va_list args);
// The default sink: one formatted line (cut to 1023 characters) to standard output with puts.
void stdoutLogSink(const char* format, VylLog_Level_t level, std::uint64_t timestamp, va_list args);

// Backing of the log API.
// Replaces the installed logger by a new one (switch off, ceiling 5). True when it was created and
// registered; false for a level outside 1..5 or when it could not be allocated (then no logger is
// installed).
bool initLogging(LogCallback callback, std::int32_t level);
// Removes the installed logger; loggerHandle keeps its value.
void shutdownLogging();
// A level in 1..5 applied to the installed logger (true); false without a logger or for another
// level.
bool setLogLevel(std::int32_t level);
bool isLoggingInitialized();

// While a LogHold lives, nothing its thread logs is written: each message is dropped and counted
// instead, whatever the logger's level. For work done ahead of time that is thrown away and done
// again, logging then, whenever it would have logged (a block composed before the call lock).
// Holds do not nest: a hold made while another lives on the thread holds nothing.
class LogHold {
 public:
  LogHold() noexcept : active_(current() == nullptr) {
    if (active_) current() = this;
  }
  ~LogHold() {
    if (active_) current() = nullptr;
  }
  LogHold(const LogHold&) = delete;
  LogHold& operator=(const LogHold&) = delete;

  // True when a message was dropped while this hold lived.
  bool dropped() const noexcept { return dropped_; }

  // True, with the message counted as dropped, when a hold lives on the calling thread.
  static bool dropHere() noexcept {
    LogHold* hold = current();
    if (hold == nullptr) return false;
    hold->dropped_ = true;
    return true;
  }

 private:
  static LogHold*& current() noexcept {
    thread_local LogHold* hold = nullptr;
    return hold;
  }

  bool active_;
  bool dropped_ = false;
};

}  // namespace log
}  // namespace vyl

// The message idiom: look the current logger up, test its level before anything is formatted, and
// hold the reference while the message is written. A message made under a LogHold goes nowhere.
#define DOLVAN_LOG(level, ...)                                                  \
  do {                                                                          \
    if (::vyl::log::LogHold::dropHere()) break;                                 \
    const auto dolvanLogger_ = ::vyl::log::getLogger(::vyl::log::loggerHandle); \
    if (dolvanLogger_ && dolvanLogger_->maxLevel >= (level)) {                  \
      ::vyl::log::logMessage(dolvanLogger_.get(), (level), "", 0, __VA_ARGS__); \
    }                                                                           \
  } while (0)
#define DOLVAN_LOG_ERROR(...) DOLVAN_LOG(1, __VA_ARGS__)
#define DOLVAN_LOG_WARN(...) DOLVAN_LOG(2, __VA_ARGS__)
