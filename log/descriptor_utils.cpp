/*
 * Passes each call straight to its POSIX counterpart without retrying, so a short transfer or an
 * interrupted call reaches the caller as the system reported it.
 */
#include "log/descriptor_utils.h"

#include <fcntl.h>
#include <unistd.h>

namespace vyl {
namespace log {

std::int32_t openDescriptor(const std::string& path, std::int32_t flags, std::uint32_t mode) {
  return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
}

std::int64_t writeToDescriptor(std::int32_t descriptor, const void* data, std::size_t size) {
  return ::write(descriptor, data, size);
}

std::int64_t readFromDescriptor(std::int32_t descriptor, void* data, std::size_t size) {
  return ::read(descriptor, data, size);
}

std::int32_t closeDescriptor(std::int32_t descriptor) {
  return ::close(descriptor);
}

std::int64_t descriptorSize(std::int32_t descriptor) {
  const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
  if (position < 0) return -1;
  const off_t end = ::lseek(descriptor, 0, SEEK_END);
  if (end < 0) return -1;
  // Puts back the offset that the seek to the end moved: at offset 10 of a 300-byte file, 300 is
  // returned and the offset is 10 again.
  if (::lseek(descriptor, position, SEEK_SET) < 0) return -1;
  return end;
}

pid_t currentProcessId() {
  return ::getpid();
}

}  // namespace log
}  // namespace vyl
