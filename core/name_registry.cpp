#include "core/name_registry.h"

#include <utility>

#include "emit/value_text.h"

namespace dolvan {

NameRegistry::NameRegistry(std::initializer_list<const char*> taken) {
  for (const char* name : taken) taken_.insert(fnv1a64(name));
}

bool NameRegistry::take(std::uint64_t hash, StagedNames* staged) {
  if (staged == nullptr) return taken_.insert(hash);
  if (taken_.contains(hash) || staged->contains(hash)) return false;
  staged->add(hash);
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

std::string NameRegistry::draw(const std::string& base, StagedNames* staged) {
  const std::uint64_t baseHash = fnv1a64(base);
  bool started = false;
  std::uint32_t& counter = counterOf(baseHash, started);
  if (started && staged != nullptr) staged->noteNewBase(base);
  std::string name;
  name.reserve(base.size() + 11);
  name = base;
  name += '_';
  const std::size_t prefixLength = name.size();
  const std::uint64_t prefixHash = fnv1a64("_", baseHash);  // each candidate hashes its number
  for (;;) {
    name.resize(prefixLength);
    appendDecimal(name, counter);
    ++counter;
    const std::string_view number = std::string_view(name).substr(prefixLength);
    if (take(fnv1a64(number, prefixHash), staged)) return name;
  }
}

std::string NameRegistry::uniqueName(const std::string& base) {
  return draw(base, nullptr);
}

std::string NameRegistry::uniqueName(const std::string& base, StagedNames& staged) {
  return draw(base, &staged);
}

std::string NameRegistry::claimName(std::string candidate) {
  if (take(fnv1a64(candidate), nullptr)) return candidate;
  return draw(candidate, nullptr);
}

std::string NameRegistry::claimName(std::string candidate, StagedNames& staged) {
  if (take(fnv1a64(candidate), &staged)) return candidate;
  return draw(candidate, &staged);
}

void NameRegistry::adopt(StagedNames& staged) {
  // A staged hash was absent from the registry when it was drawn, and nothing was taken since
  // that could equal it: every draw meanwhile saw it staged.
  for (const std::uint64_t hash : staged.hashes()) taken_.insertNew(hash);
  staged.clear();
}

void NameRegistry::discard(StagedNames& staged) noexcept {
  for (const std::string& base : staged.newBases()) {
    if (staged.drewOwnerOf(base)) dropCounter(fnv1a64(base));
  }
  staged.clear();
}

}  // namespace dolvan
