#include "emit/value_text.h"

#include <array>
#include <cmath>
#include <cstring>

namespace dolvan {

// ---------------------------------------------------------------------------------------------
// Floating-point values

void appendFloat(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INFINITY" : "INFINITY";
    return;
  }
  // to_chars in general notation with a precision writes what printf's "%.<precision>g" writes.
  char buffer[32];  // "-1.17549435e-38" is the longest shape: sign, 9 digits, point, e-XX
  const std::to_chars_result r = std::to_chars(
      buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 9);
  out.append(buffer, r.ptr);
}

std::string floatToString(float value) {
  std::string out;
  appendFloat(out, value);
  return out;
}

void appendBfloat16(std::string& out, std::uint16_t bits) {
  const std::uint32_t widened = static_cast<std::uint32_t>(bits) << 16;
  float value;
  std::memcpy(&value, &widened, sizeof value);
  appendFloat(out, value);
}

std::string bfloat16ToString(std::uint16_t bits) {
  std::string out;
  appendBfloat16(out, bits);
  return out;
}

// ---------------------------------------------------------------------------------------------
// String literals

namespace {

// How each byte is written inside a literal: `length` 0 means copied unchanged, otherwise the
// first `length` characters of `text` replace it. '%' is plain here; the printf position doubles
// it on top of this table.
struct Escape {
  char text[4];
  std::uint8_t length;
};

constexpr std::array<Escape, 256> makeEscapeTable() {
  std::array<Escape, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    Escape& e = table[byte];
    if (byte < 0x20 || byte == 0x7F) {
      e.text[0] = '\\';
      e.text[1] = static_cast<char>('0' + ((byte >> 6) & 7));
      e.text[2] = static_cast<char>('0' + ((byte >> 3) & 7));
      e.text[3] = static_cast<char>('0' + (byte & 7));
      e.length = 4;
    }
  }
  const auto twoChar = [&table](unsigned char byte, char second) {
    table[byte].text[0] = '\\';
    table[byte].text[1] = second;
    table[byte].length = 2;
  };
  twoChar('\\', '\\');
  twoChar('"', '"');
  twoChar('?', '?');
  twoChar('\n', 'n');
  twoChar('\r', 'r');
  twoChar('\t', 't');
  return table;
}

constexpr std::array<Escape, 256> kEscapes = makeEscapeTable();

bool needsChange(unsigned char byte, bool doublePercent) {
  return kEscapes[byte].length != 0 || (doublePercent && byte == '%');
}

}  // namespace

void appendEscapedString(std::string& out, std::string_view text, LiteralPosition position) {
  const bool doublePercent = position == LiteralPosition::printfFormat;
  const char* const begin = text.data();
  const char* const end = begin + text.size();

  // Fast path: find the first byte that changes; copy everything before it in one piece.
  const char* p = begin;
  while (p != end && !needsChange(static_cast<unsigned char>(*p), doublePercent)) ++p;
  out.append(begin, p);
  if (p == end) return;

  out.reserve(out.size() + static_cast<std::size_t>(end - p) * 2);
  const char* run = p;  // start of the pending run of unchanged bytes
  for (; p != end; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (!needsChange(byte, doublePercent)) continue;
    out.append(run, p);
    if (byte == '%') {
      out += "%%";
    } else {
      out.append(kEscapes[byte].text, kEscapes[byte].length);
    }
    run = p + 1;
  }
  out.append(run, end);
}

char* writeEscapedString(char* out, std::string_view text) {
  for (const char c : text) {
    const Escape& escape = kEscapes[static_cast<unsigned char>(c)];
    if (escape.length == 0) {
      *out++ = c;
    } else {
      std::memcpy(out, escape.text, escape.length);
      out += escape.length;
    }
  }
  return out;
}

void appendCStringLiteral(std::string& out, std::string_view text, LiteralPosition position) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  appendEscapedString(out, text, position);
  out += '"';
}

std::string toCStringLiteral(std::string_view text, LiteralPosition position) {
  std::string out;
  appendCStringLiteral(out, text, position);
  return out;
}

std::string toCStringLiteralOrNull(const char* text) {
  if (text == nullptr) return "NULL";
  return toCStringLiteral(text);
}

// ---------------------------------------------------------------------------------------------
// Identifiers

namespace {

// The identifier rule per byte: kept, replaced by '_', or dropped. Only ASCII is classified, so
// the result never depends on a locale.
enum class IdentifierByte : std::uint8_t { drop, keep, underscore };

constexpr std::array<IdentifierByte, 256> makeIdentifierTable() {
  std::array<IdentifierByte, 256> table{};  // every byte dropped unless listed below
  for (int c = 'a'; c <= 'z'; ++c) table[c] = IdentifierByte::keep;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = IdentifierByte::keep;
  for (int c = '0'; c <= '9'; ++c) table[c] = IdentifierByte::keep;
  table['_'] = IdentifierByte::keep;
  for (const char c : {' ', '/', '|', '-', ':', ';', '.', ',', '+'}) {
    table[static_cast<unsigned char>(c)] = IdentifierByte::underscore;
  }
  return table;
}

constexpr std::array<IdentifierByte, 256> kIdentifierBytes = makeIdentifierTable();

}  // namespace

void appendIdentifier(std::string& out, std::string_view name) {
  const std::size_t start = out.size();
  for (const char c : name) {
    switch (kIdentifierBytes[static_cast<unsigned char>(c)]) {
      case IdentifierByte::keep:
        out += c;
        break;
      case IdentifierByte::underscore:
        out += '_';
        break;
      case IdentifierByte::drop:
        break;
    }
  }
  if (out.size() > start && out[start] >= '0' && out[start] <= '9') {
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), '_');
  }
}

std::string toIdentifier(std::string_view name) {
  std::string out;
  appendIdentifier(out, name);
  return out;
}

}  // namespace dolvan
