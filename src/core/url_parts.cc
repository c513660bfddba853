// Splits an absolute address into scheme, authority and the rest, by the
// generic syntax: the authority ends at the first "/", "?" or "#".
#include "core/url_parts.h"

#include <cstddef>

#include "core/text.h"

namespace skill {
namespace {

struct Authority {
  size_t Begin = 0;  // first byte after "://"
  size_t End = 0;    // first byte after the authority
};

std::optional<Authority> findAuthority(std::string_view url) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) {
    return std::nullopt;
  }
  Authority a;
  a.Begin = sep + 3;
  const size_t end = url.find_first_of("/?#", a.Begin);
  a.End = end == std::string_view::npos ? url.size() : end;
  return a;
}

}  // namespace

std::optional<UrlOrigin> urlOrigin(std::string_view url) {
  const std::optional<Authority> a = findAuthority(url);
  if (!a) {
    return std::nullopt;
  }
  std::string_view hostPort = url.substr(a->Begin, a->End - a->Begin);
  if (const size_t at = hostPort.rfind('@'); at != std::string_view::npos) {
    hostPort.remove_prefix(at + 1);
  }
  // A bracketed IPv6 literal holds colons of its own; the port follows the
  // closing bracket.
  const size_t hostEnd = hostPort.rfind(']');
  const size_t colon = hostPort.rfind(':');
  std::string_view host = hostPort;
  std::string_view port;
  if (colon != std::string_view::npos &&
      (hostEnd == std::string_view::npos || colon > hostEnd)) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  if (host.empty()) {
    return std::nullopt;
  }
  UrlOrigin origin;
  origin.Scheme = lowerAscii(url.substr(0, a->Begin - 3));
  origin.Host = lowerAscii(host);
  origin.Port = std::string(port);
  if (origin.Port.empty()) {
    if (origin.Scheme == "http") {
      origin.Port = "80";
    } else if (origin.Scheme == "https") {
      origin.Port = "443";
    }
  }
  return origin;
}

std::string maskUrlUserInfo(std::string_view url) {
  const std::optional<Authority> a = findAuthority(url);
  if (!a) {
    return std::string(url);
  }
  const std::string_view authority = url.substr(a->Begin, a->End - a->Begin);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return std::string(url);
  }
  std::string out(url.substr(0, a->Begin));
  out += "***";
  out += url.substr(a->Begin + at);
  return out;
}

}  // namespace skill
