// HandleRegistry: the one container that hands out opaque API handles for shared records and maps
// them back. It depends on nothing but the standard library, so every layer (the logger included)
// may use it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace dolvan {

// API handles are pointer-sized: on a 64-bit host the encoding below is 64 bits wide.
using Handle = std::uint64_t;

namespace handle_detail {
// Fixed mask mixed into every handle (the same in every registry).
constexpr Handle kHandleMask = 0x5A17C3E90B64D28FULL;

constexpr Handle reverseBytes(Handle v) {
  Handle out = 0;
  for (int i = 0; i < 8; ++i) {
    out = (out << 8) | (v & 0xFFu);
    v >>= 8;
  }
  return out;
}

// The next serial number of the process, shared by every registry: 1 first, never reused, so no
// handle is ever issued twice in the life of the process, in any registry (a freed record's
// handle stays unknown for good instead of naming whichever record is created next, and a handle
// of one family never names a record of another). 0 is the serial of no record.
inline Handle takeSerial() {
  static std::atomic<Handle> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace handle_detail

// The handle of serial number `serial`: serial XOR mask, with the bytes then reversed. Opaque to
// hosts. The encoding is one-to-one: only serial 0 gives nullObjectHandle, and only the serial
// equal to the mask (some 6.5 * 10^18 registrations away) would give 0.
constexpr Handle encodeHandle(Handle serial) {
  return handle_detail::reverseBytes(serial ^ handle_detail::kHandleMask);
}

// Inverse of encodeHandle (reverse the bytes, then apply the mask again).
constexpr Handle decodeHandle(Handle handle) {
  return handle_detail::reverseBytes(handle) ^ handle_detail::kHandleMask;
}

// The encoding of serial 0: what add() returns for a null record. It is never stored, and the
// record-creating operations turn it into 0 before it can reach a host.
constexpr Handle nullObjectHandle = encodeHandle(0);

// Thread-safe map from handle to shared record. add, get and remove each hold the registry's own
// mutex for the whole map operation; a record obtained from get() stays alive while the caller
// holds it, even when another thread removes its entry meanwhile.
template <typename T>
class HandleRegistry {
 public:
  HandleRegistry() = default;
  HandleRegistry(const HandleRegistry&) = delete;
  HandleRegistry& operator=(const HandleRegistry&) = delete;

  // Registers `record` under a handle never issued before and returns that handle. Adding a
  // record that is registered already yields its handle and keeps one entry; a null record stores
  // nothing and yields nullObjectHandle.
  Handle add(std::shared_ptr<T> record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!record) return nullObjectHandle;
    const auto known = handles_.find(record.get());
    if (known != handles_.end()) return known->second;
    const Handle handle = encodeHandle(handle_detail::takeSerial());
    handles_.emplace(record.get(), handle);
    entries_.emplace(handle, std::move(record));
    return handle;
  }

  // The record behind `handle`, or empty when it was never issued, was removed, or is 0.
  std::shared_ptr<T> get(Handle handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(handle);
    return it == entries_.end() ? nullptr : it->second;
  }

  // Erases the entry of `handle`; returns 1 when one was erased, else 0. The record itself goes
  // when its last reference goes.
  std::uint32_t remove(Handle handle) {
    std::shared_ptr<T> released;  // destroyed after the lock is dropped
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(handle);
    if (it == entries_.end()) return 0;
    released = std::move(it->second);
    handles_.erase(released.get());
    entries_.erase(it);
    return 1;
  }

  // The handle of the first entry (in the map's iteration order) for which
  // predicate(handle, record) answers true, or nullObjectHandle when none does or the registry is
  // empty. The walk holds the registry's mutex, so it never overlaps an add or remove; the
  // predicate must therefore not call back into this registry.
  template <typename Predicate>
  Handle findIf(Predicate predicate) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : entries_) {
      if (predicate(entry.first, entry.second)) return entry.first;
    }
    return nullObjectHandle;
  }

  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<Handle, std::shared_ptr<T>> entries_;
  std::unordered_map<const T*, Handle> handles_;  // the handle of each registered record
};

}  // namespace dolvan
