// Name derivation: slug, tool name, bare domain, default name.
#include "generate/names.h"

#include <gtest/gtest.h>

namespace skill {
namespace {

TEST(SlugifyTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"Hello, World!", "hello-world"},
      {"--A__B--", "a__b"},   // "_" runs are kept
      {"订单列表", "skill"},  // nothing ASCII survives
      {"", "skill"},
      {"a  --  b", "a-b"},  // mixed runs merge into one "-"
      {"ÀB", "b"},          // the lower-cased À is not ASCII
      {"\xE2\x84\xAA"
       "elvin",
       "kelvin"},  // Kelvin sign lower-cases to k
      {"my-script-min", "my-script-min"},
      {"bad\xFFname", "bad-name"},  // an invalid byte is one character
      {std::string(60, 'x'), std::string(56, 'x')},
      // The cut may leave a "-" at the end.
      {std::string(55, 'a') + " b", std::string(55, 'a') + "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slugify(c.in), c.want) << c.in;
  }
}

TEST(NormalizeToolNameTest, Cases) {
  struct Case {
    std::string in;
    std::string fallback;
    std::string want;
  } cases[] = {
      {"Get Items-List", "fb", "get_items_list"},
      {"a.b", "fb", "a_b"},
      {"123abc", "extract_x", "extract_x_123abc"},
      {"   ", "extract_x", "extract_x"},
      {"订单", "Fallback Kept", "Fallback Kept"},  // fallback not normalised
      {"a  b", "fb", "a__b"},                      // one "_" per character
      {"é-x", "fb", "x"},                          // "é" is one character
      {"\tname\n", "fb", "name"},  // trimmed after mapping blanks
      {"__x__", "fb", "x"},
      {"2fa code", "extract_orders", "extract_orders_2fa_code"},
      {"a\xFF\xFE"
       "b",
       "fb", "a__b"},  // invalid bytes count singly
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalizeToolName(c.in, c.fallback), c.want) << c.in;
  }
}

TEST(StripDomainTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"https://shop.example:8080/list", "shop.example:8080"},
      {"HTTP://X/y", "HTTP:"},  // prefix tests are case-sensitive
      {"//cdn/x", ""},
      {"  shop.example  ", "shop.example"},
      {"   ", ""},
      {"http://https://a.b/c", "a.b"},  // both prefixes, in that order
      {"https://http://a.b", "http:"},
      {"user@host?q=1/x", "user@host?q=1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stripDomain(c.in), c.want) << c.in;
  }
}

TEST(DeriveDefaultNameTest, Cases) {
  struct Case {
    std::string name;
    std::string path;
    std::string want;
  } cases[] = {
      {"", "C:\\work\\grab.page.js", "grab.page"},
      {"", "dir/.js", ""},
      {"  ", "x.js", "  "},  // any length wins, blanks included
      {"", "", "converted-skill"},
      {"", "dir/My Script.min.js", "My Script.min"},
      {"", "noext", "noext"},
      {"team/orders", "x.js", "team/orders"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deriveDefaultName(c.name, c.path), c.want)
        << c.name << " | " << c.path;
  }
}

TEST(EnsureTrailNewlineTest, Cases) {
  EXPECT_EQ(ensureTrailNewline(""), "\n");
  EXPECT_EQ(ensureTrailNewline("a\n"), "a\n");
  EXPECT_EQ(ensureTrailNewline("a\r"), "a\r\n");
}

TEST(KeysFromMapTest, KeepsInsertionOrder) {
  ArgMap m;
  m.set("zeta", "1");
  m.set("alpha", "2");
  m.set("zeta", "3");  // replacing keeps the first place
  EXPECT_EQ(keysFromMap(m), (StringList{"zeta", "alpha"}));
  EXPECT_EQ(*m.find("zeta"), "3");
  EXPECT_TRUE(keysFromMap(ArgMap{}).empty());
}

}  // namespace
}  // namespace skill
