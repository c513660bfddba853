// Text, list and integer helpers shared by every subsystem. None of them
// fails: every input has a defined output.
#pragma once

#include <cstdint>
#include <optional>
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

// A trimmed base-10 integer with an optional sign; nullopt for anything
// else (blank, other characters, out of the signed 64-bit range).
std::optional<int64_t> parseSignedInteger(std::string_view v);

// parseSignedInteger, with 0 for anything it does not read.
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

// True when `a` and `b` are equal with the ASCII letters A-Z and a-z taken
// as the same; other bytes must match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when `s` begins with `prefix`, compared as equalsIgnoringAsciiCase.
bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix);

// `s` without the spaces and tabs around it (the optional white space of
// protocol texts such as header values).
std::string_view trimSpaceTab(std::string_view s);

// True when `list`, a comma-separated header value such as "keep-alive,
// Upgrade", holds `token` as one of its elements (white space around an
// element ignored, ASCII case ignored).
bool hasListToken(std::string_view list, std::string_view token);

// The value of `digits`, a non-empty run of ASCII decimal digits and
// nothing else (no sign, no white space) that fits in 64 bits; nullopt for
// anything else.
std::optional<uint64_t> parseDecimal(std::string_view digits);

// The value of a hexadecimal digit (either case), or -1.
int hexDigitValue(char c);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

// Substring test that stays linear on large texts.
bool containsText(std::string_view haystack, std::string_view needle);

}  // namespace skill
