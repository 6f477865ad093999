// Line text: the pieces a CodeWriter statement is made of (and other short texts copied where
// a call would cost more than the copy, like the roles StagedNames keeps), each written at `out`,
// memory the caller has made room in (at least the piece's longest text), and each returning the
// end of what it wrote. No piece checks room, allocates or fails. Inline, because the pieces of a
// line are a few bytes each: a call would cost more than the copy.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace dolvan {
namespace line_text {

// The longest decimal of a 32-bit integer ("-2147483648"), and of any integer.
constexpr std::size_t kLongest32 = 11;
constexpr std::size_t kLongestDecimal = 20;

// `N` bytes moved through a temporary, which compiles to a few register moves.
template <std::size_t N>
inline void moveBytes(char* out, const char* in) {
  char bytes[N];
  std::memcpy(bytes, in, N);
  std::memcpy(out, bytes, N);
}

// `n` bytes of `text`. Up to 64 bytes are copied as two fixed-size moves that overlap in the
// middle; longer texts go to memcpy.
inline char* copyText(char* out, const char* text, std::size_t n) {
  if (n <= 16) {
    if (n >= 8) {
      moveBytes<8>(out, text);
      moveBytes<8>(out + n - 8, text + n - 8);
    } else if (n >= 4) {
      moveBytes<4>(out, text);
      moveBytes<4>(out + n - 4, text + n - 4);
    } else if (n != 0) {
      out[0] = text[0];
      out[n / 2] = text[n / 2];
      out[n - 1] = text[n - 1];
    }
  } else if (n <= 32) {
    moveBytes<16>(out, text);
    moveBytes<16>(out + n - 16, text + n - 16);
  } else if (n <= 64) {
    moveBytes<32>(out, text);
    moveBytes<32>(out + n - 32, text + n - 32);
  } else {
    std::memcpy(out, text, n);
  }
  return out + n;
}

inline char* copyText(char* out, std::string_view text) {
  return copyText(out, text.data(), text.size());
}

// A fixed text (a string literal) without its NUL.
template <std::size_t N>
inline char* copyFixed(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + (N - 1);
}

// The decimal of `value`, byte for byte as std::to_chars (and so emit/value_text.h's
// appendDecimal) writes it. Values below 100, the most frequent in a block (ranks, dimensions,
// flags, small enum values), are written here without a call.
inline char* writeDecimal(char* out, std::uint32_t value) {
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
  }
  return std::to_chars(out, out + kLongest32, value).ptr;
}

inline char* writeDecimal(char* out, std::int32_t value) {
  if (value < 0) {
    *out++ = '-';
    // The magnitude in unsigned arithmetic, so that the most negative value has one too.
    return writeDecimal(out, 0u - static_cast<std::uint32_t>(value));
  }
  return writeDecimal(out, static_cast<std::uint32_t>(value));
}

// Other integer types (64-bit sizes and counts) as std::to_chars writes them.
template <typename Int>
inline char* writeDecimal(char* out, Int value) {
  static_assert(std::is_integral<Int>::value && !std::is_same<Int, bool>::value,
                "writeDecimal takes an integer");
  return std::to_chars(out, out + kLongestDecimal, value).ptr;
}

}  // namespace line_text
}  // namespace dolvan
