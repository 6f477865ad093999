// Bounded string functions. boundedCopy and boundedAppend build the environment variable names of
// log/env_logging.h; the others serve nothing in the library today.
#pragma once

#include <cstdint>

namespace vyl {
namespace log {

// strlcpy: copies at most size - 1 bytes of `source` and terminates; writes nothing when size is 0.
// Returns the length of `source`, so a result >= size means the copy was cut.
std::uint32_t boundedCopy(char* destination, const char* source, std::uint32_t size);
// strlcat: appends `source` to the string in `destination` within `size` bytes in all and
// terminates. Returns the length it tried to create (the initial length, at most size, plus the
// length of `source`); a result >= size means the text was cut. When `destination` holds no
// terminator within `size` bytes, nothing is written.
std::uint32_t boundedAppend(char* destination, const char* source, std::uint32_t size);
// Moves min(destinationSize, sourceSize) bytes with memmove (the areas may overlap) and returns
// that count; 0, moving nothing, when either pointer or either size is 0.
std::uint32_t boundedMove(void* destination, std::uint32_t destinationSize, const void* source,
                          std::uint32_t sourceSize);
// A malloc'ed copy of at most n characters of `source`, terminated (n + 1 bytes allocated); the
// caller frees it with free(). NULL when the allocation fails.
char* duplicatePrefix(const char* source, std::uint32_t n);

}  // namespace log
}  // namespace vyl
