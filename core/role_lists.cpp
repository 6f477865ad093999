/*
 * Keeps each distinct newline-joined role list once in lists_ and hands out its index as the id.
 * intern finds a known list by the hash of its whole text, confirmed by comparing the text, or
 * appends it. The two queries index lists_ unchecked, so they must not be given kNone.
 */
#include "core/role_lists.h"

#include <algorithm>

#include "core/name_hash_set.h"

namespace dolvan {

std::uint32_t RoleLists::intern(std::string_view joined) {
  if (joined.empty()) return kNone;
  if (lastId_ != kNone && lists_[lastId_].joined == joined) return lastId_;
  const std::uint64_t hash = fnv1a64(joined);
  const auto [first, last] = byHash_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (lists_[it->second].joined == joined) return lastId_ = it->second;
  }
  if (lists_.size() >= kMaxLists || bytes_ + joined.size() > kMaxBytes) return kNone;

  List list;
  list.joined.assign(joined.data(), joined.size());
  // "a\nbc\n" gives roles at 0 and 2. The final '\n' is required: without it end is npos, from
  // wraps to 0 and the loop never finishes.
  for (std::size_t from = 0; from < joined.size();) {
    const std::size_t end = joined.find('\n', from);
    list.sortedRoleHashes.push_back(fnv1a64(joined.substr(from, end - from)));
    from = end + 1;
  }
  std::sort(list.sortedRoleHashes.begin(), list.sortedRoleHashes.end());
  const auto id = static_cast<std::uint32_t>(lists_.size());
  lists_.push_back(std::move(list));
  try {
    byHash_.emplace(hash, id);
  } catch (...) {
    // A list missing from byHash_ could not be found again, so it is taken back.
    lists_.pop_back();
    throw;
  }
  bytes_ += joined.size();
  return lastId_ = id;
}

bool RoleLists::contains(std::uint32_t id, std::uint64_t roleHash) const {
  const std::vector<std::uint64_t>& hashes = lists_[id].sortedRoleHashes;
  return std::binary_search(hashes.begin(), hashes.end(), roleHash);
}

bool RoleLists::anyRoleStartsWith(std::uint32_t id, std::string_view prefix) const {
  const std::string_view roles = lists_[id].joined;
  for (std::size_t from = 0; from < roles.size();) {
    const std::size_t end = roles.find('\n', from);
    if (roles.substr(from, end - from).substr(0, prefix.size()) == prefix) return true;
    from = end + 1;
  }
  return false;
}

}  // namespace dolvan
