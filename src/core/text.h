// Text, list and integer helpers shared by every subsystem. None of them
// fails: every input has a defined output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skill {

using StringList = std::vector<std::string>;

// `s` without leading and trailing Unicode white space.
std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);

// True when nothing remains of `s` after trimming.
bool isBlank(std::string_view s);

// The first item that is not blank, trimmed; "" when there is none.
std::string firstNonEmpty(std::initializer_list<std::string_view> items);

// The items trimmed, blank ones and repeats (exact, case-sensitive) dropped,
// in the order of first occurrence.
StringList dedupeStrings(const StringList& arr);

// Splits at "," and the full-width comma U+FF0C, trims, drops blank pieces
// and repeats. A blank input gives an empty list.
StringList parseCommaValues(std::string_view raw);

// A trimmed base-10 integer with an optional sign; 0 for anything else
// (blank, other characters, out of the signed 64-bit range).
int64_t parseInt(std::string_view v);

// A millisecond count read like parseInt, as whole seconds: 0 when not
// positive or unreadable, 1 for 1 to 999, else the count / 1000 truncated.
int64_t parseMillisToSeconds(std::string_view v);

// The first element greater than 0; 0 when there is none.
int64_t firstNonZeroInt(std::initializer_list<int64_t> items);

// `d` when `v` is blank, else `v` unchanged.
std::string orPlaceholder(std::string_view v, std::string_view d);

// Replaces every occurrence of `from` (non-empty) in `s` with `to`.
std::string replaceAll(std::string_view s, std::string_view from,
                       std::string_view to);

// `s` with the ASCII letters A-Z in lower case; every other byte unchanged
// (for protocol texts: header names, schemes, host names).
std::string lowerAscii(std::string_view s);

// The value of a hexadecimal digit (either case), or -1.
int hexDigitValue(char c);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

// Substring test that stays linear on large texts.
bool containsText(std::string_view haystack, std::string_view needle);

}  // namespace skill
