// NameHashSet: the taken names of the generated program, kept as 64-bit hashes.
//
// The name registry must never hand out a name twice, for the life of the process, and a recording
// declares tens of identifiers per call; keeping every name as a string cost more than 100 bytes
// and a node allocation per name, and a whole-table rehash every time the table doubled. This set
// keeps 8 bytes per slot in one flat array: open addressing, a power-of-two capacity, linear
// probing, at most half full.
//
// Growth is incremental: when the table would pass half full, a table of twice the capacity takes
// every later insertion, and each insertion also copies the next few slots of the old table into
// it; lookups ask both tables until the old one is drained and freed. So no single insertion pays
// for moving the whole set. The old table is drained long before the new one is half full (see
// kSlotsMovedPerInsert), so at most two tables exist at once.
//
// The set is exact over hashes: contains(h) is true exactly when insert(h) was called. Callers
// that hash names accept that two names sharing a hash look alike (see NameRegistry).
// A plain value: copyable, movable, not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dolvan {

// FNV-1a, 64 bits, over the bytes of `text`: the fixed hash of the taken names, the same on every
// build and platform, so that which names draw a suffix is the same for every recording of the
// same calls. `hash` continues a running hash: fnv1a64(b, fnv1a64(a)) == fnv1a64(a + b).
constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ull;
constexpr std::uint64_t fnv1a64(std::string_view text, std::uint64_t hash = kFnv1a64OffsetBasis) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnv1a64Prime;
  }
  return hash;
}

class NameHashSet {
 public:
  // True when `hash` was not in the set; it is in the set afterwards either way.
  bool insert(std::uint64_t hash);
  // Stores a hash that is known not to be in the set (contains() said so and nothing has been
  // inserted since that could have added it), saving insert()'s second look at the table.
  void insertNew(std::uint64_t hash);
  bool contains(std::uint64_t hash) const;
  // Number of distinct hashes inserted.
  std::size_t size() const { return size_; }
  // Slots held by the tables (both while the old one drains): the memory is 8 bytes a slot.
  std::size_t slotCount() const { return current_.capacity + draining_.capacity; }
  // True while an old table is still being drained into the current one.
  bool isGrowing() const { return draining_.capacity != 0; }

 private:
  // One open-addressing table. Slot value 0 marks an empty slot (hash 0 itself is kept aside in
  // zeroInserted_). The home slot of a hash is taken from its high bits after a multiplicative
  // mix, so that names differing only in their last characters spread over the table.
  // The slots come from calloc, not a value-initialised vector: a large calloc is fresh zero
  // pages that the kernel supplies as they are first touched, so making a table of tens of
  // megabytes does not stop the insertion that starts a growth for the time it takes to fill
  // them with zeros; the faults spread over the insertions that follow.
  struct Table {
    std::uint64_t* slots = nullptr;  // `capacity` slots; capacity is 0 or a power of two
    std::size_t capacity = 0;
    std::size_t count = 0;  // occupied slots
    unsigned shift = 64;    // 64 - log2(capacity)

    Table() = default;
    explicit Table(std::size_t capacity);  // throws std::bad_alloc when there is no memory
    Table(const Table& other);
    Table(Table&& other) noexcept { swap(other); }
    Table& operator=(Table other) noexcept {
      swap(other);
      return *this;
    }
    ~Table();
    void swap(Table& other) noexcept;

    bool contains(std::uint64_t hash) const;
    // Stores a non-zero hash known to be absent.
    void insertAbsent(std::uint64_t hash);
    std::size_t home(std::uint64_t hash) const {
      return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift);
    }
  };

  // Old slots copied per insertion while growing. The new table starts with twice the old
  // capacity C and is grown again once it holds C hashes; copying 4 slots an insertion drains the
  // old table's C slots within C/4 insertions, by which time the new one holds at most C/4 new
  // hashes plus the C/2 copied ones.
  static constexpr std::size_t kSlotsMovedPerInsert = 4;
  static constexpr std::size_t kInitialCapacity = 64;

  void startGrowth();
  void drainSome(std::size_t slots);

  Table current_;
  Table draining_;             // empty unless growing
  std::size_t drainNext_ = 0;  // the next slot of draining_ to copy
  bool zeroInserted_ = false;  // hash 0 has no slot: it is the empty mark
  std::size_t size_ = 0;
};

}  // namespace dolvan
