/*
 * Copies, appends and moves bytes within a size the caller gives, cutting what does not fit.
 * boundedCopy and boundedAppend measure the whole source with strlen, so it must be non-null and
 * terminated even when only a part is copied; boundedMove works on raw bytes and adds no
 * terminator.
 */
#include "log/string_utils.h"

#include <cstdlib>
#include <cstring>

namespace vyl {
namespace log {

std::uint32_t boundedCopy(char* destination, const char* source, std::uint32_t size) {
  const std::size_t length = std::strlen(source);
  if (size != 0) {
    // With size 4 and "abcdef", 3 characters and the terminator are written and 6 is returned.
    // Size 0 is excluded above because size - 1 would wrap.
    const std::size_t copied = length < size ? length : size - 1;
    std::memcpy(destination, source, copied);
    destination[copied] = '\0';
  }
  return static_cast<std::uint32_t>(length);
}

std::uint32_t boundedAppend(char* destination, const char* source, std::uint32_t size) {
  const std::size_t sourceLength = std::strlen(source);
  const void* terminator = std::memchr(destination, '\0', size);
  if (terminator == nullptr) return static_cast<std::uint32_t>(size + sourceLength);
  const std::size_t used = static_cast<const char*>(terminator) - destination;
  // The terminator was found within size, so used is at most size - 1 and this cannot wrap. With
  // size 8, "abcde" and "xyz": room is 2, the text becomes "abcdexy" and 8 is returned.
  const std::size_t room = size - used - 1;
  const std::size_t appended = sourceLength < room ? sourceLength : room;
  std::memcpy(destination + used, source, appended);
  destination[used + appended] = '\0';
  return static_cast<std::uint32_t>(used + sourceLength);
}

std::uint32_t boundedMove(void* destination, std::uint32_t destinationSize, const void* source,
                          std::uint32_t sourceSize) {
  if (destination == nullptr || source == nullptr || destinationSize == 0 || sourceSize == 0) {
    return 0;
  }
  const std::uint32_t count = destinationSize < sourceSize ? destinationSize : sourceSize;
  std::memmove(destination, source, count);
  return count;
}

char* duplicatePrefix(const char* source, std::uint32_t n) {
  // n + 1 in size_t, so n = UINT32_MAX cannot wrap to an allocation of 0 bytes.
  char* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(n) + 1));
  if (copy == nullptr) return nullptr;
  // strnlen reads at most n bytes, so source needs no terminator when it holds n characters.
  const std::size_t length = strnlen(source, n);
  std::memcpy(copy, source, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace log
}  // namespace vyl
