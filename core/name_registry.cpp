#include "core/name_registry.h"

#include "emit/value_text.h"

namespace dolvan {

NameRegistry::NameRegistry(std::initializer_list<const char*> taken) {
  for (const char* name : taken) taken_.insert(name);
}

std::string NameRegistry::uniqueName(const std::string& base) {
  std::uint32_t& counter = counters_[base];
  std::string name;
  name.reserve(base.size() + 11);
  for (;;) {
    name = base;
    name += '_';
    appendDecimal(name, counter);
    ++counter;
    if (taken_.insert(name).second) return name;
  }
}

std::string NameRegistry::claimName(const std::string& candidate) {
  if (taken_.insert(candidate).second) return candidate;
  return uniqueName(candidate);
}

}  // namespace dolvan
