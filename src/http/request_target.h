// Parsing of HTTP/1.1 request heads: request line, target, headers and the
// query string.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "server/http_message.h"

namespace skill {

struct RequestHead {
  HttpRequest Request;  // everything but the body
  int VersionMinor = 1;  // HTTP/1.<minor>
};

// Parses the text before the blank line that ends a request head (without
// that final CRLF CRLF). Fails on a malformed request line, target, header
// line or percent escape in the path.
Result<RequestHead> parseRequestHead(std::string_view head);

// Decodes %XX escapes; with `plusAsSpace` a "+" reads as a space. None for
// a malformed escape.
std::optional<std::string> percentDecode(std::string_view s, bool plusAsSpace);

// The parameters of a query string, decoded, in order; pairs with a
// malformed escape are skipped.
std::multimap<std::string, std::string> parseQuery(std::string_view raw);

}  // namespace skill
