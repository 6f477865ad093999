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
  bool contains(std::uint64_t hash) const;
  // Stages a hash that contains() has just reported absent.
  void add(std::uint64_t hash);
  // The hashes staged in this frame, in the order they were drawn.
  const std::vector<std::uint64_t>& hashes() const { return hashes_; }
  // Notes a base whose counter this call started.
  void noteNewBase(const std::string& base) { newBases_.push_back(base); }
  const std::vector<std::string>& newBases() const { return newBases_; }
  // True when this frame staged `base` itself or one of its prefixes that ends before a '_'
  // ("context_3" for "context_3_config"): the base names a sub-object of a name this call drew.
  bool drewOwnerOf(std::string_view base) const;
  // Drops every staged hash and noted base; memory kept for the next call unless one call drew very
  // many names.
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
  std::vector<std::string> newBases_;
  std::unique_ptr<NameHashSet> index_;  // every staged hash, once there are many
  const StagedNames* outer_;
};

}  // namespace dolvan
