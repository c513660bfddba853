// Checks that a SKILL.toml text is a well-formed TOML document.
#pragma once

#include <string>
#include <string_view>

namespace skill {

// True when `text` parses as TOML. Used on model-proposed declarations,
// which are replaced by the built one when they would not load.
bool isValidToml(std::string_view text);

// `text` made safe to hand to toml++ 3.3, which reaches an "unreachable"
// branch (undefined behaviour) when it asks whether some characters outside
// ASCII are white space: U+00A1-U+0499, U+2C6E-U+3067 but U+3000, and
// U+FB06-U+FEFE. Each of them becomes U+F0000 plus its code point, a
// private-use character the library handles. TOML treats every character
// outside ASCII alike (allowed in strings and comments only), so whether
// the text parses, and on which line it fails, is unchanged. Valid UTF-8
// and every other byte stay as they are.
std::string tomlSafeText(std::string_view text);

// A text read from a tomlSafeText document (a value, a key, an error
// message) with those characters turned back.
std::string tomlRestoredText(std::string_view text);

}  // namespace skill
