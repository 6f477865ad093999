// StagedNames: the names one recorded call has drawn and not yet made permanent.
//
// A name drawn for a block is only declared in the generated program once the block is written.
// So the names a call draws are held here, as the same 64-bit hashes the name registry keeps
// (core/name_registry.h), and searched alongside the registry while the call composes its block:
// the block commit enters them into the registry when the block is written, and the end of the
// call drops whatever is still staged. A call that is refused, or whose block fails, therefore
// leaves no name taken, and a retry draws the same names again. (The counters behind uniqueName
// are the registry's, not staged: a number drawn stays used up.)
//
// A call made from inside another (a host log callback that calls back into the library on the
// same thread) stages its names in a frame of its own whose `outer` is the call it interrupted,
// so it sees the outer call's names as taken without being able to land or drop them.
//
// Cheap per call: a short list searched linearly, with a hash index built only when one call
// draws many names (a large op config or execute). Not locked: used under the recorder's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/name_hash_set.h"

namespace dolvan {

class StagedNames {
 public:
  explicit StagedNames(const StagedNames* outer = nullptr) : outer_(outer) {}
  StagedNames(const StagedNames&) = delete;
  StagedNames& operator=(const StagedNames&) = delete;

  // True when this frame or one of the calls it interrupted holds `hash`.
  bool contains(std::uint64_t hash) const;
  // Stages a hash that contains() has just reported absent.
  void add(std::uint64_t hash);
  // The hashes staged in this frame, in the order they were drawn.
  const std::vector<std::uint64_t>& hashes() const { return hashes_; }
  // Drops every staged hash; memory kept for the next call unless one call drew very many names.
  void clear();
  // Makes this frame the frame of a call interrupting `outer` (null for an outermost call).
  void setOuter(const StagedNames* outer) { outer_ = outer; }

 private:
  // Up to this many hashes are searched one by one; beyond it the index answers.
  static constexpr std::size_t kLinearSearchLimit = 32;
  // A list that grew beyond this many hashes is released when cleared, not kept.
  static constexpr std::size_t kKeptCapacity = 4096;

  bool containsHere(std::uint64_t hash) const;

  std::vector<std::uint64_t> hashes_;
  std::unique_ptr<NameHashSet> index_;  // every staged hash, once there are many
  const StagedNames* outer_;
};

}  // namespace dolvan
