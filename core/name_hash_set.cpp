/*
 * Answers membership over 64-bit hashes, with 0 diverted to a flag and the rest to the slot table,
 * and checks a list of hashes for repeats.
 */
#include "core/name_hash_set.h"

#include <algorithm>

namespace dolvan {

bool allDistinctHashes(const std::vector<std::uint64_t>& hashes,
                       std::vector<std::uint64_t>& scratch) {
  constexpr std::size_t kPairwiseLimit = 64;
  if (hashes.size() <= kPairwiseLimit) {
    for (std::size_t i = 1; i < hashes.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (hashes[i] == hashes[j]) return false;
      }
    }
    return true;
  }
  // Sorting a copy keeps the caller's order and makes equal hashes neighbours, which one pass then
  // finds.
  scratch.assign(hashes.begin(), hashes.end());
  std::sort(scratch.begin(), scratch.end());
  return std::adjacent_find(scratch.begin(), scratch.end()) == scratch.end();
}

bool NameHashSet::contains(std::uint64_t hash) const {
  if (hash == 0) return zeroInserted_;
  return slots_.find(hash) != nullptr;
}

bool NameHashSet::insert(std::uint64_t hash) {
  if (hash == 0) {
    if (zeroInserted_) return false;
    zeroInserted_ = true;
    return true;
  }
  bool inserted = false;
  slots_.findOrInsert(hash, inserted);
  return inserted;
}

void NameHashSet::insertNew(std::uint64_t hash) {
  if (hash == 0) {
    zeroInserted_ = true;
    return;
  }
  // Nothing checks for the hash here: one already stored would take a second slot, count twice in
  // size() and survive one erase().
  slots_.insertAbsent(hash);
}

}  // namespace dolvan
