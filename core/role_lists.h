// RoleLists: the distinct lists of roles under which the sub-objects of an owner were named.
//
// A node of a graph declares about 26 identifiers, each "<op variable>_<role>": "<op>_params",
// "<op>_param_0_scalar", "<op>_input_1_dims" ... Nodes of the same shape use the same roles in the
// same order, so the name registry keeps, for each such owner, one reference to its list of roles
// instead of 26 taken names (core/name_registry.h). This store holds each distinct list once.
//
// A list is given joined: every role followed by '\n' (roles are identifiers, so never hold one).
// Roles are looked up by their 64-bit FNV-1a hash, like every taken name.
// A plain value (copyable), not locked: used under the recorder's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dolvan {

class RoleLists {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // The id of the list `joined`, stored on first sight; kNone for an empty list, or when the store
  // is full (kMaxLists lists or kMaxBytes of roles: a host whose every node has a shape of its own
  // gains nothing from sharing, so its owners keep their names one by one instead).
  std::uint32_t intern(std::string_view joined);
  // True when list `id` holds a role whose hash is `roleHash`.
  bool contains(std::uint32_t id, std::uint64_t roleHash) const;
  // True when some role of list `id` begins with `prefix`.
  bool anyRoleStartsWith(std::uint32_t id, std::string_view prefix) const;
  // The roles of list `id`, joined as given to intern.
  std::string_view joined(std::uint32_t id) const { return lists_[id].joined; }
  std::size_t size() const { return lists_.size(); }

  static constexpr std::size_t kMaxLists = 1u << 16;
  static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

 private:
  struct List {
    std::string joined;
    std::vector<std::uint64_t> sortedRoleHashes;
  };

  std::vector<List> lists_;
  std::unordered_multimap<std::uint64_t, std::uint32_t> byHash_;  // hash of `joined` -> id
  std::uint32_t lastId_ = kNone;  // consecutive owners mostly share a list: compared first
  std::size_t bytes_ = 0;
};

}  // namespace dolvan
