#include "core/name_registry.h"

#include <algorithm>
#include <utility>

#include "emit/value_text.h"

namespace dolvan {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

NameRegistry::NameRegistry(std::initializer_list<const char*> taken) {
  for (const char* name : taken) insertOwn(name);
}

std::uint64_t NameRegistry::scan(std::string_view name) const {
  prefixes_.clear();
  std::uint64_t hash = kFnv1a64OffsetBasis;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '_' && i > 0 && isDigit(name[i - 1])) prefixes_.push_back({hash, i});
    hash = fnv1a64(name.substr(i, 1), hash);
  }
  return hash;
}

bool NameRegistry::isMemberOf(std::uint64_t ownerHash, std::string_view role) const {
  if (ownerHash == 0) return false;  // never an owner: 0 marks an empty slot
  const auto* owner = owners_.find(ownerHash);
  return owner != nullptr && roleLists_.contains(owner->value, fnv1a64(role));
}

bool NameRegistry::takenHere(std::string_view name, std::uint64_t hash) const {
  if (taken_.contains(hash)) return true;
  if (owners_.size() == 0) return false;
  for (const Prefix& prefix : prefixes_) {
    if (isMemberOf(prefix.hash, name.substr(prefix.length + 1))) return true;
  }
  return false;
}

bool NameRegistry::isTaken(std::string_view name) const {
  const std::uint64_t hash = scan(name);
  return takenHere(name, hash);
}

void NameRegistry::insertOwn(std::string_view name) {
  const std::uint64_t hash = scan(name);
  taken_.insert(hash);
  for (const Prefix& prefix : prefixes_) ownerPrefixes_.insert(prefix.hash);
  ++adoptions_;  // taken at once: like a landed call, it ends the shortcut of an open family
}

bool NameRegistry::take(std::string_view name, StagedNames* staged) {
  const std::uint64_t hash = scan(name);
  if (staged != nullptr && staged->contains(hash)) return false;
  if (takenHere(name, hash)) return false;
  if (staged == nullptr) {
    taken_.insertNew(hash);
    for (const Prefix& prefix : prefixes_) ownerPrefixes_.insert(prefix.hash);
    ++adoptions_;
    return true;
  }
  prefixHashes_.clear();
  for (const Prefix& prefix : prefixes_) prefixHashes_.push_back(prefix.hash);
  staged->add(hash, prefixHashes_.data(), prefixHashes_.size());
  return true;
}

std::uint32_t& NameRegistry::counterOf(std::uint64_t baseHash, bool& started) {
  if (baseHash == 0) {
    started = !zeroHashCounterStarted_;
    zeroHashCounterStarted_ = true;
    return zeroHashCounter_;
  }
  return counters_.findOrInsert(baseHash, started)->value;
}

void NameRegistry::dropCounter(std::uint64_t baseHash) noexcept {
  if (baseHash == 0) {
    zeroHashCounter_ = 0;
    zeroHashCounterStarted_ = false;
    return;
  }
  counters_.erase(baseHash);
}

void NameRegistry::draw(const std::string& base, StagedNames* staged, std::string& name) {
  const std::uint64_t baseHash = fnv1a64(base);
  bool started = false;
  std::uint32_t& counter = counterOf(baseHash, started);
  if (started && staged != nullptr) staged->noteNewBase(base);
  name.reserve(base.size() + 11);
  name = base;
  name += '_';
  const std::size_t prefixLength = name.size();
  for (;;) {
    name.resize(prefixLength);
    appendDecimal(name, counter);
    ++counter;
    if (take(name, staged)) return;
  }
}

std::string NameRegistry::draw(const std::string& base, StagedNames* staged) {
  std::string name;
  draw(base, staged, name);
  return name;
}

std::string NameRegistry::uniqueName(const std::string& base) {
  return draw(base, nullptr);
}

std::string NameRegistry::uniqueName(const std::string& base, StagedNames& staged) {
  return draw(base, &staged);
}

void NameRegistry::uniqueName(const std::string& base, StagedNames& staged, std::string& out) {
  draw(base, &staged, out);
}

std::string NameRegistry::claimName(std::string candidate) {
  if (take(candidate, nullptr)) return candidate;
  return draw(candidate, nullptr);
}

std::string NameRegistry::claimName(std::string candidate, StagedNames& staged) {
  claimInPlace(candidate, staged);
  return candidate;
}

void NameRegistry::claimUnlessMember(std::string& name, StagedNames& staged,
                                     StagedNames::MemberClaim member) {
  if (member == StagedNames::MemberClaim::notMember && take(name, &staged)) return;
  const std::string candidate = std::move(name);
  draw(candidate, &staged, name);
}

bool NameRegistry::openFamily(const std::string& owner, StagedNames& staged) {
  if (owner.empty() || !isDigit(owner.back())) return false;
  const std::uint64_t ownerHash = scan(owner);
  // The owner must be this call's own drawn name, which lands with its members.
  if (ownerHash == 0 || !staged.containsHere(ownerHash)) return false;
  // (1) of the file comment: no name of its own, owner or not, begins with "<owner>_".
  if (ownerPrefixes_.contains(ownerHash)) return false;
  // (2): no kept owner shorter than this one has a member that begins with "<owner>_".
  if (owners_.size() != 0) {
    for (const Prefix& prefix : prefixes_) {
      if (prefix.hash == 0) continue;
      const auto* shorter = owners_.find(prefix.hash);
      if (shorter == nullptr) continue;
      std::string rest = owner.substr(prefix.length + 1);
      rest += '_';
      if (roleLists_.anyRoleStartsWith(shorter->value, rest)) return false;
    }
  }
  if (!staged.openFamily(owner, ownerHash, adoptions_)) return false;
  owners_.prefetch(ownerHash);  // adopt() stores the owner there once the block is composed
  return true;
}

void NameRegistry::hashMembers(std::string_view owner, std::string_view roles,
                               std::vector<std::uint64_t>& out) {
  const std::uint64_t prefixHash = fnv1a64("_", fnv1a64(owner));
  out.clear();
  for (std::size_t from = 0; from < roles.size();) {
    std::size_t end = roles.find('\n', from);
    if (end == std::string_view::npos) end = roles.size();
    out.push_back(fnv1a64(roles.substr(from, end - from), prefixHash));
    from = end + 1;
  }
}

bool NameRegistry::claimFamily(const std::string& owner, std::string_view roles,
                               const std::uint64_t* memberHashes, StagedNames& staged) {
  // With the family open, claimName stages "<owner>_<role>" as it stands exactly when its role
  // is not empty and its hash is neither staged by a call in flight nor one of the members
  // claimed before it (StagedNames::claimMember); checked for all before any is staged.
  if (!roles.empty() && roles.back() != '\n') return false;
  if (roles.find("\n\n") != std::string_view::npos || (!roles.empty() && roles[0] == '\n')) {
    return false;  // an empty role
  }
  if (memberHashes == nullptr) {
    hashMembers(owner, roles, memberHashes_);
    if (!allDistinctHashes(memberHashes_, sortedHashes_)) return false;
  } else {
    memberHashes_.assign(memberHashes, memberHashes + std::count(roles.begin(), roles.end(), '\n'));
  }
  for (const std::uint64_t hash : memberHashes_) {
    if (staged.contains(hash)) return false;
  }
  if (!openFamily(owner, staged)) return false;
  std::size_t from = 0;
  for (const std::uint64_t hash : memberHashes_) {
    const std::size_t end = roles.find('\n', from);
    staged.addMember(hash, roles.substr(from, end - from));
    from = end + 1;
  }
  staged.closeFamily();
  return true;
}

void NameRegistry::insertMembersAsOwn(const StagedNames& staged) {
  const std::string_view roles = staged.familyRoles();
  std::string member(staged.familyOwner());
  member += '_';
  const std::size_t ownerLength = member.size();
  for (std::size_t from = 0; from < roles.size();) {
    const std::size_t end = roles.find('\n', from);
    member.resize(ownerLength);
    member.append(roles.data() + from, end - from);
    insertOwnUndoable(member);
    from = end + 1;
  }
}

void NameRegistry::insertUndoable(NameHashSet& set, std::vector<std::uint64_t>& undo,
                                  std::uint64_t hash) {
  if (set.contains(hash)) return;
  undo.push_back(hash);  // first: an insertion that throws may have stored the hash already
  set.insert(hash);
}

void NameRegistry::insertOwnUndoable(std::string_view name) {
  const std::uint64_t hash = scan(name);
  insertUndoable(taken_, addedTaken_, hash);
  for (const Prefix& prefix : prefixes_) {
    insertUndoable(ownerPrefixes_, addedOwnerPrefixes_, prefix.hash);
  }
}

void NameRegistry::adoptNoting(StagedNames& staged) {
  // A staged hash was absent from the registry when it was drawn, and nothing was taken since
  // that could equal it: every draw meanwhile saw it staged.
  const std::vector<std::uint64_t>& hashes = staged.hashes();
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (staged.isMember(i)) continue;
    addedTaken_.push_back(hashes[i]);
    taken_.insertNew(hashes[i]);
  }
  for (const std::uint64_t prefix : staged.prefixHashes()) {
    insertUndoable(ownerPrefixes_, addedOwnerPrefixes_, prefix);
  }
  if (!staged.hasMembers()) return;
  // A list that stays interned after a failure costs memory only: it names nothing by itself.
  const std::uint32_t list = roleLists_.intern(staged.familyRoles());
  if (list != RoleLists::kNone && owners_.find(staged.familyOwnerHash()) == nullptr) {
    addedOwner_ = staged.familyOwnerHash();
    bool inserted = false;
    owners_.findOrInsert(addedOwner_, inserted)->value = list;
    return;
  }
  insertMembersAsOwn(staged);
}

void NameRegistry::adopt(StagedNames& staged) {
  addedTaken_.clear();
  addedOwnerPrefixes_.clear();
  addedOwner_ = 0;
  try {
    addedTaken_.reserve(staged.hashes().size());
    adoptNoting(staged);
  } catch (...) {
    for (const std::uint64_t hash : addedTaken_) taken_.erase(hash);
    for (const std::uint64_t hash : addedOwnerPrefixes_) ownerPrefixes_.erase(hash);
    if (addedOwner_ != 0) owners_.erase(addedOwner_);
    throw;
  }
  ++adoptions_;
  staged.clear();
}

void NameRegistry::discard(StagedNames& staged) noexcept {
  for (const std::string& base : staged.newBases()) {
    if (staged.drewOwnerOf(base)) dropCounter(fnv1a64(base));
  }
  staged.clear();
}

}  // namespace dolvan
