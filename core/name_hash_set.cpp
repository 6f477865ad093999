#include "core/name_hash_set.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace dolvan {

namespace {

std::uint64_t* allocateZeroedSlots(std::size_t capacity) {
  if (capacity == 0) return nullptr;
  void* slots = std::calloc(capacity, sizeof(std::uint64_t));
  if (slots == nullptr) throw std::bad_alloc();
  return static_cast<std::uint64_t*>(slots);
}

}  // namespace

NameHashSet::Table::Table(std::size_t capacity_)
    : slots(allocateZeroedSlots(capacity_)), capacity(capacity_) {
  for (std::size_t c = capacity; c > 1; c >>= 1) --shift;
}

NameHashSet::Table::Table(const Table& other)
    : slots(allocateZeroedSlots(other.capacity)),
      capacity(other.capacity),
      count(other.count),
      shift(other.shift) {
  if (capacity != 0) std::memcpy(slots, other.slots, capacity * sizeof(std::uint64_t));
}

NameHashSet::Table::~Table() {
  std::free(slots);
}

void NameHashSet::Table::swap(Table& other) noexcept {
  std::swap(slots, other.slots);
  std::swap(capacity, other.capacity);
  std::swap(count, other.count);
  std::swap(shift, other.shift);
}

bool NameHashSet::Table::contains(std::uint64_t hash) const {
  if (capacity == 0) return false;
  const std::size_t mask = capacity - 1;
  for (std::size_t i = home(hash);; i = (i + 1) & mask) {
    if (slots[i] == hash) return true;
    if (slots[i] == 0) return false;  // never full: at most half the slots are occupied
  }
}

void NameHashSet::Table::insertAbsent(std::uint64_t hash) {
  const std::size_t mask = capacity - 1;
  std::size_t i = home(hash);
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = hash;
  ++count;
}

bool NameHashSet::contains(std::uint64_t hash) const {
  if (hash == 0) return zeroInserted_;
  return current_.contains(hash) || draining_.contains(hash);
}

bool NameHashSet::insert(std::uint64_t hash) {
  if (contains(hash)) return false;
  insertNew(hash);
  return true;
}

void NameHashSet::insertNew(std::uint64_t hash) {
  if (hash == 0) {
    zeroInserted_ = true;
    ++size_;
    return;
  }
  if ((current_.count + 1) * 2 > current_.capacity) startGrowth();
  current_.insertAbsent(hash);
  ++size_;
  if (isGrowing()) drainSome(kSlotsMovedPerInsert);
}

void NameHashSet::startGrowth() {
  // The old table is drained long before this (see kSlotsMovedPerInsert); should it not be, it is
  // drained now, so that no hash is ever left behind in a table that is dropped.
  if (isGrowing()) drainSome(draining_.capacity);
  // Made first: when there is no memory, the set stays as it was.
  Table bigger(current_.capacity == 0 ? kInitialCapacity : current_.capacity * 2);
  if (current_.count != 0) {  // else there is nothing to carry over
    draining_ = std::move(current_);
    drainNext_ = 0;
  }
  current_ = std::move(bigger);
}

// Copies the next `slots` slots of the old table; the old table stays intact (its probe chains
// still answer lookups) until its last slot is copied, then it is freed. A hash of the old table
// is never in the new one already: insert() looks in both tables before storing.
void NameHashSet::drainSome(std::size_t slots) {
  const std::size_t end =
      drainNext_ + slots < draining_.capacity ? drainNext_ + slots : draining_.capacity;
  for (; drainNext_ < end; ++drainNext_) {
    const std::uint64_t hash = draining_.slots[drainNext_];
    if (hash != 0) current_.insertAbsent(hash);
  }
  if (drainNext_ == draining_.capacity) {
    draining_ = Table();
    drainNext_ = 0;
  }
}

}  // namespace dolvan
