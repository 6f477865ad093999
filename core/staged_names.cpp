#include "core/staged_names.h"

#include <algorithm>
#include <cstring>

namespace dolvan {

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

namespace {

// a == b over their first `n` bytes: for the owner of a family (a few tens of bytes), 8 at a time
// with no call.
bool sameBytes(const char* a, const char* b, std::size_t n) {
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  std::uint64_t wordA = 0;
  std::uint64_t wordB = 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&wordA, a + i, 8);
    std::memcpy(&wordB, b + i, 8);
    if (wordA != wordB) return false;
  }
  std::memcpy(&wordA, a + n - 8, 8);  // the last 8 bytes, overlapping the words before
  std::memcpy(&wordB, b + n - 8, 8);
  return wordA == wordB;
}

}  // namespace

StagedNames::MemberClaim StagedNames::claimMember(std::string_view candidate, std::uint64_t epoch) {
  const std::size_t ownerSize = familyOwner_.size();
  if (!familyOpen_ || candidate.size() <= ownerSize + 1 || candidate[ownerSize] != '_' ||
      !sameBytes(candidate.data(), familyOwner_.data(), ownerSize)) {
    return MemberClaim::notMember;
  }
  const std::string_view role = candidate.substr(ownerSize + 1);
  // The member's hash and whether the role holds a '\n', in one pass.
  std::uint64_t hash = familyPrefixHash_;
  bool newline = false;
  for (const char c : role) {
    newline |= c == '\n';
    hash = (hash ^ static_cast<unsigned char>(c)) * kFnv1a64Prime;
  }
  if (newline) return MemberClaim::notMember;
  if (epoch != familyEpoch_) {
    familyOpen_ = false;
    return MemberClaim::notMember;
  }
  if (contains(hash)) return MemberClaim::taken;
  addMember(hash, role);
  return MemberClaim::staged;
}

void StagedNames::addHash(std::uint64_t hash, bool member) {
  if (!indexed_ && hashes_.size() < kLinearSearchLimit && hashes_.size() < hashes_.capacity() &&
      isMember_.size() < isMember_.capacity()) {
    hashes_.push_back(hash);  // the common case: room in both lists, and no index to keep
    isMember_.push_back(member ? 1 : 0);
    return;
  }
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
