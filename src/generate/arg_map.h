// ArgMap: script argument name to description, kept in first-insertion order
// so that every list and document built from it comes out the same on every
// run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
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
  // A large map also hands its freed memory back to the system.
  ~ArgMap();
  ArgMap(const ArgMap&) = default;
  ArgMap(ArgMap&&) = default;
  ArgMap& operator=(const ArgMap&) = default;
  ArgMap& operator=(ArgMap&&) = default;

  // Adds `name`, or replaces the description of an existing name in place.
  void set(std::string_view name, std::string description);

  // Adds `name` with `description` unless the name is present, whose
  // description then stays. True when it was added.
  bool add(std::string_view name, std::string_view description);

  // Starts loading the index place of `name` into the cache and returns at
  // once. Adding millions of distinct names misses the cache on each;
  // announcing a batch of them first lets those misses overlap.
  void prefetch(std::string_view name) const;

  // The description of `name`, or nullptr when absent.
  const std::string* find(std::string_view name) const;

  // The bytes of every name and description together, for documents that
  // reserve room for a line per argument.
  size_t textSize() const;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::deque<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::deque<Entry>::const_iterator end() const { return entries_.end(); }

  friend bool operator==(const ArgMap& a, const ArgMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  // One place of the name index; Index is the entry's position plus one,
  // 0 when the place is free (32 bits hold the position of every argument
  // a script of a few gigabytes can read).
  struct Slot {
    uint32_t Hash = 0;  // low bits of the name's hash, to skip most compares
    uint32_t Index = 0;
  };

  // The place holding `name`, or the free place where it would go.
  size_t placeOf(std::string_view name, uint32_t hash) const;
  // The hash of `name` and its place, the index made first if need be.
  struct Located {
    uint32_t Hash;
    size_t Place;
  };
  Located locate(std::string_view name);
  // Appends a new entry; `name` must be absent.
  void append(std::string_view name, std::string description, uint32_t hash,
              size_t place);

  // A deque, so that growing never moves the entries: a script may read
  // millions of arguments, and each move would touch them all again.
  std::deque<Entry> entries_;
  // An open-addressing index over entries_ (linear probing, a power-of-two
  // size, at most three quarters full): a script may read millions of
  // distinct arguments, and a node per name would cost as much as the entry.
  std::vector<Slot> slots_;
};

}  // namespace skill
