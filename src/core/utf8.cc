// UTF-8 decoding, validation, white-space classes and lower-casing.
#include "core/utf8.h"

#include <cstdint>
#include <cstring>

#include <utf8proc.h>

namespace skill {
// Converts between Unicode code points and UTF-8 bytes and walks UTF-8 text with decodeChar from
// the header. Every walker handles ASCII bytes itself before calling decodeChar, so a width of 1
// from decodeChar can only mean an invalid byte. isValidUtf8 stops at the first invalid byte,
// while sanitizeUtf8 swaps each one for U+FFFD. toLowerUnicode copies ASCII runs whole and lowers
// them in place, and sends every other valid character through utf8proc_tolower before appendUtf8
// encodes it again. For example, appendUtf8 with 0xE9 gives 0xC0|(0xE9>>6)=0xC3, then
// 0x80|(0xE9&0x3F)=0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isValidUtf8(std::string_view s) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII are passed eight bytes at a time: request bodies and
    // scripts are tens of megabytes of mostly ASCII.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      // The mask picks out the top bit of each of the eight bytes; if any is set, the loop stops,
      // and the bytes from i on are then checked one at a time.
      if ((word & 0x8080808080808080ULL) != 0) {
        break;
      }
      i += 8;
    }
    if (i == n) {
      break;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedChar c = decodeChar(s, i);
    // ASCII was handled just above, so a width of 1 here always means an invalid byte.
    if (c.Width == 1) {
      return false;
    }
    i += c.Width;
  }
  return true;
}

std::string sanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out.push_back(s[i++]);
      continue;
    }
    const DecodedChar c = decodeChar(s, i);
    // Valid sequences are copied byte for byte, so an input that is already valid comes out
    // unchanged.
    if (c.Width == 1) {
      appendUtf8(out, kReplacementChar);
    } else {
      out.append(s.substr(i, c.Width));
    }
    i += c.Width;
  }
  return out;
}

bool isUnicodeSpace(char32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The separators from U+2000 through U+200A form one range, so they are tested with a range
      // check instead of a case each.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string toLowerUnicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // Copy a run of ASCII bytes whole, then lower its letters in place.
    size_t run = i;
    while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80) {
      ++run;
    }
    if (run > i) {
      const size_t from = out.size();
      out.append(s.substr(i, run - i));
      for (size_t k = from; k < out.size(); ++k) {
        const auto c = static_cast<unsigned char>(out[k]);
        // The unsigned subtraction wraps for bytes below 'A', so one compare selects 'A'..'Z'. 'Q'
        // (0x51) gives 16, which is below 26, and becomes 0x71 'q'; '@' (0x40) wraps and is kept.
        out[k] = static_cast<char>(static_cast<unsigned>(c - 'A') < 26u ? c + 32
                                                                        : c);
      }
      i = run;
      continue;
    }
    const DecodedChar c = decodeChar(s, i);
    // An invalid byte is copied as it is, not replaced, so lowering never changes where the text
    // is invalid.
    if (c.Width == 1) {
      out.push_back(s[i]);
    } else {
      // The lower-case form is encoded again, and it may take a different number of bytes than the
      // source character, so the reserve above is only a hint.
      appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(
                          static_cast<utf8proc_int32_t>(c.CodePoint))));
    }
    i += c.Width;
  }
  return out;
}

}  // namespace skill
