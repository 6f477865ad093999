/*
 * Builds a line by appending text and gives handles their symbolic names. Each value passes
 * through key(), which writes the separator and the name. Opening a record or list pushes its
 * closing character onto a stack, and endRecord() pops it, so the nesting follows from the order
 * of the calls. first_ is shared by all levels: opening a scope sets it, and a value or a closed
 * scope clears it. The name table is held by reference and must outlive the line.
 */
#include "tests/replay/trace_line.h"

#include <cstdio>

namespace dolvan_replay {

std::uint64_t fnv1a64(const void* data, std::uint64_t size) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::uint64_t i = 0; i < size; ++i) {
    // The XOR comes before the multiplication; swapping the two gives a different hash (FNV-1).
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string HandleNames::nameOf(std::uint64_t value) {
  if (value == 0) return "NULL";
  const auto it = names_.find(value);
  if (it != names_.end()) return it->second;
  return fresh(value);
}

std::string HandleNames::fresh(std::uint64_t value) {
  if (value == 0) return "NULL";
  // Counts with next_ and not the map's size, which does not grow when a reused value is renamed.
  // A value known as h1 that is created again may become h2, and nameOf() then returns h2.
  std::string name = "h" + std::to_string(next_++);
  names_[value] = name;
  return name;
}

namespace {

std::uint64_t handleValue(const void* value) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
}

}  // namespace

TraceLine::TraceLine(HandleNames& handles, std::string_view member) : handles_(handles) {
  line_.append(member.data(), member.size());
  line_ += '(';
  open_.push_back(')');
}

void TraceLine::key(std::string_view name) {
  // For example, u32("a", 1), beginRecord("b"), u32("c", 2) gives a=1, b={c=2}: no separator
  // follows the brace.
  if (!first_) line_ += ", ";
  first_ = false;
  if (!name.empty()) {
    line_.append(name.data(), name.size());
    line_ += '=';
  }
}

TraceLine& TraceLine::raw(std::string_view name, std::string_view value) {
  key(name);
  line_.append(value.data(), value.size());
  return *this;
}

TraceLine& TraceLine::u32(std::string_view name, std::uint32_t value) {
  return raw(name, std::to_string(value));
}
TraceLine& TraceLine::i32(std::string_view name, std::int32_t value) {
  return raw(name, std::to_string(value));
}
TraceLine& TraceLine::u64(std::string_view name, std::uint64_t value) {
  return raw(name, std::to_string(value));
}
TraceLine& TraceLine::i64(std::string_view name, std::int64_t value) {
  return raw(name, std::to_string(value));
}

TraceLine& TraceLine::f32(std::string_view name, float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
  return raw(name, buffer);
}

TraceLine& TraceLine::boolean(std::string_view name, bool value) {
  return raw(name, value ? "true" : "false");
}

TraceLine& TraceLine::str(std::string_view name, const char* text) {
  if (text == nullptr) return raw(name, "NULL");
  std::string quoted = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        // The unsigned c keeps bytes from 0x80 up out of this branch, so UTF-8 text passes
        // unchanged, while 0x1B becomes \x1B.
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          quoted += hex;
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  quoted += '"';
  return raw(name, quoted);
}

TraceLine& TraceLine::bytes(std::string_view name, const void* data, std::uint64_t size) {
  if (data == nullptr) return raw(name, "NULL");
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "bytes(%llu:%016llx)", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(fnv1a64(data, size)));
  return raw(name, buffer);
}

TraceLine& TraceLine::pointer(std::string_view name, const void* value) {
  return raw(name, value != nullptr ? "set" : "NULL");
}

TraceLine& TraceLine::handle(std::string_view name, const void* value) {
  return raw(name, handles_.nameOf(handleValue(value)));
}

TraceLine& TraceLine::createdHandle(std::string_view name, const void* value) {
  return raw(name, handles_.fresh(handleValue(value)));
}

TraceLine& TraceLine::beginRecord(std::string_view name) {
  key(name);
  line_ += '{';
  open_.push_back('}');
  first_ = true;
  return *this;
}

TraceLine& TraceLine::beginList(std::string_view name) {
  key(name);
  line_ += '[';
  open_.push_back(']');
  first_ = true;
  return *this;
}

TraceLine& TraceLine::endRecord() {
  if (open_.size() > 1) {  // the member's own parenthesis closes only in text()
    line_ += open_.back();
    open_.pop_back();
  }
  // Needed for an empty scope, which leaves first_ set; without it the value after "a=[]" would
  // have no separator.
  first_ = false;
  return *this;
}

TraceLine& TraceLine::endList() {
  // The stack already holds the right closing character, so one method ends both kinds of scope.
  return endRecord();
}

std::string TraceLine::text() const {
  std::string done = line_;
  // Closes the innermost scope first, and on a copy, so the line itself stays open for more
  // values.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) done += *it;
  return done;
}

}  // namespace dolvan_replay
