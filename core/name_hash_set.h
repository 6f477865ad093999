// NameHashSet: the taken names of the generated program, kept as 64-bit hashes.
//
// The name registry must never hand out a name twice, for the life of the process, and a recording
// declares tens of identifiers per call; keeping every name as a string cost more than 100 bytes
// and a node allocation per name. This set keeps each name as its 8-byte hash in the flat,
// incrementally grown table of core/hashed_slots.h: 10 to 15 bytes a name once a growth is done,
// no insertion that moves or frees the whole table.
//
// The set is exact over hashes: contains(h) is true exactly when insert(h) was called. Callers
// that hash names accept that two names sharing a hash look alike (see NameRegistry).
// A plain value: copyable, movable, not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/hashed_slots.h"

namespace dolvan {

// FNV-1a, 64 bits, over the bytes of `text`: the fixed hash of the taken names, the same on every
// build and platform, so that which names draw a suffix is the same for every recording of the
// same calls. `hash` continues a running hash: fnv1a64(b, fnv1a64(a)) == fnv1a64(a + b).
constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ull;
// Four bytes a round: the same chain of multiplications, with a quarter of the loop's own steps.
constexpr std::uint64_t fnv1a64(std::string_view text, std::uint64_t hash = kFnv1a64OffsetBasis) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    hash = (hash ^ static_cast<unsigned char>(p[i])) * kFnv1a64Prime;
    hash = (hash ^ static_cast<unsigned char>(p[i + 1])) * kFnv1a64Prime;
    hash = (hash ^ static_cast<unsigned char>(p[i + 2])) * kFnv1a64Prime;
    hash = (hash ^ static_cast<unsigned char>(p[i + 3])) * kFnv1a64Prime;
  }
  for (; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(p[i])) * kFnv1a64Prime;
  return hash;
}

// True when no two of `hashes` are equal; `scratch` is memory to sort them in. A node's ~26
// hashes are compared pair by pair, which costs less than sorting them.
bool allDistinctHashes(const std::vector<std::uint64_t>& hashes,
                       std::vector<std::uint64_t>& scratch);

class NameHashSet {
 public:
  // True when `hash` was not in the set; it is in the set afterwards either way.
  bool insert(std::uint64_t hash);
  // Stores a hash that is known not to be in the set (contains() said so and nothing has been
  // inserted since that could have added it), saving insert()'s second look at the table.
  void insertNew(std::uint64_t hash);
  bool contains(std::uint64_t hash) const;
  // Removes `hash` (nothing when absent); allocates nothing.
  void erase(std::uint64_t hash) noexcept {
    if (hash == 0) {
      zeroInserted_ = false;
    } else {
      slots_.erase(hash);
    }
  }
  // Removes every hash, keeping a table of at most `keptSlots` slots for the hashes to come.
  void clear(std::size_t keptSlots) noexcept {
    slots_.clear(keptSlots);
    zeroInserted_ = false;
  }
  // Number of distinct hashes inserted.
  std::size_t size() const { return slots_.size() + (zeroInserted_ ? 1 : 0); }
  // Slots of the tables (both while an old one drains): 8 bytes a slot once written.
  std::size_t slotCount() const { return slots_.slotCount(); }
  // True while an old table is still being drained into the current one.
  bool isGrowing() const { return slots_.isGrowing(); }

 private:
  HashedSlots<NoValue> slots_;
  bool zeroInserted_ = false;  // hash 0 has no slot: it is the empty mark
};

}  // namespace dolvan
