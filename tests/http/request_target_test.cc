// The request target: path and query split, percent-decoded and checked.
#include "http/request_target.h"

#include <string>

#include <gtest/gtest.h>

namespace skill {
namespace {

// A target either splits into a decoded path and a still-encoded raw query, or is refused. The
// refused cases are forms other than origin and absolute, bad or cut-off escapes, an encoded NUL,
// and raw control characters. Path and query are compared only on success.
TEST(RequestTargetTest, SplitAndDecode) {
  struct Case {
    std::string Target;
    bool Ok;
    std::string Path;
    std::string RawQuery;
  } cases[] = {
      {"/a%20b/c?x=1&y", true, "/a b/c", "x=1&y"},
      {"/", true, "/", ""},
      {"http://host:8787/p?q", true, "/p", "q"},  // absolute form
      {"http://host", true, "/", ""},
      {"/a+b", true, "/a+b", ""},  // "+" is a space only in the query
      {"*", false, "", ""},
      {"a/b", false, "", ""},
      {"", false, "", ""},
      {"/%zz", false, "", ""},
      {"/%4", false, "", ""},
      {"/a%00b", false, "", ""},
      {"/a\x7f", false, "", ""},
      {"/a\tb", false, "", ""},
  };
  for (const Case& c : cases) {
    HttpRequest req;
    const Status got = parseTarget(c.Target, req);
    EXPECT_EQ(got.ok(), c.Ok) << c.Target;
    if (c.Ok) {
      EXPECT_EQ(req.Path, c.Path) << c.Target;
      EXPECT_EQ(req.RawQuery, c.RawQuery) << c.Target;
    }
  }
}

TEST(RequestTargetTest, Query) {
  HttpRequest req;
  // Query pairs are decoded with "+" as a space. "bad=%z" is dropped, an empty name is kept, and a
  // name without "=" gets an empty value.
  ASSERT_TRUE(parseTarget("/x?path=%2Ftmp%2Fa+b&path=2&bad=%z&=v&k", req).ok());
  const std::multimap<std::string, std::string> want = {
      {"path", "/tmp/a b"}, {"path", "2"}, {"", "v"}, {"k", ""}};
  // Multimap equality keeps equal keys in insertion order, so the two "path" values must arrive as
  // sent.
  EXPECT_EQ(req.Query, want);
}

}  // namespace
}  // namespace skill
