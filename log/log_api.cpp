/*
 * Lets several hosts share the process's one installed logger by counting successful logCreate
 * calls against logFree calls. Each successful create replaces the logger and raises the count;
 * the free that takes the count from 1 to 0 removes it, so after two creates the first free leaves
 * the logger in place. Exceptions become an error code at this boundary.
 */
#include "log/log_api.h"

#include <atomic>
#include <cstdint>

#include "log/logger.h"

namespace dolvan {

namespace {

// logCreate calls not yet matched by logFree. Atomic so that hosts calling from several threads
// never count a handle twice or below 0; no lock spans a whole call.
std::atomic<std::uint32_t> logHandleCount{0};

bool validLevel(std::int32_t level) {
  return level >= 1 && level <= 5;
}

Vyl_ErrorHandle_t unexpectedFailure(const char* member) noexcept {
  // Logging the failure may throw in turn; letting that out of a noexcept function would end the
  // process.
  try {
    DOLVAN_LOG_ERROR("%s: unexpected internal failure", member);
  } catch (...) {
  }
  return kLogErrorGeneral;
}

}  // namespace

Vyl_ErrorHandle_t logCreate(VylLog_Callback_t callback, VylLog_Level_t maxLogLevel,
                            Vyl_LogHandle_t* logger) {
  try {
    const auto level = static_cast<std::int32_t>(maxLogLevel);
    if (!validLevel(level)) return kLogErrorInvalidArgument;
    if (logger == nullptr) return kLogErrorInvalidArgument;
    if (!vyl::log::initLogging(callback, level)) return kLogErrorNoLogger;
    logHandleCount.fetch_add(1);
    *logger = reinterpret_cast<Vyl_LogHandle_t>(static_cast<std::uintptr_t>(1));
    return kLogNoError;
  } catch (...) {
    return unexpectedFailure("logCreate");
  }
}

Vyl_ErrorHandle_t logChangeLevel(Vyl_LogHandle_t /*logger*/, VylLog_Level_t maxLogLevel) {
  try {
    const auto level = static_cast<std::int32_t>(maxLogLevel);
    if (!vyl::log::isLoggingInitialized()) return kLogErrorNoLogger;
    if (!validLevel(level)) return kLogErrorInvalidArgument;
    if (!vyl::log::setLogLevel(level)) return kLogErrorGeneral;
    return kLogNoError;
  } catch (...) {
    return unexpectedFailure("logChangeLevel");
  }
}

Vyl_ErrorHandle_t logFree(Vyl_LogHandle_t /*logger*/) {
  try {
    if (!vyl::log::isLoggingInitialized()) return kLogErrorNoLogger;
    std::uint32_t count = logHandleCount.load();
    // A failed exchange reloads count, so the zero test runs again before the next attempt. On
    // success count keeps the value from before the decrement, which is why the last handle shows
    // as 1 below.
    do {
      if (count == 0) return kLogErrorNoLogger;
    } while (!logHandleCount.compare_exchange_weak(count, count - 1));
    if (count == 1) vyl::log::shutdownLogging();
    return kLogNoError;
  } catch (...) {
    return unexpectedFailure("logFree");
  }
}

}  // namespace dolvan
