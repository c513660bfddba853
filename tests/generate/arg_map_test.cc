// ArgMap: insertion order, replacing and adding, lookups, and maps large
// enough to grow the name index many times.
#include "generate/arg_map.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skill {
namespace {

using Entries = std::vector<ArgMap::Entry>;

// Copies the entries in iteration order, so comparing with a vector checks their order as well as
// their content.
Entries entriesOf(const ArgMap& m) { return Entries(m.begin(), m.end()); }

TEST(ArgMapTest, SetAndAdd) {
  struct Case {
    const char* comment;
    // Each case fills a fresh map through this function pointer, which captureless lambdas convert
    // to. want lists the entries in the order iteration must yield them.
    void (*build)(ArgMap& m);
    Entries want;
  } cases[] = {
      {"set keeps the first place and takes the last description",
       [](ArgMap& m) {
         m.set("b", "1");
         m.set("a", "2");
         // Replacing "b" keeps it in its first place, ahead of "a", but takes the new description
         // "3".
         m.set("b", "3");
       },
       {{"b", "3"}, {"a", "2"}}},
      {"add keeps the first description",
       [](ArgMap& m) {
         EXPECT_TRUE(m.add("a", "1"));
         // add returns false for a name already present and leaves that name's description "1" as
         // it was.
         EXPECT_FALSE(m.add("a", "2"));
       },
       {{"a", "1"}}},
      {"set after add replaces",
       [](ArgMap& m) {
         m.add("a", "1");
         m.set("a", "2");
       },
       {{"a", "2"}}},
      {"names differing in case or by a byte are distinct",
       [](ArgMap& m) {
         m.set("a", "1");
         m.set("A", "2");
         // This name is two bytes, "a" and then a NUL. It must stay apart from "a", so names are
         // compared by their full length. The empty name is an ordinary key too.
         m.set(std::string("a\0", 2), "3");
         m.set("", "4");
       },
       {{"a", "1"}, {"A", "2"}, {std::string("a\0", 2), "3"}, {"", "4"}}},
  };
  for (const auto& c : cases) {
    ArgMap m;
    c.build(m);
    EXPECT_EQ(entriesOf(m), c.want) << c.comment;
    // find returns a pointer to the description, or null when the name is absent. The ASSERT stops
    // the loop before the next line dereferences that pointer.
    for (const auto& [name, description] : c.want) {
      ASSERT_NE(m.find(name), nullptr) << c.comment << ": " << name;
      EXPECT_EQ(*m.find(name), description) << c.comment << ": " << name;
    }
    EXPECT_EQ(m.find("absent"), nullptr) << c.comment;
  }
  EXPECT_EQ(ArgMap().find("a"), nullptr);
  // Building from a list that repeats a name acts like set: the later description wins, so the two
  // maps compare equal.
  EXPECT_EQ(ArgMap({{"a", "1"}, {"a", "2"}}), ArgMap({{"a", "2"}}));
}

// Many names, so that the index doubles many times and the map counts as
// large when destroyed; copies and moved-from maps stay usable.
TEST(ArgMapTest, ManyNames) {
  constexpr int kCount = 200000;
  ArgMap m;
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "name" + std::to_string(i);
    m.prefetch(name);
    EXPECT_TRUE(m.add(name, "d" + std::to_string(i)));
  }
  // "name7" is replaced in place, so the iteration below still yields the names in the order 0 to
  // 199999.
  m.set("name7", "replaced");
  ASSERT_EQ(m.size(), static_cast<size_t>(kCount));
  size_t textSize = 0;
  int i = 0;
  for (const auto& [name, description] : m) {
    ASSERT_EQ(name, "name" + std::to_string(i));
    ASSERT_EQ(*m.find(name), description);
    // Adds up the byte lengths of every name and description, the replaced one included; textSize
    // must report the same total.
    textSize += name.size() + description.size();
    ++i;
  }
  EXPECT_EQ(m.textSize(), textSize);
  EXPECT_EQ(*m.find("name7"), "replaced");
  // The last name added is found, so add rejects it. "name200000" was never added, so find returns
  // null.
  EXPECT_FALSE(m.add("name199999", "again"));
  EXPECT_EQ(m.find("name200000"), nullptr);

  ArgMap copy = m;
  EXPECT_EQ(copy, m);
  ArgMap moved = std::move(m);
  EXPECT_EQ(moved, copy);
  // The moved-from map is assigned a new map and then used again; it must end up holding only the
  // new entry.
  m = ArgMap();
  m.set("fresh", "1");
  EXPECT_EQ(entriesOf(m), (Entries{{"fresh", "1"}}));
}

}  // namespace
}  // namespace skill
