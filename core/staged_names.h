// StagedNames: the names one recorded call has drawn and not yet made permanent.
//
// A name drawn for a block is only declared in the generated program once the block is written.
// So the names a call draws are held here, as the same 64-bit hashes the name registry keeps
// (core/name_registry.h), and searched alongside the registry while the call composes its block:
// the block commit enters them into the registry when the block is written, and the end of the
// call drops whatever is still staged. A call that is refused, or whose block fails, therefore
// leaves no name taken, and a retry draws the same names again.
//
// The counters behind uniqueName are the registry's and are not staged: a number drawn stays used
// up (context_1 follows a context_0 that failed). A call only notes the bases whose counters it
// started, so that a failed call can take back the counters of the sub-objects of what it drew:
// "context_3_config" below a context_3 that was never made can never be drawn again by the
// recording, and a refused create must not cost memory however often the host repeats it.
//
// A call made from inside another (a host log callback that calls back into the library on the
// same thread) stages its names in a frame of its own whose `outer` is the call it interrupted,
// so it sees the outer call's names as taken without being able to land or drop them.
//
// A frame can also hold one open family: the sub-object names "<owner>_<role>" of a name this
// call drew (an op variable and its parameters, tensors and arrays), claimed while the registry
// knew that no taken name began with "<owner>_". Such a member is staged like any name, so the
// rest of the call sees it, and is marked as a member with its role noted: when the block lands
// the registry keeps the owner with its list of roles instead of every member's name
// (core/name_registry.h). The frame only holds what the registry told it; the registry decides.
//
// Cheap per call: a short list searched linearly, with a hash index built only when one call
// draws many names (a large op config or execute). Not locked: used under the recorder's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/name_hash_set.h"

namespace dolvan {

class StagedNames {
 public:
  explicit StagedNames(const StagedNames* outer = nullptr) : outer_(outer) {}
  StagedNames(const StagedNames&) = delete;
  StagedNames& operator=(const StagedNames&) = delete;

  // True when this frame or one of the calls it interrupted holds `hash`.
  bool contains(std::uint64_t hash) const {
    for (const StagedNames* frame = this; frame != nullptr; frame = frame->outer_) {
      if (frame->containsHere(hash)) return true;
    }
    return false;
  }
  // True when this frame itself holds `hash`.
  bool containsHere(std::uint64_t hash) const {
    if ((filter_[filterWord(hash)] & filterBit(hash)) == 0) return false;
    if (indexed_) return index_->contains(hash);
    for (const std::uint64_t staged : hashes_) {
      if (staged == hash) return true;
    }
    return false;
  }
  // Stages a hash that contains() has just reported absent, with the hashes of its name's
  // owner-shaped prefixes (core/name_registry.h), which the registry keeps once the name lands.
  void add(std::uint64_t hash, const std::uint64_t* prefixHashes = nullptr,
           std::size_t prefixCount = 0);
  // The hashes staged in this frame, in the order they were drawn, members of the family included.
  const std::vector<std::uint64_t>& hashes() const { return hashes_; }
  // Whether hashes()[i] is a member of the family (else a name of its own).
  bool isMember(std::size_t i) const { return isMember_[i] != 0; }
  // The owner-shaped prefixes of the names of their own staged here.
  const std::vector<std::uint64_t>& prefixHashes() const { return prefixHashes_; }

  // ----- the family (see the file comment) -----
  // Opens the family of `owner`, whose name hashes to `ownerHash`, at the registry's adoption
  // count `epoch`. At most one family a frame: false when this frame opened one already.
  bool openFamily(std::string_view owner, std::uint64_t ownerHash, std::uint64_t epoch);
  // What claimMember did with a candidate.
  enum class MemberClaim {
    notMember,  // not a member: no family open, or not "<owner>_<role>" (see claimMember)
    staged,     // staged as a member: the candidate is the name
    taken,      // a member whose hash a call in flight holds: the candidate is not free
  };
  // The claim of `candidate` as a member, in one step. A member is "<owner>_<role>" of the open
  // family, its role not empty and holding no '\n', while the registry's adoption count is still
  // the `epoch` the family was opened at: then it is staged, with the hash of its whole name (the
  // owner's hash carried on over "_<role>"), unless contains() has that hash (taken). At another
  // count the family is closed, since a name taken meanwhile may lie below the owner, and the
  // candidate is notMember like every other name.
  MemberClaim claimMember(std::string_view candidate, std::uint64_t epoch);
  // Stages the member "<owner>_<role>" whose hash is `hash` (absent: contains() said so).
  void addMember(std::uint64_t hash, std::string_view role);
  // No more members: later names under the owner are names of their own.
  void closeFamily() { familyOpen_ = false; }
  std::uint64_t familyEpoch() const { return familyEpoch_; }
  bool hasMembers() const { return rolesSize_ != 0; }
  std::string_view familyOwner() const { return familyOwner_; }
  std::uint64_t familyOwnerHash() const { return familyOwnerHash_; }
  std::uint64_t familyPrefixHash() const { return familyPrefixHash_; }
  // The members' roles in the order claimed, each followed by '\n'.
  std::string_view familyRoles() const { return {roles_.get(), rolesSize_}; }
  // Notes a base whose counter this call started.
  void noteNewBase(const std::string& base) { newBases_.push_back(base); }
  const std::vector<std::string>& newBases() const { return newBases_; }
  // True when this frame staged `base` itself or one of its prefixes that ends before a '_'
  // ("context_3" for "context_3_config"): the base names a sub-object of a name this call drew.
  bool drewOwnerOf(std::string_view base) const;
  // Drops every staged hash, noted base and the family; memory kept for the next call unless one
  // call drew very many names.
  void clear();
  // Makes this frame the frame of a call interrupting `outer` (null for an outermost call).
  void setOuter(const StagedNames* outer) { outer_ = outer; }

 private:
  // Up to this many hashes are searched one by one; beyond it the index answers.
  static constexpr std::size_t kLinearSearchLimit = 32;
  // A list that grew beyond this many hashes is released when cleared, not kept; so is an index of
  // more slots.
  static constexpr std::size_t kKeptCapacity = 4096;

  void addHash(std::uint64_t hash, bool member) {
    if (!indexed_ && hashes_.size() < kLinearSearchLimit && hashes_.size() < hashes_.capacity() &&
        isMember_.size() < isMember_.capacity()) {
      hashes_.push_back(hash);  // the common case: room in both lists, and no index to keep
      isMember_.push_back(member ? 1 : 0);
      filter_[filterWord(hash)] |= filterBit(hash);
      return;
    }
    addHashGrowing(hash, member);
  }
  // addHash when a list must grow or the index be kept.
  void addHashGrowing(std::uint64_t hash, bool member);

  std::vector<std::uint64_t> hashes_;
  std::vector<unsigned char> isMember_;  // one per hash
  std::vector<std::uint64_t> prefixHashes_;
  std::vector<std::string> newBases_;
  // Every staged hash, once there are many (`indexed_`); kept emptied between calls.
  std::unique_ptr<NameHashSet> index_;
  bool indexed_ = false;
  // A bit for every staged hash, chosen by its top 8 bits: a hash whose bit is clear is not
  // staged, which answers most searches without one (a call stages a few tens of hashes).
  static std::size_t filterWord(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 62); }
  static std::uint64_t filterBit(std::uint64_t hash) {
    return std::uint64_t{1} << ((hash >> 56) & 63);
  }
  std::uint64_t filter_[4] = {};
  const StagedNames* outer_;

  bool familyOpen_ = false;
  bool familyUsed_ = false;  // a family was opened since the last clear
  std::string familyOwner_;
  std::uint64_t familyOwnerHash_ = 0;
  std::uint64_t familyPrefixHash_ = 0;  // the hash of "<owner>_"
  std::uint64_t familyEpoch_ = 0;
  // familyRoles(), in a buffer of its own: a role is copied in with no call while there is room.
  std::unique_ptr<char[]> roles_;
  std::size_t rolesSize_ = 0;
  std::size_t rolesCapacity_ = 0;
  // Appends `role` and its '\n' to familyRoles(); on std::bad_alloc they are as they were.
  void appendRole(std::string_view role);
  void growRoles(std::size_t extra);
};

}  // namespace dolvan
