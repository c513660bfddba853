// Request paths: the permanent redirect of non-canonical paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skill {

// The redirect target for a request path that is not canonical, judged on
// the still percent-encoded `rawPath`: two slashes in a row, or a "." or
// ".." segment. The target is the cleaned path with its trailing "/" kept
// when the original had one (unless the target is "/"), then "?" and
// `rawQuery` when the query is not empty. Encoded slashes, backslashes and
// dots ("%2f", "%5c", "%2e") do not count. nullopt for a canonical path.
std::optional<std::string> canonicalRedirect(std::string_view rawPath,
                                             std::string_view rawQuery);

}  // namespace skill
