// The request target: path and query split, decoded and checked.
#include "http/request_target.h"

#include "core/text.h"

namespace skill {

Status parseTarget(std::string_view target, HttpRequest& req) {
  // A control character in the target
  // would be echoed into headers such as a redirect's Location.
  for (const char c : target) {
    // Bytes are read unsigned so that only C0 controls and DEL are refused; bytes from 0x80 up go
    // on to the later checks.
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
  // Only origin-form is left as valid here, so "*" and an empty target fail.
  if (target.empty() || target[0] != '/') {
    return Error{"invalid request target"};
  }
  // Split at the first "?": any later one belongs to the query, and with none the whole target is
  // the path and RawQuery is empty.
  const size_t q = target.find('?');
  req.RawPath = std::string(target.substr(0, q));
  req.RawQuery =
      q == std::string_view::npos ? "" : std::string(target.substr(q + 1));
  // The path is decoded with "+" kept literal, and "%2F" becomes "/" in Path while RawPath keeps
  // the escape.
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

std::optional<std::string> percentDecode(std::string_view s, bool plusAsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // Two characters must follow "%", so a trailing "%4" fails.
      if (i + 2 >= s.size()) {
        return std::nullopt;
      }
      const int hi = hexDigitValue(s[i + 1]);
      const int lo = hexDigitValue(s[i + 2]);
      if (hi < 0 || lo < 0) {
        return std::nullopt;
      }
      // The output is never rescanned, so "%252f" decodes once, to "%2f".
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
    raw = amp == std::string_view::npos ? std::string_view()
                                        : raw.substr(amp + 1);
    if (pair.empty()) {
      continue;
    }
    const size_t eq = pair.find('=');
    // Keys and values are decoded after the split on "&" and "=", so "a=x%26y" gives a = "x&y"; a
    // pair without "=" gets an empty value.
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

}  // namespace skill
