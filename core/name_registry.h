// The names of the generated program: every identifier its blocks declare, and the counters that
// number them.
//
// Two ways to draw a name, and every declared identifier is drawn through one of them:
//   uniqueName("context")              -> "context_0", "context_1" ...   (a counter per base)
//   claimName("context_0_buffer")      -> "context_0_buffer", or a fresh name derived from it
// Both mark the name taken, so no two declarations share it, whatever names the client passed:
// an op named "x_0_param" cannot become the parameter "x_0_param_0" of an op "x" drawn before it,
// a graph named "buffer" cannot become the buffer of a contextGetBinary on the same context.
//
// Taken names are kept as their 64-bit FNV-1a hashes (core/name_hash_set.h), 10 to 15 bytes a
// name, not as strings. The one consequence: a name whose hash equals that of a name taken before
// is reported taken although it is free (a false "taken"), and so draws a suffix like any taken
// name (claimName gives a derived name, uniqueName skips the number). That is harmless: a name
// is still never handed out twice, because a name that was handed out always reports taken. It
// is also rare (about one pair among 6 * 10^9 names is expected to share a hash) and the same on
// every build, since the hash is fixed. Without such a pair every name is exactly as it would be
// with the names themselves kept.
//
// The counters of uniqueName are kept the same way, by the hash of their base (16 bytes a slot of
// core/hashed_slots.h, where a map of strings held about 100 bytes a base and rehashed the whole
// map at once as it grew): two bases sharing a hash would share one counter, so one of them would
// skip numbers, never repeat one. As rare, and as harmless.
//
// Drawing against a StagedNames (core/staged_names.h) leaves the name staged there instead of taken
// here: it counts as taken for the rest of the call, and only adopt() makes it permanent, once the
// block that declares it has been written. The counters advance either way.
//
// Families: how the registry keeps ~26 names a node in a few bytes. A node's op variable N is
// drawn ("context_0_net_conv_0"), then every sub-object of the node is claimed as "N_<role>"
// ("N_params", "N_param_0_scalar", "N_input_1_dims" ...). A call may open N's family right after
// drawing N (openFamily): when the registry can show that no taken name begins with "N_", every
// "N_<role>" is free unless this call (or one it interrupted) staged it, so those claims cost no
// look into the big tables; and when the block lands the registry keeps N once, with a reference
// to its list of roles (core/role_lists.h, shared by every node of the same shape), instead of
// every member. The set of taken names is thus the union of
//   - names of their own: a set of hashes, as above;
//   - members: "M_<role>" for every owner M kept with a list holding <role>;
// and every question "is X taken?" asks both: X's hash among the names of their own, and for
// each owner-shaped prefix P of X (a prefix that ends in a digit and is followed by '_' in X, as
// every owner does: owners are drawn names, "<base>_<n>") whether P is an owner whose list holds
// the rest of X. The answers are those of a registry that kept every member's name, save that a
// member is matched by owner and role rather than by its whole name's hash (as rare a difference
// as the false "taken" above).
// Why "no taken name begins with N_" can be shown cheaply: (1) a name of its own that begins with
// "N_" has N as an owner-shaped prefix (N ends in a digit), and the registry keeps the hashes of
// every such prefix of its names of their own (one set, mostly of a few shared prefixes such as
// "context_0"); an owner that begins with "N_" is itself a name of its own, so the same look
// finds it. (2) A member "M_<role>" that begins with "N_" has an owner M shorter than N (N was
// free, so M is not N; a longer M begins with "N_", see (1)), so M is an owner-shaped prefix of
// N, and M's list has a role beginning with the rest of N and '_': the few owner-shaped prefixes
// of N are looked up. A name another call lands while the family is open (a call made from a log
// callback) ends the family's shortcut: the rest of its members are claimed as names of their
// own.
//
// A plain value (copyable), not locked: DolvanRecorder owns the one registry of the process and
// draws from it under its lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/hashed_slots.h"
#include "core/name_hash_set.h"
#include "core/role_lists.h"
#include "core/staged_names.h"

namespace dolvan {

class NameRegistry {
 public:
  NameRegistry() = default;
  // A registry whose names `taken` are in use from the start (the program frame's own).
  explicit NameRegistry(std::initializer_list<const char*> taken);

  // Marks `name` in use without drawing it, so that neither draw ever hands it out (a name that
  // the program's headers define as a macro); no counter moves.
  void reserve(std::string_view name) { insertOwn(name); }

  // "<base>_<n>", n counting from 0 per base and never reset. A value whose name is taken
  // already is skipped; the counter still advances past it, so no number is handed out twice.
  std::string uniqueName(const std::string& base);
  // A name used as it stands ("<owner>_<role>"): `candidate` itself (moved, not copied) when it
  // is free, else the fresh name uniqueName(candidate). Either way the result is taken.
  std::string claimName(std::string candidate);
  // The same two draws, with the result staged in `staged` rather than taken here; a name held by
  // `staged` (or a call it interrupted) counts as taken.
  std::string uniqueName(const std::string& base, StagedNames& staged);
  std::string claimName(std::string candidate, StagedNames& staged);
  // claimName(candidate, staged) with the candidate composed in `name`, whose buffer is kept:
  // `name` is left untouched when it is free (as a member of an open family most often), and
  // holds the fresh name derived from it otherwise.
  void claimInPlace(std::string& name, StagedNames& staged) {
    // Below an open family's owner nothing is taken but what the calls in flight staged
    // (openFamily); once a name was taken meanwhile, the rest are names of their own.
    const StagedNames::MemberClaim member = staged.claimMember(name, adoptions_);
    if (member != StagedNames::MemberClaim::staged) claimUnlessMember(name, staged, member);
  }
  // uniqueName(base, staged) written into `out`, whose buffer it reuses. `base` must not be `out`.
  void uniqueName(const std::string& base, StagedNames& staged, std::string& out);
  // Opens the family of `owner` in `staged` (see the file comment): true when from now on the
  // claims "<owner>_<role>" of this call are members. Only for a name this call has just drawn
  // and staged, that ends in a digit, and below which no taken name lies; else false, and the
  // claims go on as names of their own.
  bool openFamily(const std::string& owner, StagedNames& staged);
  // openFamily(owner, staged) followed by claimName("<owner>_<role>", staged) for each of
  // `roles` (each followed by '\n') and the family's close, when every claim would give the
  // candidate itself: true, with the same names staged as those steps stage. Otherwise false
  // with nothing staged and the family not opened, so that the caller can take the steps.
  // `memberHashes`, when not null, holds the members' hashes in the order of `roles` (the 64-bit
  // FNV-1a hash of each whole name "<owner>_<role>"), no two alike: made ahead, outside the lock.
  bool claimFamily(const std::string& owner, std::string_view roles,
                   const std::uint64_t* memberHashes, StagedNames& staged);
  // The hashes of the members "<owner>_<role>" of `roles` (each followed by '\n'), in order,
  // into `out`, as claimFamily takes them: a pure function, for use outside the lock.
  static void hashMembers(std::string_view owner, std::string_view roles,
                          std::vector<std::uint64_t>& out);
  // Takes every name staged in `staged` (its own frame only) for good and empties it. All or
  // nothing: when memory runs out on the way (std::bad_alloc) the registry takes back what it
  // had taken of them and `staged` is left as it was, so that a block whose names cannot be kept
  // can be taken back too.
  void adopt(StagedNames& staged);
  // Drops what `staged` holds for a call that did not land: its names stay free, and the
  // counters it started for sub-objects of those names go too (see core/staged_names.h). The
  // counters of other bases keep the numbers drawn.
  void discard(StagedNames& staged) noexcept;
  // True when `name` has been drawn or given as taken; also true, rarely, for a name that shares
  // its hash with one of those (see the file comment). False means free.
  bool isTaken(std::string_view name) const;
  // Owners kept with a list of roles, and the distinct lists (for tests and benchmarks).
  std::size_t ownerCount() const { return owners_.size(); }
  std::size_t roleListCount() const { return roleLists_.size(); }

 private:
  // claimInPlace of a name that claimMember did not stage as `member` tells.
  void claimUnlessMember(std::string& name, StagedNames& staged, StagedNames::MemberClaim member);
  std::string draw(const std::string& base, StagedNames* staged);
  void draw(const std::string& base, StagedNames* staged, std::string& name);
  // Takes `name` (here, or in `staged` when given) when it is free; false when it is taken.
  bool take(std::string_view name, StagedNames* staged);
  // The hash of `name`, with the hashes of its owner-shaped prefixes, and their lengths, left in
  // prefixes_ (see the file comment).
  std::uint64_t scan(std::string_view name) const;
  // True when `name`, whose hash is `hash` and whose prefixes scan() has just listed, is taken
  // here (not counting staged names).
  bool takenHere(std::string_view name, std::uint64_t hash) const;
  // True when the owner whose hash is `ownerHash` is kept with a list holding `role`.
  bool isMemberOf(std::uint64_t ownerHash, std::string_view role) const;
  // Takes `name` for good as a name of its own, its owner-shaped prefixes with it.
  void insertOwn(std::string_view name);
  // insertOwn within adopt: what it adds is noted for adopt to take back.
  void insertOwnUndoable(std::string_view name);
  // adopt's work; what it adds to taken_, ownerPrefixes_ and owners_ is noted first in the undo
  // lists below, so that a failure part way can remove exactly that.
  void adoptNoting(StagedNames& staged);
  void insertUndoable(NameHashSet& set, std::vector<std::uint64_t>& undo, std::uint64_t hash);
  // Takes for good the members of the family that `staged` holds, one by one, as names of their
  // own: when no owner can be kept for them.
  void insertMembersAsOwn(const StagedNames& staged);

  // The counter of the base whose hash is `baseHash`; `started` tells that it is new, at 0.
  std::uint32_t& counterOf(std::uint64_t baseHash, bool& started);
  // Forgets the counter of the base whose hash is `baseHash`: its next draw starts again at 0.
  void dropCounter(std::uint64_t baseHash) noexcept;

  HashedSlots<std::uint32_t> counters_;
  // Hash 0 has no slot (it is the empty mark): its counter is kept here.
  std::uint32_t zeroHashCounter_ = 0;
  bool zeroHashCounterStarted_ = false;
  NameHashSet taken_;                  // names of their own
  NameHashSet ownerPrefixes_;          // the owner-shaped prefixes of the names of their own
  HashedSlots<std::uint32_t> owners_;  // owner's hash -> its list of roles
  RoleLists roleLists_;
  std::uint64_t adoptions_ = 0;  // adopt() calls: a family opened before one lost its shortcut

  struct Prefix {
    std::uint64_t hash;
    std::size_t length;
  };
  mutable std::vector<Prefix> prefixes_;  // scan()'s result, kept for its memory
  std::vector<std::uint64_t> prefixHashes_;
  std::vector<std::uint64_t> memberHashes_;  // claimFamily's, kept for their memory
  std::vector<std::uint64_t> sortedHashes_;
  // What the adopt in progress added, for taking it back (kept for their memory).
  std::vector<std::uint64_t> addedTaken_;
  std::vector<std::uint64_t> addedOwnerPrefixes_;
  std::uint64_t addedOwner_ = 0;  // 0: none
};

}  // namespace dolvan
