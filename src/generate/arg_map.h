// ArgMap: script argument name to description, kept in first-insertion order
// so that every list and document built from it comes out the same on every
// run.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace skill {

class ArgMap {
 public:
  using Entry = std::pair<std::string, std::string>;  // name, description

  ArgMap() = default;
  // The entries in order, each through set(): a repeated name keeps its
  // first place and takes the last description.
  ArgMap(std::initializer_list<Entry> entries);

  // Adds `name`, or replaces the description of an existing name in place.
  void set(std::string_view name, std::string description);

  // The description of `name`, or nullptr when absent.
  const std::string* find(std::string_view name) const;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  friend bool operator==(const ArgMap& a, const ArgMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace skill
