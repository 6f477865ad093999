#include "core/name_registry.h"

#include <utility>

#include "emit/value_text.h"

namespace dolvan {

NameRegistry::NameRegistry(std::initializer_list<const char*> taken) {
  for (const char* name : taken) taken_.insert(fnv1a64(name));
}

std::string NameRegistry::uniqueName(const std::string& base) {
  std::uint32_t& counter = counters_[base];
  std::string name;
  name.reserve(base.size() + 11);
  name = base;
  name += '_';
  const std::size_t prefixLength = name.size();
  const std::uint64_t prefixHash = fnv1a64(name);  // each candidate only hashes its number
  for (;;) {
    name.resize(prefixLength);
    appendDecimal(name, counter);
    ++counter;
    const std::string_view number = std::string_view(name).substr(prefixLength);
    if (taken_.insert(fnv1a64(number, prefixHash))) return name;
  }
}

std::string NameRegistry::claimName(std::string candidate) {
  if (taken_.insert(fnv1a64(candidate))) return candidate;
  return uniqueName(candidate);
}

}  // namespace dolvan
