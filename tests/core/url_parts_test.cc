// Tests for address origins and the credential-free display form.
#include "core/url_parts.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace skill {
namespace {

TEST(UrlPartsTest, Origin) {
  struct Case {
    const char* Url;
    std::optional<UrlOrigin> Want;
  } cases[] = {
      {"https://Api.Example/v1", UrlOrigin{"https", "api.example", "443"}},
      {"HTTP://h:8080/x?y#z", UrlOrigin{"http", "h", "8080"}},
      {"http://h", UrlOrigin{"http", "h", "80"}},
      // The host is what follows the last "@" of the authority.
      {"https://a.example@b.example/", UrlOrigin{"https", "b.example", "443"}},
      {"https://u:p@h:1/", UrlOrigin{"https", "h", "1"}},
      // An "@" after the authority belongs to the path.
      {"https://h/a@b", UrlOrigin{"https", "h", "443"}},
      {"http://[::1]:9/v1", UrlOrigin{"http", "[::1]", "9"}},
      {"http://[::1]/v1", UrlOrigin{"http", "[::1]", "80"}},
      {"ftp://h/x", UrlOrigin{"ftp", "h", ""}},
      {"h.example/v1", std::nullopt},
      {"://h", std::nullopt},
      {"https:///path", std::nullopt},
      {"https://user@/path", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<UrlOrigin> got = urlOrigin(c.Url);
    ASSERT_EQ(got.has_value(), c.Want.has_value()) << c.Url;
    if (got) {
      EXPECT_EQ(got->Scheme, c.Want->Scheme) << c.Url;
      EXPECT_EQ(got->Host, c.Want->Host) << c.Url;
      EXPECT_EQ(got->Port, c.Want->Port) << c.Url;
    }
  }
}

TEST(UrlPartsTest, MaskUserInfo) {
  struct Case {
    const char* Url;
    const char* Want;
  } cases[] = {
      {"https://user:secret@host/v1", "https://***@host/v1"},
      {"https://token@host", "https://***@host"},
      {"https://a@b@host:8/x", "https://***@host:8/x"},
      {"https://host/v1", "https://host/v1"},
      {"https://host/a@b", "https://host/a@b"},  // not in the authority
      {"host@x", "host@x"},                      // not an address
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maskUrlUserInfo(c.Url), c.Want) << c.Url;
  }
}

}  // namespace
}  // namespace skill
