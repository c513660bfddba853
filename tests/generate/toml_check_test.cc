// Whether a declaration parses, including the characters outside ASCII that
// the TOML library mishandles unless they are made safe first.
#include "generate/toml_check.h"

#include <string>

#include <gtest/gtest.h>

namespace skill {
namespace {

TEST(TomlCheckTest, CharactersOutsideAscii) {
  struct Case {
    std::string Text;
    bool Valid;
  } cases[] = {
      {"\xCE\xB0'", false},         // U+03B0 where white space may stand
      {"\xD0\x96 = 1", false},      // a bare key must be ASCII
      {"a = \xEF\xBD\xA1", false},  // U+FF61 as a value
      {"a = \"Caf\xC3\xA9 \xCE\xB0 \xE2\xB1\xAE\"", true},
      {"# \xC3\xA9\na = '''\n\xD0\x96'''", true},
      {"a = \"\"\"x\\\n  \xC3\xA9\"\"\"",
       true},  // after a line-ending backslash
      {"a = \"\xE3\x80\x80\"", true},
      {"[[[broken", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidToml(c.Text), c.Valid) << c.Text;
    EXPECT_EQ(tomlRestoredText(tomlSafeText(c.Text)), c.Text) << c.Text;
  }
  // Bytes that do not decode stay as they are.
  EXPECT_EQ(tomlSafeText("a\xFF\xC3"), "a\xFF\xC3");
}

}  // namespace
}  // namespace skill
