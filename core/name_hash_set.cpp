#include "core/name_hash_set.h"

namespace dolvan {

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
  slots_.insertAbsent(hash);
}

}  // namespace dolvan
