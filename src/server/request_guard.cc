// Host and Origin checks of the local service. A browser page on another
// site may send requests to 127.0.0.1, and a DNS name of the attacker's may
// be rebound to it; both are told apart from local callers here.
#include "server/request_guard.h"

#include <cstring>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "core/json.h"
#include "core/text.h"
#include "server/api_routes.h"

namespace skill {
namespace {

struct HostPort {
  std::string Host;  // lower case, without brackets
  bool Bracketed = false;
  std::string Port;  // digits; "" when none was given
};

bool allDigits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

bool parseIpv6(const std::string& text, in6_addr* out) {
  return inet_pton(AF_INET6, text.c_str(), out) == 1;
}

// Splits "host", "host:port", "[v6]" or "[v6]:port". A bracketed host must
// be an IPv6 address; an unbracketed one may not hold a colon.
std::optional<HostPort> parseHostPort(std::string_view s) {
  HostPort hp;
  std::string_view rest;
  if (!s.empty() && s[0] == '[') {
    const size_t close = s.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    hp.Host = lowerAscii(s.substr(1, close - 1));
    hp.Bracketed = true;
    rest = s.substr(close + 1);
    in6_addr addr{};
    if (!parseIpv6(hp.Host, &addr)) {
      return std::nullopt;
    }
  } else {
    const size_t colon = s.find(':');
    hp.Host = lowerAscii(s.substr(0, colon));
    if (colon != std::string_view::npos) {
      rest = s.substr(colon);
    }
  }
  if (hp.Host.empty()) {
    return std::nullopt;
  }
  if (!rest.empty()) {
    if (rest[0] != ':' || !allDigits(rest.substr(1)) || rest.size() > 6) {
      return std::nullopt;
    }
    hp.Port = std::string(rest.substr(1));
  }
  return hp;
}

bool isLoopback(const HostPort& hp) {
  if (hp.Bracketed) {
    in6_addr addr{};
    if (!parseIpv6(hp.Host, &addr)) {
      return false;
    }
    if (IN6_IS_ADDR_LOOPBACK(&addr)) {
      return true;
    }
    return IN6_IS_ADDR_V4MAPPED(&addr) && addr.s6_addr[12] == 127;
  }
  if (hp.Host == "localhost") {
    return true;
  }
  // inet_aton takes every IPv4 spelling a client may pass on (127.1,
  // 0x7f.0.0.1, 2130706433) but ignores text after a space, so the
  // characters are checked first.
  for (const char c : hp.Host) {
    if (std::strchr("0123456789abcdefx.", c) == nullptr) {
      return false;
    }
  }
  in_addr addr{};
  return inet_aton(hp.Host.c_str(), &addr) != 0 &&
         (ntohl(addr.s_addr) >> 24) == 127;
}

bool isIpLiteral(const HostPort& hp) {
  if (hp.Bracketed) {
    return true;  // parseHostPort accepts only IPv6 addresses in brackets
  }
  in_addr addr{};
  return inet_pton(AF_INET, hp.Host.c_str(), &addr) == 1;
}

std::string withoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return lowerAscii(host);
}

bool isWildcard(const std::string& listenHost) {
  return listenHost.empty() || listenHost == "0.0.0.0" || listenHost == "::" ||
         listenHost == "[::]";
}

// Equal names, or two spellings of the same IPv6 address.
bool sameHost(const std::string& a, const std::string& b) {
  if (a == b) {
    return true;
  }
  in6_addr x{};
  in6_addr y{};
  return parseIpv6(a, &x) && parseIpv6(b, &y) &&
         std::memcmp(&x, &y, sizeof x) == 0;
}

// Ports compare by value ("08787" is 8787); digits beyond any port never
// match.
bool samePort(std::string_view a, std::string_view b) {
  const std::optional<uint64_t> x = parseDecimal(a);
  return x && *x <= 65535 && x == parseDecimal(b);
}

HttpReply forbidden(const std::string& message) {
  HttpReply reply;
  reply.Status = 403;
  reply.setHeader("Access-Control-Allow-Origin", "*");
  reply.setHeader("Access-Control-Allow-Headers", "Content-Type");
  reply.setHeader("Access-Control-Allow-Methods", "GET,POST,OPTIONS");
  reply.setHeader("Content-Type", "application/json; charset=utf-8");
  JsonValue body = JsonValue::object();
  body["error"] = message;
  reply.Body = writeJson(body, JsonStyle::Indented);
  return reply;
}

bool isApiPath(std::string_view path) { return findApiRoute(path) != nullptr; }

// True when the browser says the request comes from another site's page
// (another host of the same site included). Image loads, forms and other
// plain requests carry no Origin, but browsers mark every request with
// Sec-Fetch-Site; scripts and the command line send neither.
bool fetchedFromOtherSite(const HttpRequest& req) {
  const std::string* site = req.header("sec-fetch-site");
  return site != nullptr && (equalsIgnoringAsciiCase(*site, "cross-site") ||
                             equalsIgnoringAsciiCase(*site, "same-site"));
}

// True when the page at `origin` is the service itself or a local page.
bool originAllowed(std::string_view origin, const HttpRequest& req) {
  const size_t sep = origin.find("://");
  if (sep == std::string_view::npos || sep == 0) {
    return false;  // "null" and other opaque origins
  }
  const std::string scheme = lowerAscii(origin.substr(0, sep));
  std::string_view authority = origin.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) {
    return false;
  }
  const std::optional<HostPort> from = parseHostPort(authority);
  if (!from) {
    return false;
  }
  if (isLoopback(*from)) {
    return true;
  }
  const std::string* hostHeader = req.header("host");
  if (hostHeader == nullptr) {
    return false;
  }
  const std::optional<HostPort> self = parseHostPort(*hostHeader);
  if (!self || !sameHost(from->Host, self->Host)) {
    return false;
  }
  // A port left out means the scheme's default; a Host header without a
  // port was sent for the default port of the scheme the page used.
  const std::string defaultPort = scheme == "http"    ? "80"
                                  : scheme == "https" ? "443"
                                                      : "";
  const std::string fromPort = from->Port.empty() ? defaultPort : from->Port;
  if (self->Port.empty()) {
    return fromPort == defaultPort;
  }
  return samePort(fromPort, self->Port);
}

}  // namespace

std::optional<HttpReply> checkHost(const HttpRequest& req,
                                   const std::string& listenHost) {
  const std::string* header = req.header("host");
  if (header != nullptr) {
    if (const std::optional<HostPort> hp = parseHostPort(*header)) {
      if (isLoopback(*hp) || sameHost(hp->Host, withoutBrackets(listenHost)) ||
          (isWildcard(listenHost) && isIpLiteral(*hp))) {
        return std::nullopt;
      }
    }
  }
  return forbidden("forbidden host");
}

std::optional<HttpReply> checkOrigin(const HttpRequest& req) {
  if (req.Method == "OPTIONS" || !isApiPath(req.Path)) {
    return std::nullopt;
  }
  if (fetchedFromOtherSite(req)) {
    return forbidden("forbidden origin");
  }
  const std::string* origin = req.header("origin");
  if (origin == nullptr || originAllowed(*origin, req)) {
    return std::nullopt;
  }
  return forbidden("forbidden origin");
}

bool isLoopbackHost(std::string_view host) {
  const std::optional<HostPort> hp = parseHostPort(host);
  return hp && hp->Port.empty() && isLoopback(*hp);
}

std::optional<HttpReply> checkPeerUser(const HttpRequest& req, uint32_t owner) {
  if (!isApiPath(req.Path) || !req.PeerLoopback) {
    return std::nullopt;
  }
  // An owner that could not be found is refused too: the API reads and
  // writes files with the rights of the user who started the service.
  if (req.PeerUid && *req.PeerUid == owner) {
    return std::nullopt;
  }
  return forbidden("forbidden user");
}

}  // namespace skill
