// Request-head parsing for the HTTP server.
#include "server/http_parse.h"

#include <vector>

#include "core/text.h"

namespace skill {
namespace {

bool isTokenChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) {
    return false;
  }
  constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={}";
  return kSeparators.find(static_cast<char>(c)) == std::string_view::npos;
}

std::string_view trimSpaceTab(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// Splits the request target into its raw path and query. An absolute-form
// target ("http://host/path") contributes its path.
Status splitTarget(std::string_view target, HttpRequest& req) {
  // A control character in the target (a bare line feed gets this far)
  // would be echoed into headers such as a redirect's Location.
  for (const char c : target) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      return Error{"invalid request target"};
    }
  }
  if (startsWith(target, "http://") || startsWith(target, "https://")) {
    const size_t authority = target.find("//") + 2;
    const size_t slash = target.find('/', authority);
    target = slash == std::string_view::npos ? std::string_view("/")
                                             : target.substr(slash);
  }
  if (target.empty() || target[0] != '/') {
    return Error{"invalid request target"};
  }
  const size_t q = target.find('?');
  req.RawPath = std::string(target.substr(0, q));
  req.RawQuery =
      q == std::string_view::npos ? "" : std::string(target.substr(q + 1));
  std::optional<std::string> path = percentDecode(req.RawPath, false);
  if (!path) {
    return Error{"invalid URL escape in path"};
  }
  // A NUL in the decoded path would end it early for every file-system
  // call and type lookup made from it.
  if (path->find('\0') != std::string::npos) {
    return Error{"NUL in path"};
  }
  req.Path = std::move(*path);
  req.Query = parseQuery(req.RawQuery);
  return okStatus();
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view s, bool plusAsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) {
        return std::nullopt;
      }
      const int hi = hexDigitValue(s[i + 1]);
      const int lo = hexDigitValue(s[i + 2]);
      if (hi < 0 || lo < 0) {
        return std::nullopt;
      }
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusAsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::multimap<std::string, std::string> parseQuery(std::string_view raw) {
  std::multimap<std::string, std::string> out;
  while (!raw.empty()) {
    const size_t amp = raw.find('&');
    const std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty()) {
      continue;
    }
    const size_t eq = pair.find('=');
    std::optional<std::string> key = percentDecode(pair.substr(0, eq), true);
    std::optional<std::string> value = percentDecode(
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1),
        true);
    if (key && value) {
      out.emplace(std::move(*key), std::move(*value));
    }
  }
  return out;
}

Result<RequestHead> parseRequestHead(std::string_view head) {
  RequestHead out;
  const size_t lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos ||
      line.find(' ', sp2 + 1) != std::string_view::npos) {
    return Error{"malformed request line"};
  }
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (method.empty()) {
    return Error{"malformed request line"};
  }
  for (char c : method) {
    if (!isTokenChar(static_cast<unsigned char>(c))) {
      return Error{"malformed method"};
    }
  }
  if (version == "HTTP/1.1") {
    out.VersionMinor = 1;
  } else if (version == "HTTP/1.0") {
    out.VersionMinor = 0;
  } else {
    return Error{"unsupported HTTP version"};
  }
  out.Request.Method = std::string(method);
  if (Status split = splitTarget(target, out.Request); !split) {
    return split.error();
  }

  std::string_view rest =
      lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const size_t colon = field.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      return Error{"malformed header line"};
    }
    const std::string_view name = field.substr(0, colon);
    for (char c : name) {
      if (!isTokenChar(static_cast<unsigned char>(c))) {
        return Error{"malformed header name"};
      }
    }
    // The first value of a repeated header is the one that counts.
    out.Request.Headers.emplace(lowerAscii(name),
                                std::string(trimSpaceTab(field.substr(colon + 1))));
  }
  return out;
}

}  // namespace skill
