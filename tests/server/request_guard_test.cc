// Tests for the Host and Origin checks of the local service.
#include "server/request_guard.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "http/http_message.h"
#include "server/server.h"

namespace skill {
namespace {

// Builds a request with only a method, a path and the optional Host and Origin headers, stored
// under lower-case keys. A nullopt leaves the header out entirely, which is a different input from
// an empty string even though both hosts are refused below.
HttpRequest requestWith(const std::string& method, const std::string& path,
                        const std::optional<std::string>& host,
                        const std::optional<std::string>& origin) {
  HttpRequest req;
  req.Method = method;
  req.Path = path;
  if (host) {
    req.Headers["host"] = *host;
  }
  if (origin) {
    req.Headers["origin"] = *origin;
  }
  return req;
}

// The whole 403 reply, headers included.
void expectForbidden(const std::optional<HttpReply>& reply,
                     const std::string& error, const std::string& context) {
  // ASSERT returns from this helper before the reply is dereferenced below. The context string
  // names the failing case, because one loop checks many cases.
  ASSERT_TRUE(reply.has_value()) << context;
  EXPECT_EQ(reply->Status, 403) << context;
  // The body is compared byte for byte, so the JSON layout (two-space indent, no trailing newline)
  // is part of what each refusal must match.
  EXPECT_EQ(reply->Body, "{\n  \"error\": \"" + error + "\"\n}") << context;
  // Headers are compared as an ordered vector, so their order and their count both matter. A
  // reordered or extra header fails the test.
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "Content-Type"},
      {"Access-Control-Allow-Methods", "GET,POST,OPTIONS"},
      {"Content-Type", "application/json; charset=utf-8"},
  };
  EXPECT_EQ(reply->Headers, headers) << context;
}

// An allowed Host yields no reply (nullopt), which lets routing go on. A refused one yields the
// full 403 checked by expectForbidden.
TEST(CheckHostTest, Cases) {
  struct Case {
    // nullopt leaves the Host header out of the request, which is not the same as an empty Host
    // header.
    std::optional<std::string> host;  // nullopt: no Host header
    std::string listen;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8787", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.1.2.3", "127.0.0.1", true},   // all of 127.0.0.0/8
      {"127.1:8787", "127.0.0.1", true},  // short IPv4 spelling
      {"0x7f.0.0.1", "127.0.0.1", true},  // hexadecimal spelling
      {"2130706433", "127.0.0.1", true},  // one number
      {"localhost", "127.0.0.1", true},
      {"LOCALHOST:1", "127.0.0.1", true},
      {"localhost:", "127.0.0.1", true},  // empty port
      {"[::1]:8787", "127.0.0.1", true},
      {"[::1]", "127.0.0.1", true},
      {"[0:0:0:0:0:0:0:1]", "127.0.0.1", true},
      {"[::ffff:127.0.0.1]", "127.0.0.1", true},
      {"evil.example", "127.0.0.1", false},
      {"evil.example:8787", "127.0.0.1", false},
      {"localhost.evil.example", "127.0.0.1", false},
      {"127.0.0.1.evil.example", "127.0.0.1", false},
      {"128.0.0.1", "127.0.0.1", false},
      {"192.168.1.5", "127.0.0.1", false},  // an address not listened on
      {"::1", "127.0.0.1", false},          // IPv6 without brackets
      {"[::1", "127.0.0.1", false},
      {"[evil.example]", "127.0.0.1", false},
      {"localhost:x", "127.0.0.1", false},
      {"localhost:8787:1", "127.0.0.1", false},
      {"127.0.0.1 evil", "127.0.0.1", false},
      {"", "127.0.0.1", false},
      {std::nullopt, "127.0.0.1", false},
      // The configured host, in any case, brackets optional.
      {"MyBox.lan:8787", "mybox.lan", true},
      {"mybox.lan", "MyBox.Lan", true},
      {"other.lan", "mybox.lan", false},
      {"192.168.1.5:8787", "192.168.1.5", true},
      {"[fe80::1]:8787", "fe80::1", true},
      {"[fe80::1]:8787", "[FE80::1]", true},
      {"[fe80:0::1]", "fe80::1", true},  // another spelling of the address
      {"[fe80::2]", "fe80::1", false},
      // Listening on every address: any IP literal, no other names.
      {"192.168.1.5", "0.0.0.0", true},
      {"192.168.1.5:8787", "", true},
      {"[2001:db8::5]:8787", "::", true},
      {"10.0.0.1", "[::]", true},
      {"evil.example", "0.0.0.0", false},
      {"evil.example:8787", "", false},
      {"192.168.1", "0.0.0.0", false},  // not a dotted quad
      {"localhost", "0.0.0.0", true},
  };
  for (const Case& c : cases) {
    const HttpRequest req = requestWith("GET", "/", c.host, std::nullopt);
    // value_or keeps the label printable when the case has no Host header.
    const std::string context =
        "host " + c.host.value_or("<none>") + ", listening on " + c.listen;
    const std::optional<HttpReply> got = checkHost(req, c.listen);
    if (c.allowed) {
      EXPECT_FALSE(got.has_value()) << context;
    } else {
      expectForbidden(got, "forbidden host", context);
    }
  }
}

TEST(CheckOriginTest, Cases) {
  struct Case {
    std::string method;
    std::string path;
    std::string host;
    // nullopt sends no Origin header, as scripts and the command line do. An empty string sends an
    // empty header, which the cases refuse.
    std::optional<std::string> origin;  // nullopt: no Origin header
    bool allowed;
  } cases[] = {
      // Scripts and the command line send no Origin.
      {"POST", "/api/convert", "127.0.0.1:8787", std::nullopt, true},
      {"POST", "/api/convert", "127.0.0.1:8787", "http://localhost:5173", true},
      {"POST", "/api/convert", "127.0.0.1:8787", "http://127.0.0.1:8787", true},
      {"GET", "/api/config", "localhost:8787", "http://[::1]:3000", true},
      {"GET", "/api/config", "127.0.0.1:8787", "https://127.0.0.1", true},
      // The page served by the service itself under a custom host name.
      {"POST", "/api/convert", "mybox.lan:8787", "http://mybox.lan:8787", true},
      {"POST", "/api/convert", "MyBox.lan:8787", "http://mybox.LAN:8787", true},
      {"GET", "/api/open-dir", "192.168.1.5:8787", "http://192.168.1.5:8787",
       true},
      {"GET", "/api/config", "mybox.lan", "http://mybox.lan", true},
      {"GET", "/api/config", "mybox.lan", "https://mybox.lan", true},
      {"GET", "/api/config", "mybox.lan:80", "http://mybox.lan", true},
      {"GET", "/api/config", "mybox.lan:8787", "http://mybox.lan:8080", false},
      {"GET", "/api/config", "mybox.lan:8787", "http://mybox.lan", false},
      {"GET", "/api/config", "mybox.lan", "http://mybox.lan:8080", false},
      {"GET", "/api/config", "192.168.1.5:8787", "http://192.168.1.6:8787",
       false},
      {"POST", "/api/convert", "127.0.0.1:8787", "http://evil.example", false},
      {"GET", "/api/config", "127.0.0.1:8787", "http://evil.example:8787",
       false},
      {"GET", "/api/open-dir", "127.0.0.1:8787", "null", false},
      {"GET", "/api/config", "127.0.0.1:8787", "", false},
      {"GET", "/api/config", "127.0.0.1:8787", "http://localhost@evil.example",
       false},
      {"GET", "/api/config", "127.0.0.1:8787", "http://localhost.evil.example",
       false},
      // Every method but OPTIONS is checked.
      {"DELETE", "/api/config", "127.0.0.1:8787", "http://evil.example", false},
      {"HEAD", "/api/open-dir", "127.0.0.1:8787", "http://evil.example", false},
      {"OPTIONS", "/api/convert", "127.0.0.1:8787", "http://evil.example",
       true},
      // Only the three API paths.
      {"GET", "/", "127.0.0.1:8787", "http://evil.example", true},
      {"GET", "/api/config/", "127.0.0.1:8787", "http://evil.example", true},
      {"GET", "/app.js", "127.0.0.1:8787", "null", true},
  };
  for (const Case& c : cases) {
    const HttpRequest req = requestWith(c.method, c.path, c.host, c.origin);
    const std::string context = c.method + " " + c.path + ", host " + c.host +
                                ", origin " + c.origin.value_or("<none>");
    // checkOrigin takes only the request, so everything it judges must come from the method, the
    // path and the headers set by requestWith.
    const std::optional<HttpReply> got = checkOrigin(req);
    if (c.allowed) {
      // A path outside the three API paths, or an OPTIONS request, comes back with no reply
      // whatever its Origin.
      EXPECT_FALSE(got.has_value()) << context;
    } else {
      expectForbidden(got, "forbidden origin", context);
    }
  }
}

// Browsers mark where a request comes from; an image or form on another
// site's page carries no Origin but is refused the API all the same.
TEST(CheckOriginTest, FetchMetadata) {
  // Sec-Fetch-Site is checked along with Origin. The "Cross-Site" case shows its value is compared
  // without regard to case.
  struct Case {
    std::string Method;
    std::string Path;
    std::string Site;                   // Sec-Fetch-Site
    std::optional<std::string> Origin;  // nullopt: no Origin header
    bool Allowed;
  } cases[] = {
      {"GET", "/api/open-dir", "cross-site", std::nullopt, false},
      {"GET", "/api/open-dir", "Cross-Site", std::nullopt, false},
      {"POST", "/api/convert", "same-site", "http://127.0.0.1:3000", false},
      {"GET", "/api/config", "same-origin", "http://127.0.0.1:8787", true},
      {"GET", "/api/config", "same-origin", std::nullopt, true},
      {"GET", "/api/config", "none", std::nullopt, true},  // typed in
      {"GET", "/", "cross-site", std::nullopt, true},      // the page itself
      {"OPTIONS", "/api/convert", "cross-site", "http://evil.example", true},
  };
  for (const Case& c : cases) {
    // The Host is fixed to a loopback address that passes, so only Sec-Fetch-Site and Origin vary
    // between cases.
    HttpRequest req = requestWith(c.Method, c.Path, "127.0.0.1:8787", c.Origin);
    // The header is added after requestWith, under the same lower-case key form the other headers
    // use.
    req.Headers["sec-fetch-site"] = c.Site;
    const std::string context = c.Method + " " + c.Path + ", " + c.Site;
    const std::optional<HttpReply> got = checkOrigin(req);
    if (c.Allowed) {
      EXPECT_FALSE(got.has_value()) << context;
    } else {
      expectForbidden(got, "forbidden origin", context);
    }
  }
}

// The first request fails both the host and the origin check, yet it must report "forbidden host".
// That pins the host check as the one routeRequest runs first.
TEST(RouteRequestTest, HostIsCheckedBeforeOrigin) {
  ServiceContext service;
  // Only ListenHost is set, and it is what the host check compares against. The rest of the
  // context is left at its defaults.
  service.ListenHost = "127.0.0.1";
  const HttpRequest rebound = requestWith(
      "POST", "/api/convert", "evil.example:8787", "http://evil.example:8787");
  expectForbidden(routeRequest(rebound, service), "forbidden host",
                  "rebound name");

  // This request passes the host check, so the origin check is the one that refuses it.
  const HttpRequest crossSite = requestWith(
      "POST", "/api/convert", "127.0.0.1:8787", "http://evil.example");
  expectForbidden(routeRequest(crossSite, service), "forbidden origin",
                  "cross-site page");
}

// A loopback peer reaches the three API paths only when its uid equals the owner's. uid 0 and an
// unknown uid are refused too. Other paths pass, and so do peers that are not on loopback.
TEST(CheckPeerUserTest, OnlyTheOwnerUsesTheApi) {
  constexpr uint32_t kOwner = 1000;
  struct Case {
    const char* Name;
    std::string Path;
    bool Loopback;
    std::optional<uint32_t> Uid;
    bool Allowed;
  } cases[] = {
      {"the owner", "/api/convert", true, kOwner, true},
      {"another user", "/api/convert", true, 1001, false},
      {"root is another user too", "/api/config", true, 0, false},
      {"an owner that could not be found", "/api/open-dir", true, std::nullopt,
       false},
      {"another user on the page", "/index.html", true, 1001, true},
      {"another user under /api/ but not the API", "/api/other", true, 1001,
       true},
      {"another machine: not judged here", "/api/convert", false, std::nullopt,
       true},
  };
  for (const Case& c : cases) {
    HttpRequest req = requestWith("GET", c.Path, "127.0.0.1", std::nullopt);
    // When PeerLoopback is false, the case passes even with no uid, so this check only judges
    // local peers.
    req.PeerLoopback = c.Loopback;
    req.PeerUid = c.Uid;
    // The owner's uid is passed in rather than read from the process, so kOwner can be any value.
    const std::optional<HttpReply> got = checkPeerUser(req, kOwner);
    if (c.Allowed) {
      EXPECT_FALSE(got.has_value()) << c.Name;
    } else {
      expectForbidden(got, "forbidden user", c.Name);
    }
  }
}

TEST(IsLoopbackHostTest, Cases) {
  struct Case {
    const char* Host;
    bool Want;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.1", true},
      {"LocalHost", true},
      {"[::1]", true},
      {"", false},
      {"0.0.0.0", false},
      {"[::]", false},
      {"192.168.1.5", false},
      {"example.com", false},
      {"127.0.0.1:80", false},  // a host, not a host and port
  };
  for (const Case& c : cases) {
    // The host string doubles as the failure label.
    EXPECT_EQ(isLoopbackHost(c.Host), c.Want) << c.Host;
  }
}

}  // namespace
}  // namespace skill
