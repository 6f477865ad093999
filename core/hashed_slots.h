// HashedSlots: the storage behind the name registry's two stores (the taken names and the
// counters of uniqueName), both keyed by a 64-bit hash of a name.
//
// A registry lives as long as the process and grows with every declared identifier, so no single
// call may pay for the size of the whole store. This table keeps that promise:
// - Open addressing with linear probing in one flat run of slots (a key, and a value where the
//   store has one), at most 4/5 full. The home slot comes from the key's high bits after a
//   multiplicative mix, scaled to the capacity, so the capacity need not be a power of two and
//   grows by half at a time: 8 bytes a key stay 10 to 15 bytes a name, not 16 to 32.
// - Growth is incremental: a table half again as large takes every later insertion, and each
//   insertion also moves the next few slots of the old table into it; lookups ask both tables
//   until the old one is drained (see kSlotsMovedPerInsert). No insertion moves the whole table.
// - The slots live in segments of 64 KiB made on the first insertion into them, so a new table
//   costs nothing until it is written (no stop for zero-filling megabytes), and the old table is
//   freed a segment at a time as the drain passes it, never at once (freeing hundreds of
//   megabytes took tens of milliseconds).
//
// Key 0 marks an empty slot, so callers keep the key 0 aside. Values start value-initialised.
// Keys can be erased (the counters a failed call started go again) without marks left behind.
// A plain value: copyable (a deep copy), movable, not locked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace dolvan {

// No value: a set of keys.
struct NoValue {};

template <typename Value>
class HashedSlots {
  // A slot is the bare key for a set, a key and its value for a map.
  struct KeyAndValue {
    std::uint64_t key;
    Value value;
  };
  using Slot = std::conditional_t<std::is_same<Value, NoValue>::value, std::uint64_t, KeyAndValue>;

 public:
  HashedSlots() = default;
  // Copies are deep; a copy taken while an old table drains drains on its own.

  // The slot of a non-zero `key`, or null when it is absent.
  Slot* find(std::uint64_t key) {
    if (Slot* s = current_.find(key)) return s;
    return isGrowing() ? findUndrained(key) : nullptr;
  }
  const Slot* find(std::uint64_t key) const { return const_cast<HashedSlots*>(this)->find(key); }

  // Asks the processor to fetch the memory where a probe for `key` starts (nothing else): a
  // caller that knows a key some microseconds before it probes for it lets the probe find the
  // slot in the cache, where a table of many megabytes would otherwise miss it.
  void prefetch(std::uint64_t key) const {
    prefetchAt(current_.homeAddress(key));
    if (isGrowing()) prefetchAt(draining_.homeAddress(key));
  }

  // The slot of a non-zero `key`, stored first (its value value-initialised) when it was absent;
  // `inserted` tells which. One probe of the current table serves both the lookup and the
  // insertion. The slot stays valid until the next insertion.
  Slot* findOrInsert(std::uint64_t key, bool& inserted) {
    inserted = false;
    if (mustGrow()) startGrowth();  // before the probe, so the free slot it finds is kept
    std::size_t freeAt = 0;
    if (Slot* s = current_.findOrFree(key, freeAt)) return s;
    if (isGrowing()) {
      if (Slot* s = findUndrained(key)) return s;
    }
    inserted = true;
    Slot* slot = current_.storeAt(freeAt, key);
    // Moving old keys in never moves a key of the current table, so `slot` stays valid.
    if (isGrowing()) drainSome(kSlotsMovedPerInsert);
    return slot;
  }

  // Stores a non-zero `key` known to be absent (find gave null) and returns its slot, whose value
  // is value-initialised. The slot stays valid until the next insertion.
  Slot* insertAbsent(std::uint64_t key) {
    if (mustGrow()) startGrowth();
    Slot* slot = current_.insertAbsent(key);
    // Moving old keys in never moves a key of the current table, so `slot` stays valid.
    if (isGrowing()) drainSome(kSlotsMovedPerInsert);
    return slot;
  }

  // Removes a non-zero `key` and its value; false when it was absent. It leaves no mark behind
  // (a later key of the same probe run moves up into the freed slot), so a store whose keys come
  // and go does not grow, and it allocates nothing, so it cannot fail. Slots returned before
  // are no longer valid.
  bool erase(std::uint64_t key) noexcept {
    if (Slot* s = current_.find(key)) {
      current_.removeAt(current_.indexOf(s), 0);
      return true;
    }
    if (!isGrowing()) return false;
    Slot* s = findUndrained(key);
    if (s == nullptr) return false;
    draining_.removeAt(draining_.indexOf(s), drainNext_);
    return true;
  }

  // Removes every key. A table of at most `keptSlots` slots stays made, its slots emptied, for the
  // keys to come (a store refilled call after call allocates nothing); a larger one is freed.
  void clear(std::size_t keptSlots) noexcept {
    draining_ = Table();
    drainNext_ = 0;
    drainedCount_ = 0;
    if (current_.capacity > keptSlots) {
      current_ = Table();
      return;
    }
    for (std::size_t s = 0; s < current_.segments.size(); ++s) {
      if (current_.segments[s])
        std::fill_n(current_.segments[s].get(), current_.segmentSize(s), Slot{});
    }
    current_.count = 0;
  }

  // Keys stored.
  std::size_t size() const { return current_.count + draining_.count - drainedCount_; }
  // Slots of the tables (both while the old one drains), whether or not their segments are made.
  std::size_t slotCount() const { return current_.capacity + draining_.capacity; }
  // True while an old table is still being drained into the current one.
  bool isGrowing() const { return draining_.capacity != 0; }

  static std::uint64_t keyOf(const Slot& slot) {
    if constexpr (std::is_same<Slot, std::uint64_t>::value) {
      return slot;
    } else {
      return slot.key;
    }
  }

 private:
  // 8192 slots: 64 KiB for a set, 128 KiB for a map of 32-bit values.
  static constexpr unsigned kSegmentShift = 13;
  static constexpr std::size_t kSegmentSlots = std::size_t{1} << kSegmentShift;
  static constexpr std::size_t kInitialCapacity = 64;
  // Old slots moved per insertion while growing. A growth starts at 4/5 of the old capacity C
  // and makes a table of 3C/2, which must grow again at 6C/5 keys: the C old slots are moved
  // within C/4 insertions, by which time the new table holds at most 4C/5 + C/4 keys.
  static constexpr std::size_t kSlotsMovedPerInsert = 4;

  // The address goes through a volatile pointer: GCC 12 compiles a plain __builtin_prefetch of
  // this table's slot to nothing (its analysis of memory effects lets it drop the prefetch).
  static void prefetchAt(const void* address) {
    const void* volatile kept = address;
    __builtin_prefetch(kept);
  }

  static void setKey(Slot& slot, std::uint64_t key) {
    if constexpr (std::is_same<Slot, std::uint64_t>::value) {
      slot = key;
    } else {
      slot.key = key;
    }
  }

  struct Table {
    std::vector<std::unique_ptr<Slot[]>> segments;  // null: a segment of empty slots
    std::size_t capacity = 0;                       // below 2^32
    std::size_t count = 0;                          // keys stored

    Table() = default;
    explicit Table(std::size_t capacity_)
        : segments((capacity_ + kSegmentSlots - 1) / kSegmentSlots), capacity(capacity_) {}
    Table(const Table& other) : Table(other.capacity) {
      count = other.count;
      for (std::size_t s = 0; s < segments.size(); ++s) {
        if (!other.segments[s]) continue;
        const std::size_t n = segmentSize(s);
        segments[s].reset(new Slot[n]);
        for (std::size_t i = 0; i < n; ++i) segments[s][i] = other.segments[s][i];
      }
    }
    Table(Table&& other) noexcept
        : segments(std::move(other.segments)), capacity(other.capacity), count(other.count) {
      other.segments.clear();
      other.capacity = 0;
      other.count = 0;
    }
    Table& operator=(Table other) noexcept {
      segments.swap(other.segments);
      std::swap(capacity, other.capacity);
      std::swap(count, other.count);
      return *this;
    }

    std::size_t segmentSize(std::size_t s) const {
      const std::size_t start = s << kSegmentShift;
      return capacity - start < kSegmentSlots ? capacity - start : kSegmentSlots;
    }
    std::size_t home(std::uint64_t key) const {
      const std::uint64_t mixed = (key * 0x9E3779B97F4A7C15ull) >> 32;
      return static_cast<std::size_t>((mixed * capacity) >> 32);
    }
    std::size_t next(std::size_t i) const { return i + 1 == capacity ? 0 : i + 1; }
    // The slot at `i`, or null inside a segment not made yet.
    Slot* at(std::size_t i) const {
      Slot* segment = segments[i >> kSegmentShift].get();
      return segment != nullptr ? segment + (i & (kSegmentSlots - 1)) : nullptr;
    }

    // Where a probe for `key` starts: an address for prefetching only, never read through (it
    // lies in a segment not made yet when the segment's base is null; a prefetch never faults).
    const void* homeAddress(std::uint64_t key) const {
      if (capacity == 0) return nullptr;
      const std::size_t i = home(key);
      const auto base = reinterpret_cast<std::uintptr_t>(segments[i >> kSegmentShift].get());
      return reinterpret_cast<const void*>(base + (i & (kSegmentSlots - 1)) * sizeof(Slot));
    }

    // The index of a slot of this table.
    std::size_t indexOf(const Slot* slot) const {
      for (std::size_t s = 0;; ++s) {
        const Slot* segment = segments[s].get();
        if (segment != nullptr && slot >= segment && slot < segment + segmentSize(s)) {
          return (s << kSegmentShift) + static_cast<std::size_t>(slot - segment);
        }
      }
    }

    // Empties the slot `hole`, which holds a key, by backward-shift deletion: each later key of
    // the probe run whose home does not lie between the hole and itself moves into the hole,
    // which moves on to where that key was; the run ends at an empty slot. So every key stays
    // reachable from its home through occupied slots, and no mark is left. Slots below `passed`
    // are the part of an old table that the drain has moved (lookups jump over them to `passed`):
    // they count as occupied and are never moved, as in findUndrained.
    void removeAt(std::size_t hole, std::size_t passed) noexcept {
      bool jumped = false;
      std::size_t i = hole;
      for (std::size_t step = 1; step < capacity; ++step) {
        i = next(i);
        if (i < passed) {
          if (jumped) break;  // every slot at or after `passed` has been seen
          jumped = true;
          i = passed;
        }
        if (i == hole) break;  // the whole run was seen
        Slot* slot = at(i);
        if (slot == nullptr || keyOf(*slot) == 0) break;
        const std::size_t h = home(keyOf(*slot));
        const bool staysBehindHole = hole < i ? (hole < h && h <= i) : (hole < h || h <= i);
        if (staysBehindHole) continue;
        *at(hole) = *slot;
        hole = i;
      }
      *at(hole) = Slot{};
      --count;
    }

    Slot* find(std::uint64_t key) const {
      if (capacity == 0) return nullptr;
      for (std::size_t i = home(key);; i = next(i)) {
        Slot* slot = at(i);
        if (slot == nullptr || keyOf(*slot) == 0) return nullptr;  // never full: at most 4/5
        if (keyOf(*slot) == key) return slot;
      }
    }
    // The slot of `key`, or null with `freeAt` the empty slot where it would be stored.
    Slot* findOrFree(std::uint64_t key, std::size_t& freeAt) const {
      for (std::size_t i = home(key);; i = next(i)) {
        Slot* slot = at(i);
        if (slot == nullptr || keyOf(*slot) == 0) {
          freeAt = i;
          return nullptr;
        }
        if (keyOf(*slot) == key) return slot;
      }
    }
    // Stores `key` in the empty slot `i` (making its segment when needed).
    Slot* storeAt(std::size_t i, std::uint64_t key) {
      std::unique_ptr<Slot[]>& segment = segments[i >> kSegmentShift];
      if (!segment) segment.reset(new Slot[segmentSize(i >> kSegmentShift)]());
      Slot& slot = segment[i & (kSegmentSlots - 1)];
      setKey(slot, key);
      ++count;
      return &slot;
    }
    Slot* insertAbsent(std::uint64_t key) {
      for (std::size_t i = home(key);; i = next(i)) {
        std::unique_ptr<Slot[]>& segment = segments[i >> kSegmentShift];
        if (!segment) segment.reset(new Slot[segmentSize(i >> kSegmentShift)]());
        Slot& slot = segment[i & (kSegmentSlots - 1)];
        if (keyOf(slot) != 0) continue;
        setKey(slot, key);
        ++count;
        return &slot;
      }
    }
  };

  bool mustGrow() const { return (current_.count + 1) * 5 > current_.capacity * 4; }

  void startGrowth() {
    // The old table is drained long before this (see kSlotsMovedPerInsert); should it not be, it
    // is drained now, so that no key is ever left behind in a table that is dropped.
    if (isGrowing()) drainSome(draining_.capacity);
    // Made first: when there is no memory, the store stays as it was.
    Table bigger(current_.capacity == 0 ? kInitialCapacity : current_.capacity / 2 * 3);
    if (current_.count != 0) {  // else there is nothing to carry over
      draining_ = std::move(current_);
      drainNext_ = 0;
      drainedCount_ = 0;
    }
    current_ = std::move(bigger);
  }

  // Moves the next `slots` slots of the old table. A key of the old table is never in the new one
  // already: keys are inserted only when find gave null. Each segment of the old table is freed as
  // soon as the drain has passed its last slot; findUndrained never reads below the drain.
  void drainSome(std::size_t slots) {
    const std::size_t end =
        drainNext_ + slots < draining_.capacity ? drainNext_ + slots : draining_.capacity;
    for (; drainNext_ < end; ++drainNext_) {
      const Slot* old = draining_.at(drainNext_);
      if (old != nullptr && keyOf(*old) != 0) {
        *current_.insertAbsent(keyOf(*old)) = *old;
        ++drainedCount_;
      }
      if (((drainNext_ + 1) & (kSegmentSlots - 1)) == 0) {
        draining_.segments[drainNext_ >> kSegmentShift].reset();
      }
    }
    if (drainNext_ == draining_.capacity) {
      draining_ = Table();
      drainNext_ = 0;
      drainedCount_ = 0;
    }
  }

  // The old table's lookup while it drains. Its slots below drainNext_ are moved (and their
  // segments maybe freed), so a probe that reaches them goes on at drainNext_: a key still there
  // lies at or after drainNext_ on its probe chain, whose slots up to it are all occupied, so it
  // is found. A second such jump means every undrained slot was seen.
  Slot* findUndrained(std::uint64_t key) const {
    const Table& t = draining_;
    bool jumped = false;
    for (std::size_t i = t.home(key);; i = t.next(i)) {
      if (i < drainNext_) {
        if (jumped) return nullptr;
        jumped = true;
        i = drainNext_;
      }
      Slot* slot = t.at(i);
      if (slot == nullptr || keyOf(*slot) == 0) return nullptr;
      if (keyOf(*slot) == key) return slot;
    }
  }

  Table current_;
  Table draining_;                // empty unless growing
  std::size_t drainNext_ = 0;     // the next slot of draining_ to move
  std::size_t drainedCount_ = 0;  // keys of draining_ moved into current_ so far
};

}  // namespace dolvan
