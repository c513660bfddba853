// Argument reads: both forms, their boundaries, the order of the names, and
// agreement with the regular expression the scanner is documented by.
#include "generate/arg_reads.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/text.h"
#include "support/scan_references.h"

namespace skill {
namespace {

StringList readsOf(std::string_view script) {
  StringList names;
  forEachArgRead(script,
                 [&](std::string_view name) { names.emplace_back(name); });
  return names;
}

using reference::readsByExpression;

TEST(ArgReadsTest, Cases) {
  struct Case {
    const char* comment;
    std::string script;
    StringList want;  // every read, repeats included
  } cases[] = {
      {"repeats are reported each time",
       "args.a; args.b; args.a; {a,a}=args",
       {"a", "b", "a", "a", "a"}},
      {"a word character before args", "xargs.a _args.b 9args.c", {}},
      {"other characters before args",
       "$args.a (args.b) \xC3\xA9"
       "args.c",
       {"a", "b", "c"}},
      {"the name is the whole word", "args.ab9_c.d", {"ab9_c"}},
      {"no name after the dot", "args. args.9 args.", {}},
      {"text ends inside", "args", {}},
      {"destructuring then a member read on its args",
       "{ a, b } = args.c",
       {"a", "b", "c"}},
      {"names may end in args", "{ args } = args.x", {"args", "x"}},
      {"vertical tab is no white space here", "{\va} = args", {}},
      {"form feed and CR are", "{\fa\r,\nb\t}\r=\fargs", {"a", "b"}},
      {"an inner brace starts the match", "{{a}=args", {"a"}},
      {"the first failing character may open the next",
       "{ a b {c} = args",
       {"c"}},
      {"ends before args", "{a} = arg", {}},
      {"ends after the brace", "{a}", {}},
      {"non-ASCII names are not names", "{ \xC3\xA9 } = args", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readsOf(c.script), c.want) << c.comment;
    EXPECT_EQ(readsByExpression(c.script), c.want) << c.comment;
  }
}

// Scripts made of the pieces both forms are built from, in random order:
// any difference in boundaries, white space or the restart after a
// destructuring shows up as a different list.
TEST(ArgReadsTest, AgreesWithTheExpression) {
  const char* const pieces[] = {
      "args", "args.", ".",  "{",  "}",  ",", "=",  " ",        "\t",
      "\n",   "\v",    "\r", "\f", "a",  "b", "_",  "1",        "x9",
      "$",    "(",     ")",  ";",  "}=", ":", "\"", "\xC3\xA9", "\xFF",
  };
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (int i = 0; i < 20000; ++i) {
    std::string script;
    for (int n = length(random); n > 0; --n) {
      script += pieces[pick(random)];
    }
    ASSERT_EQ(readsOf(script), readsByExpression(script))
        << ::testing::PrintToString(script);
  }
}

}  // namespace
}  // namespace skill
