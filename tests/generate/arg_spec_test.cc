// The three forms of declared arguments: list, inline JSON object, JSON file
// (through a loader over files held in memory).
#include "generate/arg_spec.h"

#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace skill {
namespace {

using Entries = std::vector<ArgMap::Entry>;

Entries entriesOf(const ArgMap& m) { return Entries(m.begin(), m.end()); }

// Argument files held in memory: the reader itself reads no file.
ArgFileLoader filesFrom(std::map<std::string, std::string> files) {
  // The lambda takes the map by move. Each call looks up the path exactly as it is given, so the
  // reader must trim " args.json " before calling the loader.
  return [files = std::move(files)](
             const std::string& path) -> Result<std::string> {
    const auto it = files.find(path);
    if (it == files.end()) {
      // The text matches the message FileForm expects to come back unchanged from a missing file.
      return Error{"open " + path + ": no such file or directory"};
    }
    return it->second;
  };
}

// This overload is for the list and inline forms. Its empty loader turns any named file into the
// not-found error.
Result<ArgMap> parseArgSpec(std::string_view raw) {
  return parseArgSpec(raw, filesFrom({}));
}

TEST(ArgSpecTest, ListAndInlineForms) {
  struct Case {
    const char* comment;
    std::string raw;
    Entries want;
  } cases[] = {
      {"blank", "  \t ", {}},
      {"bare @", "@   ", {}},
      {"three item kinds",
       "a=first, b: second ,c",
       {{"a", "first"}, {"b", "second"}, {"c", "参数"}}},
      {"equals with nothing", "a=", {{"a", ""}}},
      {"colon with nothing", "a:  ", {{"a", "参数"}}},
      {"empty names skipped", "=x, :y, ,,", {}},
      {"only commas", ",,,", {}},
      {"several equals", "a=b=c", {{"a", "b=c"}}},
      {"equals before colon wins", "a:b=c", {{"a:b", "c"}}},
      {"inner spaces kept",
       " page size = how many ",
       {{"page size", "how many"}}},
      {"later piece wins in place", "a=1, b=2, a=3", {{"a", "3"}, {"b", "2"}}},
      {"full-width comma is ordinary", "a=1，b=2", {{"a", "1，b=2"}}},
      {"brace without closing is a list",
       "{\"a\": 1, {b",
       {{"{\"a\"", "1"}, {"{b", "参数"}}},
      {"empty object", "{}", {}},
      {"json values rendered",
       R"({"n": null, "b": true, "x": 1000000, "y": 2.5, "s": "  kept  ", "e": "", "arr": [1, "a"], "o": {"k": 1}, "": "empty name"})",
       {{"", "empty name"},
        {"arr", "[1 a]"},
        {"b", "true"},
        {"e", ""},
        {"n", "<nil>"},
        {"o", "map[k:1]"},
        {"s", "  kept  "},
        {"x", "1e+06"},
        {"y", "2.5"}}},
  };
  // Inline JSON objects come out sorted by name, with the empty name first, not in the order they
  // were written. List pieces keep their order. A name with no description, or a colon followed
  // only by blanks, gets "参数".
  for (const auto& c : cases) {
    Result<ArgMap> got = parseArgSpec(c.raw);
    // ok is asserted before the result is dereferenced, and the message shows the parse error when
    // a case fails.
    ASSERT_TRUE(got.ok()) << c.comment << ": " << got.error().Message;
    EXPECT_EQ(entriesOf(*got), c.want) << c.comment;
  }
}

TEST(ArgSpecTest, InlineDecodingErrors) {
  // Each input opens with a brace and closes with one, so it is decoded as JSON. Text left after
  // the object, or a missing value, is then an error and does not fall back to the list form.
  for (const std::string raw : {"{not json}", "{\"a\": 1} {}", "{\"a\":}"}) {
    Result<ArgMap> got = parseArgSpec(raw);
    ASSERT_FALSE(got.ok()) << raw;
    EXPECT_FALSE(got.error().Message.empty()) << raw;
  }
}

TEST(ArgSpecTest, FileForm) {
  const ArgFileLoader files = filesFrom({
      {"args.json", R"({"q": "query", "n": 5})"},
      {"null.json", "null"},
      {"array.json", "[1]"},
      {"bom.json", "\xEF\xBB\xBF{}"},
      {"deep.json", std::string(20000, '[') + std::string(20000, ']')},
  });
  Result<ArgMap> got = parseArgSpec("@ args.json ", files);
  ASSERT_TRUE(got.ok()) << got.error().Message;
  // The file's object also comes out sorted by name, "n" before "q", and the number 5 is rendered
  // as "5".
  EXPECT_EQ(entriesOf(*got), (Entries{{"n", "5"}, {"q", "query"}}));

  // A file holding JSON null gives an empty map. An array, a byte-order mark before the object, or
  // 20000 levels of nesting are each rejected.
  got = parseArgSpec("@null.json", files);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->empty());

  for (const std::string bad : {"array.json", "bom.json", "deep.json"}) {
    EXPECT_FALSE(parseArgSpec("@" + bad, files).ok()) << bad;
  }

  // The loader's error is the reader's, unchanged.
  got = parseArgSpec("@missing.json", files);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Message,
            "open missing.json: no such file or directory");

  // A bare "@" names no file and reads none.
  got = parseArgSpec(" @ ", filesFrom({}));
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->empty());
}

}  // namespace
}  // namespace skill
