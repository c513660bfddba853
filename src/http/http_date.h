// HTTP dates: writing IMF-fixdate and reading the three accepted forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skill {

// `t` (seconds since the epoch) as an IMF-fixdate:
// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string formatHttpDate(int64_t t);

// Reads an HTTP date in IMF-fixdate, RFC 850 or asctime form; false when
// `text` is none of them.
bool parseHttpDate(std::string_view text, int64_t* t);

}  // namespace skill
