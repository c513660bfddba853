// Insertion-ordered argument map.
#include "generate/arg_map.h"

#include <functional>

#include "core/memory.h"

namespace skill {
namespace {

constexpr size_t kFirstSlotCount = 16;
// From this many entries (some megabytes) the map returns its memory to the
// system when destroyed.
constexpr size_t kManyEntries = 1 << 16;

uint32_t hashOf(std::string_view name) {
  return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
}

}  // namespace

ArgMap::ArgMap(std::initializer_list<Entry> entries) {
  for (const auto& [name, description] : entries) {
    set(name, description);
  }
}

ArgMap::~ArgMap() {
  // Millions of entries and descriptions leave their memory between
  // allocations that outlive the map, where freeing alone would keep it in
  // the process while a conversion builds its largest text.
  if (entries_.size() >= kManyEntries) {
    entries_ = std::deque<Entry>();
    slots_ = std::vector<Slot>();
    returnFreedMemory();
  }
}

size_t ArgMap::placeOf(std::string_view name, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  size_t place = hash & mask;
  while (true) {
    const Slot& slot = slots_[place];
    if (slot.Index == 0 ||
        (slot.Hash == hash && entries_[slot.Index - 1].first == name)) {
      return place;
    }
    place = (place + 1) & mask;
  }
}

void ArgMap::append(std::string_view name, std::string description,
                    uint32_t hash, size_t place) {
  entries_.emplace_back(std::string(name), std::move(description));
  slots_[place] = {hash, static_cast<uint32_t>(entries_.size())};
  if (entries_.size() * 4 <= slots_.size() * 3) {
    return;
  }
  // Double the index; the stored hashes spare reading the names again.
  const std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.Index != 0) {
      size_t at = slot.Hash & mask;
      while (slots_[at].Index != 0) {
        at = (at + 1) & mask;
      }
      slots_[at] = slot;
    }
  }
}

ArgMap::Located ArgMap::locate(std::string_view name) {
  if (slots_.empty()) {
    slots_.resize(kFirstSlotCount);
  }
  const uint32_t hash = hashOf(name);
  return {hash, placeOf(name, hash)};
}

void ArgMap::set(std::string_view name, std::string description) {
  const Located at = locate(name);
  if (slots_[at.Place].Index != 0) {
    entries_[slots_[at.Place].Index - 1].second = std::move(description);
    return;
  }
  append(name, std::move(description), at.Hash, at.Place);
}

bool ArgMap::add(std::string_view name, std::string_view description) {
  const Located at = locate(name);
  if (slots_[at.Place].Index != 0) {
    return false;
  }
  append(name, std::string(description), at.Hash, at.Place);
  return true;
}

void ArgMap::prefetch(std::string_view name) const {
  if (!slots_.empty()) {
    __builtin_prefetch(&slots_[hashOf(name) & (slots_.size() - 1)]);
  }
}

const std::string* ArgMap::find(std::string_view name) const {
  if (slots_.empty()) {
    return nullptr;
  }
  const Slot& slot = slots_[placeOf(name, hashOf(name))];
  return slot.Index == 0 ? nullptr : &entries_[slot.Index - 1].second;
}

size_t ArgMap::textSize() const {
  size_t total = 0;
  for (const auto& [name, description] : entries_) {
    total += name.size() + description.size();
  }
  return total;
}

}  // namespace skill
