// The request target of an HTTP request: its path and query, split,
// percent-decoded and checked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "http/http_message.h"

namespace skill {

// Fills RawPath, RawQuery, Path and Query of `req` from `target`, the
// request target as sent. An absolute-form target ("http://host/path")
// contributes its path. Fails on a control byte, a target that is not a
// path, a malformed percent escape in the path or an encoded NUL in it.
Status parseTarget(std::string_view target, HttpRequest& req);

// Decodes %XX escapes; with `plusAsSpace` a "+" reads as a space. None for
// a malformed escape.
std::optional<std::string> percentDecode(std::string_view s, bool plusAsSpace);

// The parameters of a query string, decoded, in order; pairs with a
// malformed escape are skipped.
std::multimap<std::string, std::string> parseQuery(std::string_view raw);

}  // namespace skill
