/*
 * Reads the installed logger's settings through its handle, exposes the environment switches
 * directly and offers a separate print to standard error.
 */
#include "log/log_state.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace vyl {
namespace log {

LogCallback getLogCallback() {
  // The shared pointer keeps the logger alive during the read even if another thread removes it
  // from the registry meanwhile.
  const std::shared_ptr<Logger> logger = getLogger(loggerHandle.load());
  return logger ? logger->callback : nullptr;
}

std::int32_t getLogLevel() {
  const std::shared_ptr<Logger> logger = getLogger(loggerHandle.load());
  return logger ? logger->maxLevel.load() : kUnknownLogLevel;
}

void printToStderr(const char* format, ...) {
  if (format == nullptr) {  // an empty message: just its line end
    std::fputc('\n', stderr);
    return;
  }
  char text[1024] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text is an argument, not the format, so a percent sign in it is printed as it is.
  std::fprintf(stderr, "%s\n", text);
}

std::atomic<bool>& envOverrideRef() {
  return envOverride;
}

std::atomic<std::int32_t>& maxEnvLevelRef() {
  return maxEnvLevel;
}

void setEnvOverride(bool flag, std::int32_t level) {
  envOverride.store(flag);
  maxEnvLevel.store(level);
}

}  // namespace log
}  // namespace vyl
