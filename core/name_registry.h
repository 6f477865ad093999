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
// Taken names are kept as their 64-bit FNV-1a hashes (core/name_hash_set.h), 16 to 32 bytes a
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
// A plain value (copyable), not locked: DolvanRecorder owns the one registry of the process and
// draws from it under its lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/hashed_slots.h"
#include "core/name_hash_set.h"
#include "core/staged_names.h"

namespace dolvan {

class NameRegistry {
 public:
  NameRegistry() = default;
  // A registry whose names `taken` are in use from the start (the program frame's own).
  explicit NameRegistry(std::initializer_list<const char*> taken);

  // Marks `name` in use without drawing it, so that neither draw ever hands it out (a name that
  // the program's headers define as a macro); no counter moves.
  void reserve(std::string_view name) { taken_.insert(fnv1a64(name)); }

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
  // Takes every name staged in `staged` (its own frame only) for good and empties it.
  void adopt(StagedNames& staged);
  // Drops what `staged` holds for a call that did not land: its names stay free, and the
  // counters it started for sub-objects of those names go too (see core/staged_names.h). The
  // counters of other bases keep the numbers drawn.
  void discard(StagedNames& staged) noexcept;
  // True when `name` has been drawn or given as taken; also true, rarely, for a name that shares
  // its hash with one of those (see the file comment). False means free.
  bool isTaken(std::string_view name) const { return taken_.contains(fnv1a64(name)); }

 private:
  std::string draw(const std::string& base, StagedNames* staged);
  // Takes `hash` (here, or in `staged` when given) when it is free; false when it is taken.
  bool take(std::uint64_t hash, StagedNames* staged);

  // The counter of the base whose hash is `baseHash`; `started` tells that it is new, at 0.
  std::uint32_t& counterOf(std::uint64_t baseHash, bool& started);
  // Forgets the counter of the base whose hash is `baseHash`: its next draw starts again at 0.
  void dropCounter(std::uint64_t baseHash) noexcept;

  HashedSlots<std::uint32_t> counters_;
  // Hash 0 has no slot (it is the empty mark): its counter is kept here.
  std::uint32_t zeroHashCounter_ = 0;
  bool zeroHashCounterStarted_ = false;
  NameHashSet taken_;
};

}  // namespace dolvan
