// Insertion-ordered argument map.
#include "generate/arg_map.h"

namespace skill {

ArgMap::ArgMap(std::initializer_list<Entry> entries) {
  for (const auto& [name, description] : entries) {
    set(name, description);
  }
}

void ArgMap::set(std::string_view name, std::string description) {
  auto it = index_.find(std::string(name));
  if (it != index_.end()) {
    entries_[it->second].second = std::move(description);
    return;
  }
  index_.emplace(std::string(name), entries_.size());
  entries_.emplace_back(std::string(name), std::move(description));
}

const std::string* ArgMap::find(std::string_view name) const {
  auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

}  // namespace skill
