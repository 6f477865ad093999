#include "core/staged_names.h"

#include <algorithm>

namespace dolvan {

bool StagedNames::containsHere(std::uint64_t hash) const {
  if (indexed_) return index_->contains(hash);
  return std::find(hashes_.begin(), hashes_.end(), hash) != hashes_.end();
}

bool StagedNames::contains(std::uint64_t hash) const {
  for (const StagedNames* frame = this; frame != nullptr; frame = frame->outer_) {
    if (frame->containsHere(hash)) return true;
  }
  return false;
}

void StagedNames::add(std::uint64_t hash, const std::uint64_t* prefixHashes,
                      std::size_t prefixCount) {
  prefixHashes_.insert(prefixHashes_.end(), prefixHashes, prefixHashes + prefixCount);
  addHash(hash, false);
}

void StagedNames::addMember(std::uint64_t hash, std::string_view role) {
  familyRoles_.append(role.data(), role.size());
  familyRoles_ += '\n';
  addHash(hash, true);
}

bool StagedNames::openFamily(std::string_view owner, std::uint64_t ownerHash, std::uint64_t epoch) {
  if (familyUsed_) return false;
  familyOwner_.assign(owner.data(), owner.size());
  familyOwnerHash_ = ownerHash;
  familyPrefixHash_ = fnv1a64("_", ownerHash);
  familyEpoch_ = epoch;
  familyRoles_.clear();
  familyOpen_ = true;
  familyUsed_ = true;
  return true;
}

bool StagedNames::familyRole(std::string_view candidate, std::string_view& role) const {
  const std::size_t ownerSize = familyOwner_.size();
  if (!familyOpen_ || candidate.size() <= ownerSize + 1 || candidate[ownerSize] != '_' ||
      candidate.compare(0, ownerSize, familyOwner_) != 0) {
    return false;
  }
  role = candidate.substr(ownerSize + 1);
  return role.find('\n') == std::string_view::npos;
}

void StagedNames::addHash(std::uint64_t hash, bool member) {
  // Both lists grow before either is written, so they stay one entry a name if memory runs out.
  if (hashes_.size() == hashes_.capacity()) hashes_.reserve(hashes_.size() * 2 + 16);
  if (isMember_.size() == isMember_.capacity()) isMember_.reserve(hashes_.capacity());
  hashes_.push_back(hash);
  isMember_.push_back(member ? 1 : 0);
  if (indexed_) {
    index_->insert(hash);
  } else if (hashes_.size() > kLinearSearchLimit) {
    if (!index_) index_ = std::make_unique<NameHashSet>();
    for (const std::uint64_t staged : hashes_) index_->insert(staged);
    indexed_ = true;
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
    std::vector<unsigned char>().swap(isMember_);
  } else {
    hashes_.clear();
    isMember_.clear();
  }
  if (prefixHashes_.capacity() > kKeptCapacity) {
    std::vector<std::uint64_t>().swap(prefixHashes_);
  } else {
    prefixHashes_.clear();
  }
  if (index_) index_->clear(kKeptCapacity);
  indexed_ = false;
  familyOpen_ = false;
  familyUsed_ = false;
  familyRoles_.clear();
}

}  // namespace dolvan
