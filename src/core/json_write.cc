// Writes JSON text by the project's conventions and renders values as "%v".
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/json.h"
#include "core/utf8.h"

namespace skill {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned cp) {
  out += "\\u";
  out.push_back(kHex[(cp >> 12) & 0xF]);
  out.push_back(kHex[(cp >> 8) & 0xF]);
  out.push_back(kHex[(cp >> 4) & 0xF]);
  out.push_back(kHex[cp & 0xF]);
}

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
// every few bytes.
struct AsciiEscape {
  char Text[6];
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

// The end of the run from `i` of characters copied as they are: printable
// ASCII that needs no escape and valid UTF-8 sequences other than U+2028 and
// U+2029. Copying whole runs keeps the cost per byte low on texts of a
// hundred megabytes.
size_t plainRunEnd(std::string_view s, size_t i) {
  // Eight bytes at a time while none of them is outside printable ASCII or
  // one of the five escaped there: a zero byte in w ^ (c * kOnes) marks c.
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  const auto hasZeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  while (i + 8 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const uint64_t special =
        (w & kHighs) | ((w - 0x20 * kOnes) & ~w & kHighs) |
        hasZeroByte(w ^ ('"' * kOnes)) | hasZeroByte(w ^ ('\\' * kOnes)) |
        hasZeroByte(w ^ ('<' * kOnes)) | hasZeroByte(w ^ ('>' * kOnes)) |
        hasZeroByte(w ^ ('&' * kOnes));
    if (special != 0) {
      break;
    }
    i += 8;
  }
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (kPlainAscii[b]) {
      ++i;
      continue;
    }
    if (b < 0x80) {
      return i;
    }
    const DecodedChar c = decodeChar(s, i);
    if (c.Width == 1 || c.CodePoint == 0x2028 || c.CodePoint == 0x2029) {
      return i;
    }
    i += c.Width;
  }
  return i;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    const size_t run = plainRunEnd(s, i);
    if (run > i) {
      out.append(s.data() + i, run - i);
      i = run;
      if (i == s.size()) {
        break;
      }
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      const AsciiEscape& e = kAsciiEscapes[b];
      out.append(e.Text, e.Size);
      ++i;
      continue;
    }
    // Either a byte that is not UTF-8 or one of the two line separators.
    const DecodedChar c = decodeChar(s, i);
    if (c.Width == 1) {
      out += "\\ufffd";
    } else {
      appendUnicodeEscape(out, c.CodePoint);
    }
    i += c.Width;
  }
  out.push_back('"');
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
