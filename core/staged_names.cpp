/*
 * Gathers a batch of names as 64-bit hashes, with hashes_ and isMember_ running in parallel. For
 * one owner per batch, openFamily fixes the prefix, and claimMember then turns a name
 * "<owner>_<role>" into a hash and a line of role text. Every added hash also sets a bit in
 * filter_, and larger batches are entered in index_ as well. clear empties the batch and allows
 * the next family.
 */
#include "core/staged_names.h"

#include <algorithm>
#include <cstring>

#include "emit/line_text.h"

namespace dolvan {

void StagedNames::add(std::uint64_t hash, const std::uint64_t* prefixHashes,
                      std::size_t prefixCount) {
  prefixHashes_.insert(prefixHashes_.end(), prefixHashes, prefixHashes + prefixCount);
  addHash(hash, false);
}

void StagedNames::growRoles(std::size_t extra) {
  std::size_t capacity = rolesCapacity_ * 2;
  // Doubling may fall short of one long role, or start from 0: a first role of 20 bytes asks for
  // 21 and gets 256.
  if (capacity < rolesSize_ + extra) capacity = rolesSize_ + extra;
  if (capacity < 256) capacity = 256;
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (rolesSize_ != 0) std::memcpy(grown.get(), roles_.get(), rolesSize_);
  roles_ = std::move(grown);
  rolesCapacity_ = capacity;
}

inline void StagedNames::appendRole(std::string_view role) {
  const std::size_t n = role.size();
  // The role needs n + 1 bytes with its '\n': 5 free bytes take a role of 4, while a role of 5
  // grows the buffer.
  if (rolesCapacity_ - rolesSize_ <= n) growRoles(n + 1);
  char* out = roles_.get() + rolesSize_;
  line_text::copyText(out, role.data(), n);
  out[n] = '\n';
  rolesSize_ += n + 1;
}

void StagedNames::addMember(std::uint64_t hash, std::string_view role) {
  appendRole(role);
  addHash(hash, true);
}

bool StagedNames::openFamily(std::string_view owner, std::uint64_t ownerHash, std::uint64_t epoch) {
  // familyUsed_ outlasts familyOpen_: a family closed by claimMember still blocks a second one
  // until clear, so roles_ holds the roles of a single owner.
  if (familyUsed_) return false;
  familyOwner_.assign(owner.data(), owner.size());
  familyOwnerHash_ = ownerHash;
  // FNV-1a runs byte by byte, so hashing a role onward from this value gives the hash of the full
  // name.
  familyPrefixHash_ = fnv1a64("_", ownerHash);
  familyEpoch_ = epoch;
  rolesSize_ = 0;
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
  // The strict bound leaves the last word to the code below: n = 20 compares words at 0 and 8,
  // then at 12; n = 8 skips the loop.
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&wordA, a + i, 8);
    std::memcpy(&wordB, b + i, 8);
    if (wordA != wordB) return false;
  }
  std::memcpy(&wordA, a + n - 8, 8);  // the last 8 bytes, overlapping the words before
  std::memcpy(&wordB, b + n - 8, 8);
  return wordA == wordB;
}

// True when the `n` bytes at `p` hold a '\n', looked for a word at a time: a word XORed with
// '\n' in every byte has a zero byte exactly where it held one.
bool holdsNewline(const char* p, std::size_t n) {
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i] == '\n') return true;
    }
    return false;
  }
  if (n < 8) {  // two words of 4 that overlap
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    head ^= 0x0A0A0A0Au;
    tail ^= 0x0A0A0A0Au;
    // A zero byte minus 1 becomes 0xFF and keeps its high bit under the mask; 'a' (0x61) becomes
    // 0x6B and leaves none. A borrow can mark a wrong byte only above a real zero, so the yes or
    // no stays exact.
    return (((head - 0x01010101u) & ~head) | ((tail - 0x01010101u) & ~tail)) & 0x80808080u;
  }
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  constexpr std::uint64_t kNewlines = 0x0A0A0A0A0A0A0A0Aull;
  std::uint64_t word = 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&word, p + i, 8);
    word ^= kNewlines;
    if (((word - kOnes) & ~word & kHighBits) != 0) return true;
  }
  std::memcpy(&word, p + n - 8, 8);  // the last 8 bytes, overlapping the words before
  word ^= kNewlines;
  return ((word - kOnes) & ~word & kHighBits) != 0;
}

}  // namespace

StagedNames::MemberClaim StagedNames::claimMember(std::string_view candidate, std::uint64_t epoch) {
  const std::size_t ownerSize = familyOwner_.size();
  // The size test comes first because it keeps the next two reads inside candidate. It also
  // refuses an empty role: for owner "op", "op_" is no member but "op_x" is.
  if (!familyOpen_ || candidate.size() <= ownerSize + 1 || candidate[ownerSize] != '_' ||
      !sameBytes(candidate.data(), familyOwner_.data(), ownerSize)) {
    return MemberClaim::notMember;
  }
  const std::string_view role = candidate.substr(ownerSize + 1);
  // A '\n' inside a role would read back as two roles.
  if (holdsNewline(role.data(), role.size())) return MemberClaim::notMember;
  const std::uint64_t hash = fnv1a64(role, familyPrefixHash_);
  if (epoch != familyEpoch_) {
    // A changed epoch ends the family for the rest of the batch; members already staged stay.
    familyOpen_ = false;
    return MemberClaim::notMember;
  }
  if (contains(hash)) return MemberClaim::taken;
  appendRole(role);
  addHash(hash, true);
  return MemberClaim::staged;
}

void StagedNames::addHashGrowing(std::uint64_t hash, bool member) {
  // Both lists grow before either is written, so they stay one entry a name if memory runs out.
  if (hashes_.size() == hashes_.capacity()) hashes_.reserve(hashes_.size() * 2 + 16);
  if (isMember_.size() == isMember_.capacity()) isMember_.reserve(hashes_.capacity());
  hashes_.push_back(hash);
  filter_[filterWord(hash)] |= filterBit(hash);
  isMember_.push_back(member ? 1 : 0);
  if (indexed_) {
    index_->insert(hash);
  } else if (hashes_.size() > kLinearSearchLimit) {
    if (!index_) index_ = std::make_unique<NameHashSet>();
    // Crossing the limit enters the whole batch, the new hash included; later calls insert only
    // their own.
    for (const std::uint64_t staged : hashes_) index_->insert(staged);
    indexed_ = true;
  }
}

bool StagedNames::drewOwnerOf(std::string_view base) const {
  std::uint64_t hash = kFnv1a64OffsetBasis;
  // One running hash tests each prefix that ends before a '_', then the whole base: "op_param_0"
  // looks up "op", "op_param" and "op_param_0".
  for (const char c : base) {
    if (c == '_' && containsHere(hash)) return true;
    hash = fnv1a64(std::string_view(&c, 1), hash);
  }
  return containsHere(hash);
}

void StagedNames::clear() {
  newBases_.clear();
  if (hashes_.capacity() > kKeptCapacity) {
    // Swapping with an empty vector gives the memory back, which clear() would keep, so one huge
    // batch does not hold it for good.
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
  // index_ must be emptied along with indexed_, since the next crossing fills the same set again.
  if (index_) index_->clear(kKeptCapacity);
  indexed_ = false;
  std::fill(std::begin(filter_), std::end(filter_), std::uint64_t{0});
  familyOpen_ = false;
  familyUsed_ = false;
  rolesSize_ = 0;
}

}  // namespace dolvan
