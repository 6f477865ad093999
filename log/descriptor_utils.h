// Thin wrappers over the platform's descriptor calls. writeToDescriptor serves fileLogSink,
// openDescriptor the environment log file and closeDescriptor closeLogFile
// (log/env_logging.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vyl {
namespace log {

// open(2): the descriptor, or -1 with errno set.
std::int32_t openDescriptor(const std::string& path, std::int32_t flags, std::uint32_t mode);
// write(2) / read(2): the byte count, or -1 with errno set.
std::int64_t writeToDescriptor(std::int32_t descriptor, const void* data, std::size_t size);
std::int64_t readFromDescriptor(std::int32_t descriptor, void* data, std::size_t size);
// close(2): 0, or -1 with errno set.
std::int32_t closeDescriptor(std::int32_t descriptor);
// The size of the file behind the descriptor (its end position); the current position is kept.
// -1 when reading the position, seeking to the end or seeking back fails.
std::int64_t descriptorSize(std::int32_t descriptor);
pid_t currentProcessId();

}  // namespace log
}  // namespace vyl
