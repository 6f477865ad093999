// The canonical trace line: one line per call of an interface member, written by the test backend
// for each call the replayed program makes, and built the same way by a test to describe what its
// host did. The two sides are compared line by line, so both must build their lines with this
// builder, appending the same arguments in the same order.
//
// Format:  member(name=value, name=value, ...)
//   integers      decimal                                  u32 / i32 / u64 / i64
//   floats        "%.9g" (reads back as the same float)    f32
//   booleans      true / false                             boolean
//   strings       "text" with \" \\ \n \r \t and \xHH for other control bytes; NULL
//   bytes         bytes(<length>:<fnv1a-64 in hex>); NULL  bytes   (tensor data, binaries)
//   pointers      set / NULL (an opaque pointer whose target is not compared: callbacks, buffers)
//   handles       h1, h2, ... in order of first appearance (HandleNames); NULL
//   records       {name=value, ...}                       beginRecord / endRecord
//   lists         [value, ...]                            beginList / endList (items unnamed)
// A value written through an out-pointer is named "*<argument>" by convention ("*logger=h1"); a
// NULL out-pointer is appended as pointer(<argument>, nullptr), giving "<argument>=NULL".
//
// Handles: API handle values differ between the recording host and the replaying backend, so
// lines name them symbolically. handle() names a value by its first appearance; createdHandle()
// gives the value a NEW name even if the value was seen before (a handle handed out by a create
// call is a new object, even where the recording library reuses a freed handle's value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dolvan_replay {

// FNV-1a, 64 bits, of `size` bytes at `data` (the empty run gives the offset basis).
std::uint64_t fnv1a64(const void* data, std::uint64_t size);

// Symbolic names of handle values, in order of first appearance: h1, h2, ...
class HandleNames {
 public:
  // The name of `value` (a new one at its first appearance); "NULL" for 0.
  std::string nameOf(std::uint64_t value);
  // A new name for `value`, which from now on names it; "NULL" for 0.
  std::string fresh(std::uint64_t value);

 private:
  std::unordered_map<std::uint64_t, std::string> names_;
  std::uint64_t next_ = 1;
};

class TraceLine {
 public:
  TraceLine(HandleNames& handles, std::string_view member);

  TraceLine& u32(std::string_view name, std::uint32_t value);
  TraceLine& i32(std::string_view name, std::int32_t value);
  TraceLine& u64(std::string_view name, std::uint64_t value);
  TraceLine& i64(std::string_view name, std::int64_t value);
  TraceLine& f32(std::string_view name, float value);
  TraceLine& boolean(std::string_view name, bool value);
  TraceLine& str(std::string_view name, const char* text);
  // NULL when `data` is null (whatever the size); else bytes(<size>:<checksum>).
  TraceLine& bytes(std::string_view name, const void* data, std::uint64_t size);
  TraceLine& pointer(std::string_view name, const void* value);
  TraceLine& handle(std::string_view name, const void* value);
  TraceLine& createdHandle(std::string_view name, const void* value);
  // A value already in canonical form, written unchanged.
  TraceLine& raw(std::string_view name, std::string_view value);

  // Nested values: beginRecord("config") ... endRecord(); inside a list, pass "" as the name.
  TraceLine& beginRecord(std::string_view name);
  TraceLine& endRecord();
  TraceLine& beginList(std::string_view name);
  TraceLine& endList();

  // The finished line (without a newline). Open records and lists are closed first.
  std::string text() const;
  operator std::string() const { return text(); }  // NOLINT: lines go straight into vectors
  HandleNames& handles() const { return handles_; }

 private:
  void key(std::string_view name);

  HandleNames& handles_;
  std::string line_;
  std::vector<char> open_;  // closing characters of the open parentheses, records and lists
  bool first_ = true;       // no separator before the next value
};

// The `count` items of the array at `items` as a list, each appended by appendItem(line, item);
// NULL for a null array, whatever the count (nothing is read through it).
template <typename T, typename AppendItem>
void appendArray(TraceLine& line, std::string_view name, const T* items, std::uint32_t count,
                 AppendItem&& appendItem) {
  if (items == nullptr) {
    line.raw(name, "NULL");
    return;
  }
  line.beginList(name);
  for (std::uint32_t i = 0; i < count; ++i) appendItem(line, items[i]);
  line.endList();
}

// A NULL-terminated array of pointers (a configuration list) as a list of what they point to,
// each appended by appendItem(line, *entry); NULL for a null array.
template <typename T, typename AppendItem>
void appendNullTerminated(TraceLine& line, std::string_view name, const T* const* entries,
                          AppendItem&& appendItem) {
  if (entries == nullptr) {
    line.raw(name, "NULL");
    return;
  }
  line.beginList(name);
  for (const T* const* entry = entries; *entry != nullptr; ++entry) appendItem(line, **entry);
  line.endList();
}

}  // namespace dolvan_replay
