// ConfigArray: a NULL-terminated array of configuration records of one family, as the API takes
// its configuration lists, that keeps the records and the array alive. A family's list derives from
// it and adds one method per option, each filling in the record that add() appends:
//
//   class GraphConfigs : public ConfigArray<VylGraph_Config_t> {
//    public:
//     GraphConfigs& priority(Vyl_Priority_t value) {
//       add(VYL_GRAPH_CONFIG_OPTION_PRIORITY).priority = value;
//       return *this;
//     }
//   };
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dolvan_test {

template <typename Cfg>
class ConfigArray {
 public:
  // The array as the API takes it; valid until the list changes.
  const Cfg** get() {
    pointers_.clear();
    for (Cfg& entry : entries_) pointers_.push_back(&entry);
    pointers_.push_back(nullptr);
    return pointers_.data();
  }
  const Cfg& operator[](std::size_t i) const { return entries_[i]; }
  std::size_t size() const { return entries_.size(); }

 protected:
  // Appends a record of `option`, all else zero, for the caller to fill in; the reference is valid
  // until the next add.
  Cfg& add(std::uint32_t option) {
    Cfg entry{};
    entry.option = option;
    entries_.push_back(entry);
    return entries_.back();
  }

 private:
  std::vector<Cfg> entries_;
  std::vector<const Cfg*> pointers_;
};

}  // namespace dolvan_test
