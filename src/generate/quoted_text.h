// The double-quoted string form that TOML basic strings and YAML
// double-quoted scalars share.
#pragma once

#include <string>
#include <string_view>

namespace skill {

// `v` between double quotes: backslash and quote escaped, \n \r \t \b \f by
// their letters, every character for which `escapeAsCode` holds as \uXXXX,
// and each byte that is not UTF-8 as U+FFFD (neither format may hold one).
// Other printable ASCII is always kept as it is.
std::string quoteEscaped(std::string_view v, bool (*escapeAsCode)(char32_t));

// The same, appended to `out`: documents with a line per argument build
// millions of these, and a string for each would cost an allocation.
void appendQuoteEscaped(std::string& out, std::string_view v,
                        bool (*escapeAsCode)(char32_t));

}  // namespace skill
