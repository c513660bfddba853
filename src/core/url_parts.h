// The parts of an http(s) address that decide where a request goes: its
// origin (scheme, host, port), and a display form without credentials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skill {

// Scheme and host in lower case; the port as written, or the scheme's
// default ("80" for http, "443" for https) when none is written.
struct UrlOrigin {
  std::string Scheme;
  std::string Host;
  std::string Port;

  friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

// The origin of an absolute address ("scheme://[user@]host[:port]/..."), or
// nullopt when the text has no scheme or no host.
std::optional<UrlOrigin> urlOrigin(std::string_view url);

// `url` with the user-info of its authority ("user:secret@") replaced by
// "***@"; any other text is returned unchanged.
std::string maskUrlUserInfo(std::string_view url);

}  // namespace skill
