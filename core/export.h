// The one export macro: the library is built with hidden visibility, and only the two C entry
// points of the public interface carry this attribute.
#pragma once

#define DOLVAN_EXPORT extern "C" __attribute__((visibility("default")))
