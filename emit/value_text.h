// Value text: the one way numbers, floating-point values, client strings and client names become C
// source text. Every recorder and printer formats its values through these functions, so the
// generated program spells a value the same way wherever it appears.
//
// All functions are pure, keep no state, never consult the locale and may run on any thread.
// Each comes in two forms: `append...(out, ...)` appends to a caller's buffer (the hot path, no
// temporary string), and `to...(...)` / `...ToString(...)` returns a fresh string.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace dolvan {

// ---------------------------------------------------------------------------------------------
// Integers: plain decimal, no leading zeros, base prefix, grouping or '+'; a '-' before negative
// values. Accepts any integer type except bool (u32, i32, u64, i64, size_t ...).

template <typename Int>
void appendDecimal(std::string& out, Int value) {
  static_assert(std::is_integral<Int>::value && !std::is_same<Int, bool>::value,
                "appendDecimal takes an integer");
  char buffer[24];  // the longest 64-bit value, "-9223372036854775808", is 20 characters
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

template <typename Int>
std::string toDecimal(Int value) {
  std::string out;
  appendDecimal(out, value);
  return out;
}

// An enumerated value as the generated source writes it: "(<enumType>)<decimal>", for example
// "(Vyl_DataType_t)1032". `value` is an integer or an enum (written as its underlying number).
template <typename Value>
void appendEnumCast(std::string& out, std::string_view enumType, Value value) {
  out += '(';
  out.append(enumType.data(), enumType.size());
  out += ')';
  if constexpr (std::is_enum<Value>::value) {
    appendDecimal(out, static_cast<std::underlying_type_t<Value>>(value));
  } else {
    appendDecimal(out, value);
  }
}

template <typename Value>
std::string toEnumCast(std::string_view enumType, Value value) {
  std::string out;
  appendEnumCast(out, enumType, value);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Floating-point values: the 32-bit value widened to double and written as C's "%.9g" writes it
// (9 significant digits, shortest of fixed or exponent notation, trailing zeros removed, exponent
// form with a sign and at least two digits): 1.0f -> "1", 0.1f -> "0.100000001", 1e9f -> "1e+09",
// -0.0f -> "-0".
//
// NaN and infinities have no "%.9g" spelling that C accepts, so they are written with the C math
// header's macros, which VylInterface.h makes available to the generated program: every NaN is
// written "NAN" (a quiet NaN; its sign and payload are not kept), +inf "INFINITY", -inf
// "-INFINITY". All three are float-typed constant expressions, valid in any initializer.

void appendFloat(std::string& out, float value);
std::string floatToString(float value);

// A brain float given by its 16-bit pattern: widened to a float with these bits as the upper half
// (lower half zero), then written exactly as floatToString writes it: 0x3F80 -> "1",
// 0x4049 -> "3.140625", 0x7FC0 -> "NAN", 0xFF80 -> "-INFINITY".
void appendBfloat16(std::string& out, std::uint16_t bits);
std::string bfloat16ToString(std::uint16_t bits);

// ---------------------------------------------------------------------------------------------
// String literals: the one escaping rule for every client string and configured file name that
// enters the generated source.

// Where the literal stands in the generated program.
enum class LiteralPosition {
  plain,         // an ordinary string literal
  printfFormat,  // inside the format string of a printf call: each '%' is also doubled
};

// Appends the escaped bytes of `text` WITHOUT the enclosing quotes (for callers that put the name
// inside a longer literal, such as a message of the generated program):
//   '\\' -> \\     '"' -> \"     '?' -> \?  (no trigraph can form)
//   '\n' -> \n     '\r' -> \r    '\t' -> \t
//   any other byte below 0x20, and 0x7F -> a backslash and exactly three octal digits (\001)
//   '%' -> %% in LiteralPosition::printfFormat
//   every other byte (0x80 and above included) is copied unchanged.
// A C compiler reads the literal back as `text`, byte for byte (embedded NUL bytes included).
void appendEscapedString(std::string& out, std::string_view text,
                         LiteralPosition position = LiteralPosition::plain);

// The most bytes that the escaping above writes for `size` bytes of text (an octal escape is four).
constexpr std::size_t maxEscapedSize(std::size_t size) {
  return size * 4;
}

// appendEscapedString's plain text written at `out`, which has room for
// maxEscapedSize(text.size()) bytes; returns the end of what was written. For a caller that
// composes into memory of its own.
char* writeEscapedString(char* out, std::string_view text);

// A complete C string literal, quotes included: `"` + escaped text + `"`. "" gives `""`.
void appendCStringLiteral(std::string& out, std::string_view text,
                          LiteralPosition position = LiteralPosition::plain);
std::string toCStringLiteral(std::string_view text,
                             LiteralPosition position = LiteralPosition::plain);

// For a string pointer that may be NULL: the bare word NULL (no quotes) for a null pointer,
// otherwise the literal of the NUL-terminated text.
std::string toCStringLiteralOrNull(const char* text);

// ---------------------------------------------------------------------------------------------
// Identifiers: the identifier form of a client name, used in generated variable names.
// '_', ASCII letters and digits are kept; each of " /|-:;.,+" becomes '_'; every other byte
// (other punctuation, control characters, every byte from 0x80 up) is dropped; a result that
// begins with a digit gets a leading '_'. The result may be empty ("" and "$%&" give ""); the
// caller decides what to do then. "conv2d/relu-1" -> "conv2d_relu_1", "3x3 conv" -> "_3x3_conv".
void appendIdentifier(std::string& out, std::string_view name);
std::string toIdentifier(std::string_view name);

}  // namespace dolvan
