// The environment-driven variant of the logger: a log level and a log file chosen by the
// environment variables ORLENZ_PAVRA_LOG_log_level and ORLENZ_PAVRA_LOG_output_location.
//
// Used only by loggers created with the environment switch on (see envOverride in
// log/logger.h). The library creates every logger with the switch off, so none of this runs on
// the road of a call.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "log/logger.h"

namespace vyl {
namespace log {

constexpr const char* kEnvPrefix = "ORLENZ_PAVRA_LOG";
constexpr const char* kEnvLevelKey = "log_level";
constexpr const char* kEnvOutputKey = "output_location";

// getEnvValue's result: code 0 with the variable's value, or code 2 with kEnvNoValueText when the
// variable is unset or empty.
struct EnvValue {
  std::int32_t code;
  std::string text;
};
constexpr std::int32_t kEnvNoValue = 2;
constexpr const char* kEnvNoValueText = "Environment variable does not contain a value";

// Reads the variable named prefix + "_" + key; a name longer than 511 characters is cut to 511.
// A NULL prefix or key counts as "".
EnvValue getEnvValue(const char* prefix, const char* key);
// A value whose first character is '1' to '5' gives that level; anything else, and no value, give
// kUnknownLogLevel.
std::int32_t getEnvLogLevel(const char* prefix, const char* key);
// No value: "". A path that exists: the path. Otherwise the file is created as a probe
// (read-write, permissions 0600) and closed again: the path when that worked, else "".
std::string getEnvOutputLocation(const char* prefix, const char* key);

// The environment log file. logFileDescriptor is -1 while none is open.
//
// Opens `path` for appending (created with permissions 0600 when missing) as the log file and
// returns the descriptor, or -1. A log file opened earlier is closed, so descriptors do not leak
// when loggers are created again.
std::int32_t openLogFile(const std::string& path);
// Closes the log file and marks it closed (-1), so no later message can reach a descriptor number
// that the process has since reused for another file.
void closeLogFile();
// A LogCallback writing to the log file: "%8.1fms [%-7s] " (the time stamp unchanged, 0 included)
// and the message, at most 511 bytes, no newline. Does nothing while no log file is open. Each
// write is made under the log-file mutex.
void fileLogSink(const char* format, VylLog_Level_t level, std::uint64_t timestamp, va_list args);

// The constructor's environment steps. openEnvLogFileSink: when the environment names an output
// location, opens it as the log file and returns fileLogSink; NULL when there is none or it
// cannot be opened. envLogLevelWithin: the environment's level when it lies in 1..ceiling, else 0.
// Neither throws.
LogCallback openEnvLogFileSink();
std::int32_t envLogLevelWithin(std::int32_t ceiling);

}  // namespace log
}  // namespace vyl
