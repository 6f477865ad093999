#include "core/staged_names.h"

#include <algorithm>

namespace dolvan {

bool StagedNames::containsHere(std::uint64_t hash) const {
  if (index_) return index_->contains(hash);
  return std::find(hashes_.begin(), hashes_.end(), hash) != hashes_.end();
}

bool StagedNames::contains(std::uint64_t hash) const {
  for (const StagedNames* frame = this; frame != nullptr; frame = frame->outer_) {
    if (frame->containsHere(hash)) return true;
  }
  return false;
}

void StagedNames::add(std::uint64_t hash) {
  hashes_.push_back(hash);
  if (index_) {
    index_->insert(hash);
  } else if (hashes_.size() > kLinearSearchLimit) {
    auto index = std::make_unique<NameHashSet>();
    for (const std::uint64_t staged : hashes_) index->insert(staged);
    index_ = std::move(index);
  }
}

bool StagedNames::drewOwnerOf(std::string_view base) const {
  std::uint64_t hash = kFnv1a64OffsetBasis;
  for (const char c : base) {
    if (c == '_' && containsHere(hash)) return true;
    hash = fnv1a64(std::string_view(&c, 1), hash);
  }
  return containsHere(hash);
}

void StagedNames::clear() {
  newBases_.clear();
  if (hashes_.capacity() > kKeptCapacity) {
    std::vector<std::uint64_t>().swap(hashes_);
  } else {
    hashes_.clear();
  }
  index_.reset();
}

}  // namespace dolvan
