// Writes JSON text by the project's conventions and renders values as "%v".
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/json.h"
#include "core/memory.h"
#include "core/utf8.h"

namespace skill {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The shortest decimal digits that read back to `d`, and the decimal
// exponent of the first digit: 1234.5 gives "12345" and 3.
struct ShortestDigits {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

ShortestDigits shortestDigits(double d) {
  char buf[64];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  ShortestDigits out;
  if (!s.empty() && s[0] == '-') {
    out.Negative = true;
    s.remove_prefix(1);
  }
  const size_t e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (c != '.') {
      out.Digits.push_back(c);
    }
  }
  std::string_view exp = s.substr(e + 1);
  const bool negExp = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) {
    exp.remove_prefix(1);
  }
  int value = 0;
  std::from_chars(exp.data(), exp.data() + exp.size(), value);
  out.Exponent = negExp ? -value : value;
  return out;
}

std::string exponentForm(const ShortestDigits& sd) {
  std::string out = sd.Negative ? "-" : "";
  out.push_back(sd.Digits[0]);
  if (sd.Digits.size() > 1) {
    out.push_back('.');
    out.append(sd.Digits, 1);
  }
  out.push_back('e');
  out.push_back(sd.Exponent < 0 ? '-' : '+');
  const int mag = sd.Exponent < 0 ? -sd.Exponent : sd.Exponent;
  if (mag < 10) {
    out.push_back('0');
  }
  out += std::to_string(mag);
  return out;
}

std::string fixedForm(const ShortestDigits& sd) {
  std::string out = sd.Negative ? "-" : "";
  const int dp = sd.Exponent + 1;  // digits before the decimal point
  const int n = static_cast<int>(sd.Digits.size());
  if (dp <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-dp), '0');
    out += sd.Digits;
  } else if (dp >= n) {
    out += sd.Digits;
    out.append(static_cast<size_t>(dp - n), '0');
  } else {
    out.append(sd.Digits, 0, static_cast<size_t>(dp));
    out.push_back('.');
    out.append(sd.Digits, static_cast<size_t>(dp));
  }
  return out;
}

double numberOf(const JsonValue& v) { return v.get<double>(); }

// Renders a value that is neither an array nor an object.
void renderScalar(std::string& out, const JsonValue& v) {
  switch (v.type()) {
    case JsonValue::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
    case JsonValue::value_t::number_float:
      out += renderNumber(numberOf(v));
      return;
    case JsonValue::value_t::string:
      out += v.get_ref<const std::string&>();
      return;
    case JsonValue::value_t::binary:
      out += "[]";
      return;
    default:
      out += "<nil>";
      return;
  }
}

// One open array or object while a value is walked, and its next member.
struct OpenContainer {
  const JsonValue* Container;
  JsonValue::const_iterator Next;
};

// Walks the containers with a stack of its own rather than by recursion:
// values nest up to kMaxJsonDepth levels, more than a thread's stack holds
// as recursive frames in every build.
void renderInto(std::string& out, const JsonValue& root) {
  std::vector<OpenContainer> open;
  const JsonValue* v = &root;
  while (true) {
    if (v != nullptr) {
      if (v->is_array() || v->is_object()) {
        out += v->is_array() ? "[" : "map[";
        open.push_back({v, v->cbegin()});
      } else {
        renderScalar(out, *v);
      }
      v = nullptr;
    }
    if (open.empty()) {
      return;
    }
    OpenContainer& top = open.back();
    if (top.Next == top.Container->cend()) {
      out.push_back(']');
      open.pop_back();
      continue;
    }
    if (top.Next != top.Container->cbegin()) {
      out.push_back(' ');
    }
    if (top.Container->is_object()) {
      out += top.Next.key();
      out.push_back(':');
    }
    v = &*top.Next;
    ++top.Next;
  }
}

}  // namespace

std::string renderNumber(double d) {
  const ShortestDigits sd = shortestDigits(d);
  if (sd.Exponent < -4 || sd.Exponent >= 6) {
    return exponentForm(sd);
  }
  return fixedForm(sd);
}

std::string formatPlainNumber(double d) {
  if (!std::isfinite(d)) {
    return renderNumber(d);
  }
  return fixedForm(shortestDigits(d));
}

std::string formatJsonNumber(double d) {
  const double mag = d < 0 ? -d : d;
  const ShortestDigits sd = shortestDigits(d);
  if (mag != 0 && (mag < 1e-6 || mag >= 1e21)) {
    std::string out = exponentForm(sd);
    // JSON output drops the leading zero of a one-digit negative exponent.
    const size_t n = out.size();
    if (n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') {
      out.erase(n - 2, 1);
    }
    return out;
  }
  return fixedForm(sd);
}

std::string renderValue(const JsonValue& v) {
  std::string out;
  renderInto(out, v);
  return out;
}

std::string renderList(const StringList& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      out.push_back(' ');
    }
    out += items[i];
  }
  out.push_back(']');
  return out;
}

namespace {

// Printable ASCII that needs no escape.
constexpr bool isPlainAscii(unsigned char b) {
  return b >= 0x20 && b < 0x80 && b != '"' && b != '\\' && b != '<' &&
         b != '>' && b != '&';
}

constexpr std::array<bool, 256> kPlainAscii = [] {
  std::array<bool, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    table[b] = isPlainAscii(static_cast<unsigned char>(b));
  }
  return table;
}();

// The escaped form of each ASCII byte that is not plain, looked up rather
// than chosen by a switch: documents with a line per argument need one
// every few bytes. Eight bytes each, stored whole; Size of them count.
struct AsciiEscape {
  char Text[8];
  uint8_t Size;
};

constexpr std::array<AsciiEscape, 128> kAsciiEscapes = [] {
  std::array<AsciiEscape, 128> table{};
  // \u00XX for control characters and for "<", ">" and "&", which keeps
  // the text safe inside HTML; plain bytes never come here.
  for (unsigned b = 0; b < 128; ++b) {
    table[b] = {{'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]}, 6};
  }
  const auto letter = [&](unsigned b, char c) { table[b] = {{'\\', c}, 2}; };
  letter('"', '"');
  letter('\\', '\\');
  letter('\b', 'b');
  letter('\f', 'f');
  letter('\n', 'n');
  letter('\r', 'r');
  letter('\t', 't');
  return table;
}();

// A bit for each of the 16 bytes at `p` that is not plain ASCII: a control
// character, a byte from 0x80 up, or one of the five escaped characters.
#ifdef __SSE2__
inline unsigned specialBytes16(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed, the bytes from 0x80 up are below 0x20 too.
  const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  const __m128i less = _mm_cmpeq_epi8(v, _mm_set1_epi8('<'));
  const __m128i greater = _mm_cmpeq_epi8(v, _mm_set1_epi8('>'));
  const __m128i amp = _mm_cmpeq_epi8(v, _mm_set1_epi8('&'));
  const __m128i special =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(low, quote), backslash),
                   _mm_or_si128(_mm_or_si128(less, greater), amp));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#else
inline unsigned specialBytes16(const char* p) {
  unsigned bits = 0;
  for (unsigned k = 0; k < 16; ++k) {
    if (!kPlainAscii[static_cast<unsigned char>(p[k])]) {
      bits |= 1u << k;
    }
  }
  return bits;
}
#endif

// What a character that is not plain ASCII became: the bytes it took in
// the input and those it takes in the output.
struct Escaped {
  size_t In;
  size_t Out;
};

// Writes at `dst` what the character at `at` of `s` becomes, when its
// first byte is not plain ASCII: an escape, or a valid UTF-8 character
// other than U+2028 and U+2029 as it is. Stores up to 8 bytes at `dst`,
// of which Out count.
inline Escaped escapeSpecial(char* dst, std::string_view s, size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) {
    const AsciiEscape& e = kAsciiEscapes[b];
    std::memcpy(dst, e.Text, sizeof e.Text);
    return {1, e.Size};
  }
  const DecodedChar c = decodeChar(s, at);
  if (c.Width == 1) {
    std::memcpy(dst, "\\ufffd", 6);
    return {1, 6};
  }
  if (c.CodePoint == 0x2028 || c.CodePoint == 0x2029) {
    std::memcpy(dst, c.CodePoint == 0x2028 ? "\\u2028" : "\\u2029", 6);
    return {c.Width, 6};
  }
  if (s.size() - at >= 4) {
    std::memcpy(dst, s.data() + at, 4);
  } else {
    std::memcpy(dst, s.data() + at, c.Width);
  }
  return {c.Width, c.Width};
}

// Input bytes escaped per step. Each step first sizes the output for its
// worst case, six bytes out for each byte in (a control character as
// \u00XX, an invalid byte as \ufffd), so that the loop below writes
// without checking for room; the zero bytes that sizing writes ahead stay
// in the cache until they are overwritten.
constexpr size_t kStepBytes = 16 << 10;
// Room past that worst case: blocks are stored 16 bytes at a time and
// escapes 8, whatever part of them counts; a character may end past the
// step; the closing quote.
constexpr size_t kStepSlack = 32;
// Input a block needs after its start: its 16 bytes, and 16 more from
// where its last character may end (three bytes past it).
constexpr size_t kBlockReach = 16 + 3 + 16;

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  const size_t n = s.size();
  const char* in = s.data();
  size_t w = out.size();
  size_t i = 0;
  if (n >= kHugePagesFrom) {
    adviseHugePages(out);
  }
  out.resize(w + 6 * std::min(n, kStepBytes) + kStepSlack);
  out[w++] = '"';
  while (i < n) {
    const size_t stepEnd = std::min(n, i + kStepBytes);
    const size_t need = w + 6 * (stepEnd - i) + kStepSlack;
    if (out.size() < need) {
      out.resize(need);
    }
    char* dst = out.data();
    while (i < stepEnd) {
      if (stepEnd - i < 16 || n - i < kBlockReach) {
        if (kPlainAscii[static_cast<unsigned char>(in[i])]) {
          dst[w++] = in[i++];
        } else {
          const Escaped e = escapeSpecial(dst + w, s, i);
          w += e.Out;
          i += e.In;
        }
        continue;
      }
      // A block of 16 bytes is stored whole. Each special byte in it is
      // then written over with what it becomes, and the rest of the block
      // stored again behind that, so plain text between special bytes is
      // never looked at twice.
      unsigned special = specialBytes16(in + i);
      std::memcpy(dst + w, in + i, 16);
      size_t done = 0;  // bytes of the block that w accounts for
      while (special != 0) {
        const auto k = static_cast<size_t>(__builtin_ctz(special));
        w += k - done;
        const Escaped e = escapeSpecial(dst + w, s, i + k);
        w += e.Out;
        done = k + e.In;
        std::memcpy(dst + w, in + i + done, 16);
        special &= ~0u << done;
      }
      if (done < 16) {
        w += 16 - done;
        i += 16;
      } else {
        i += done;
      }
    }
  }
  out[w++] = '"';
  out.resize(w);
}

void JsonWriter::newline() {
  if (indent_) {
    out_.push_back('\n');
    out_.append(2 * empty_.size(), ' ');
  }
}

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!empty_.empty()) {
    if (!empty_.back()) {
      out_.push_back(',');
    }
    empty_.back() = false;
    newline();
  }
}

void JsonWriter::beginObject() {
  beforeValue();
  out_.push_back('{');
  empty_.push_back(true);
}

void JsonWriter::endObject() {
  const bool wasEmpty = empty_.back();
  empty_.pop_back();
  if (!wasEmpty) {
    newline();
  }
  out_.push_back('}');
}

void JsonWriter::beginArray() {
  beforeValue();
  out_.push_back('[');
  empty_.push_back(true);
}

void JsonWriter::endArray() {
  const bool wasEmpty = empty_.back();
  empty_.pop_back();
  if (!wasEmpty) {
    newline();
  }
  out_.push_back(']');
}

void JsonWriter::key(std::string_view k) {
  beforeValue();
  appendJsonString(out_, k);
  out_ += indent_ ? ": " : ":";
  afterKey_ = true;
}

void JsonWriter::string(std::string_view s) {
  beforeValue();
  appendJsonString(out_, s);
}

void JsonWriter::boolean(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void JsonWriter::stringList(const StringList& items) {
  beginArray();
  for (const std::string& item : items) {
    string(item);
  }
  endArray();
}

// Walks the containers with a stack of its own, like renderInto.
void JsonWriter::value(const JsonValue& root) {
  const auto scalar = [this](const JsonValue& v) {
    switch (v.type()) {
      case JsonValue::value_t::boolean:
        boolean(v.get<bool>());
        return;
      case JsonValue::value_t::number_integer:
        beforeValue();
        out_ += std::to_string(v.get<int64_t>());
        return;
      case JsonValue::value_t::number_unsigned:
        beforeValue();
        out_ += std::to_string(v.get<uint64_t>());
        return;
      case JsonValue::value_t::number_float:
        beforeValue();
        out_ += formatJsonNumber(v.get<double>());
        return;
      case JsonValue::value_t::string:
        string(v.get_ref<const std::string&>());
        return;
      default:  // null, discarded, binary
        beforeValue();
        out_ += "null";
        return;
    }
  };
  std::vector<OpenContainer> open;
  const JsonValue* v = &root;
  while (true) {
    if (v != nullptr) {
      if (v->is_array()) {
        beginArray();
        open.push_back({v, v->cbegin()});
      } else if (v->is_object()) {
        beginObject();
        open.push_back({v, v->cbegin()});
      } else {
        scalar(*v);
      }
      v = nullptr;
    }
    if (open.empty()) {
      return;
    }
    OpenContainer& top = open.back();
    if (top.Next == top.Container->cend()) {
      if (top.Container->is_array()) {
        endArray();
      } else {
        endObject();
      }
      open.pop_back();
      continue;
    }
    if (top.Container->is_object()) {
      key(top.Next.key());
    }
    v = &*top.Next;
    ++top.Next;
  }
}

std::string writeJson(const JsonValue& value, JsonStyle style) {
  JsonWriter w(style);
  w.value(value);
  return w.take();
}

}  // namespace skill
