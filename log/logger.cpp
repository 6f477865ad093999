#include "log/logger.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "log/env_logging.h"

namespace vyl {
namespace log {

std::atomic<dolvan::Handle> loggerHandle{0};
std::atomic<bool> envOverride{false};
std::atomic<std::int32_t> maxEnvLevel{5};

namespace {

std::atomic<std::uint64_t> defaultStartTimeNs{0};

// Set once the registry has been destroyed at exit. A plain flag with no destructor of its own, so
// a message written by a static that is destroyed even later finds "no logger" instead of a dead
// registry.
std::atomic<bool> registryDestroyed{false};

struct LoggerRegistryHolder {
  ~LoggerRegistryHolder() { registryDestroyed.store(true); }
  dolvan::HandleRegistry<Logger> registry;
};

// Touch the registry while the library is loaded. Statics are destroyed in the reverse order of
// their construction, and the recorder state is a function-local static made on the first call,
// so building the registry here (before any call can arrive) makes it outlive the recorder state
// at exit. A function-local static rather than a namespace-scope object, so that a message logged
// by another unit's static initialiser, before this unit's initialisers ran, finds it built too.
[[maybe_unused]] const bool registryBuiltAtLoad = (loggerRegistry(), true);

bool validLevel(std::int32_t level) {
  return level >= 1 && level <= 5;
}

}  // namespace

dolvan::HandleRegistry<Logger>& loggerRegistry() {
  static LoggerRegistryHolder holder;
  return holder.registry;
}

std::uint64_t nowNs() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
  return static_cast<std::uint64_t>(micros) * 1000u;
}

std::uint64_t elapsedNs(std::uint64_t start) {
  return nowNs() - start;
}

void setDefaultStartTime(std::uint64_t time) {
  defaultStartTimeNs.store(time);
}

std::uint64_t defaultStartTime() {
  return defaultStartTimeNs.load();
}

Logger::Logger(LogCallback callbackArg, std::int32_t level, std::uint64_t* status)
    : callback(callbackArg), maxLevel(level), startTime(nowNs()) {
  if (callback == nullptr) {
    setDefaultStartTime(startTime);
    callback = stdoutLogSink;
  }
  if (envOverride.load()) {
    // A log file named by the environment takes the messages, even from a host callback; it is
    // used only when it could be opened, so no message is lost to a file that is not there.
    if (LogCallback fileSink = openEnvLogFileSink()) callback = fileSink;
    const std::int32_t envLevel = envLogLevelWithin(maxEnvLevel.load());
    if (envLevel > 0) maxLevel.store(envLevel);
  }
  if (status != nullptr) *status = validLevel(level) ? 0 : kLogLevelOutOfRange;
}

void Logger::log(std::int32_t level, const char* /*file*/, std::uint32_t /*line*/,
                 const char* format, va_list args) {
  logNoSource(level, format, args);
}

void Logger::logNoSource(std::int32_t level, const char* format, va_list args) {
  if (callback == nullptr) return;
  try {
    // The callback gets its own copy of the format, valid until it returns.
    const std::string formatCopy(format != nullptr ? format : "");
    callback(formatCopy.c_str(), static_cast<VylLog_Level_t>(level), elapsedNs(startTime), args);
  } catch (...) {
    // A message that cannot be copied is dropped; logging never throws at its caller.
  }
}

bool Logger::setMaxLevel(std::int32_t level) {
  if (envOverride.load()) {
    const std::int32_t envLevel = envLogLevelWithin(maxEnvLevel.load());
    if (envLevel > 0) {
      maxLevel.store(envLevel);
      return true;
    }
  }
  if (!validLevel(level)) return false;
  maxLevel.store(level);
  return true;
}

dolvan::Handle createLogger(LogCallback callback, std::int32_t level, std::uint64_t* status,
                            bool envOverrideArg, std::int32_t maxEnvLevelArg) {
  envOverride.store(envOverrideArg);
  maxEnvLevel.store(maxEnvLevelArg);
  try {
    std::shared_ptr<Logger> logger(new (std::nothrow) Logger(callback, level, status));
    if (!logger) return 0;  // not allocated: nothing to register
    if (status != nullptr && *status != 0) return 0;
    return loggerRegistry().add(std::move(logger));
  } catch (...) {
    return 0;  // the shared pointer's own allocation failed; it has released the logger
  }
}

std::shared_ptr<Logger> getLogger(dolvan::Handle handle) {
  if (handle == 0 || registryDestroyed.load()) return nullptr;
  return loggerRegistry().get(handle);
}

void logMessage(Logger* logger, std::int32_t level, const char* file, std::uint32_t line,
                const char* format, ...) {
  if (logger == nullptr || logger->callback == nullptr || level > logger->maxLevel.load()) return;
  va_list args;
  va_start(args, format);
  logger->log(level, file, line, format, args);
  va_end(args);
}

const char* logLevelTag(std::int32_t level) {
  switch (level) {
    case 1:
      return " ERROR ";
    case 2:
      return "WARNING";
    case 3:
      return "  INFO ";
    case 4:
      return "VERBOSE";
    case 5:
      return " DEBUG ";
    case kUnknownLogLevel:
      return "UNKNOWN";
    default:
      return "";
  }
}

void composeLogLine(char* buffer, std::uint32_t size, const char* format, std::int32_t level,
                    std::uint64_t timestamp, va_list args) {
  if (buffer == nullptr || size == 0) return;
  const double milliseconds = static_cast<double>(timestamp) / 1000000.0;
  const int written =
      std::snprintf(buffer, size, "%8.1fms [%-7s] ", milliseconds, logLevelTag(level));
  if (written < 0) {
    buffer[0] = '\0';
    return;
  }
  const auto prefixLength = static_cast<std::uint32_t>(written);
  if (prefixLength >= size) return;  // the prefix alone filled the buffer (cut and terminated)
  std::vsnprintf(buffer + prefixLength, size - prefixLength, format != nullptr ? format : "", args);
}

void formatLogLine(char* buffer, std::uint32_t size, const char* format, std::int32_t level,
                   std::uint64_t timestamp, va_list args) {
  if (timestamp == 0) timestamp = nowNs() - defaultStartTime();
  composeLogLine(buffer, size, format, level, timestamp, args);
}

void stdoutLogSink(const char* format, VylLog_Level_t level, std::uint64_t timestamp,
                   va_list args) {
  char line[1024] = {};
  formatLogLine(line, sizeof line, format, static_cast<std::int32_t>(level), timestamp, args);
  std::puts(line);
}

bool initLogging(LogCallback callback, std::int32_t level) {
  std::uint64_t status = 0;
  const dolvan::Handle created = createLogger(callback, level, &status, false, 5);
  // The new logger is installed before the previous one is removed: no moment without a logger,
  // and two hosts replacing it at once leave no orphaned registry entry.
  const dolvan::Handle previous = loggerHandle.exchange(created);
  if (previous != 0 && previous != created && !registryDestroyed.load()) {
    loggerRegistry().remove(previous);
  }
  return status == 0 && created != 0;
}

void shutdownLogging() {
  const dolvan::Handle handle = loggerHandle.load();
  if (handle != 0 && !registryDestroyed.load()) loggerRegistry().remove(handle);
}

bool setLogLevel(std::int32_t level) {
  if (!validLevel(level)) return false;
  const std::shared_ptr<Logger> logger = getLogger(loggerHandle.load());
  if (!logger) return false;
  logger->setMaxLevel(level);
  return true;
}

bool isLoggingInitialized() {
  return getLogger(loggerHandle.load()) != nullptr;
}

}  // namespace log
}  // namespace vyl
