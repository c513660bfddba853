// Tests for the canonical-path redirect and the lexical path cleaning.
#include "http/url_path.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/fs.h"

namespace skill {
namespace {

TEST(CanonicalRedirectTest, Cases) {
  struct Case {
    std::string path;
    std::string query;
    std::optional<std::string> want;
  } cases[] = {
      {"/", "", std::nullopt},
      {"/a/b", "", std::nullopt},
      {"/docs/", "", std::nullopt},  // one trailing slash is canonical
      {"", "", std::nullopt},
      {"//a", "", "/a"},
      {"/a//b/", "", "/a/b/"},
      {"//", "", "/"},
      {"/a/./b", "", "/a/b"},
      {"/a/.", "", "/a"},  // no trailing slash to keep
      {"/a/../b", "", "/b"},
      {"/a/b/../", "", "/a/"},  // the trailing slash is kept
      {"/..", "", "/"},         // a rooted path cannot climb
      {"/../x", "", "/x"},
      {"/a/..", "", "/"},
      {"/./", "", "/"},
      {"/a/../b", "x=1&y=%20", "/b?x=1&y=%20"},  // the query is kept as sent
      {"/a/b", "x=1", std::nullopt},
      // Encoded dots, slashes and backslashes are judged after decoding.
      {"/%2e%2e/x", "", std::nullopt},
      {"/a%2f%2fb", "", std::nullopt},
      {"/..%2fx", "", std::nullopt},
      {"/..%5cx", "", std::nullopt},
      {"/a/%2E/b", "", std::nullopt},
      {"/a/..%2e", "", std::nullopt},
      // The rest of the path keeps its encoding.
      {"//a%20b/%2e%2e", "", "/a%20b/%2e%2e"},
      {"/.hidden/..x", "", std::nullopt},  // segments that merely hold dots
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonicalRedirect(c.path, c.query), c.want)
        << c.path << "?" << c.query;
  }
}

TEST(CleanUrlPathTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"a/", "a"},  // trailing slash removed
      {"a//b///c", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/b/../c", "a/c"},
      {"a/../..", ".."},  // a relative path keeps what climbs out
      {"../../a", "../../a"},
      {"a/../../b/..", ".."},
      {"/../../a", "/a"},  // a rooted path drops leading ".."
      {"/a/../..", "/"},
      {"..", ".."},
      {".", "."},
      {"a\\..\\b", "a\\..\\b"},  // only "/" separates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanPath(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace skill
