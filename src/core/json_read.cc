// Decodes JSON text into a JsonValue with the reading conventions: one value,
// no byte-order mark, all numbers as doubles, bounded nesting depth.
#include <cstring>
#include <optional>

#include "core/json.h"
#include "core/utf8.h"

namespace skill {
namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<JsonValue>;

// Builds the value through nlohmann's DOM parser while counting the nesting
// depth and turning every integer into a double.
class LimitedSax {
 public:
  explicit LimitedSax(JsonValue& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(JsonValue::number_integer_t v) {
    // Non-negative integers arrive as unsigned, so a zero here was "-0".
    return dom_.number_float(v == 0 ? -0.0 : static_cast<double>(v), {});
  }
  bool number_unsigned(JsonValue::number_unsigned_t v) {
    return dom_.number_float(static_cast<double>(v), {});
  }
  bool number_float(JsonValue::number_float_t v, const std::string& s) {
    return dom_.number_float(v, s);
  }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(JsonValue::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) {
    return enter() && dom_.start_object(n);
  }
  bool key(std::string& k) { return dom_.key(k); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t pos, const std::string& token,
                   const nlohmann::detail::exception& ex) {
    message_ = ex.what();
    return dom_.parse_error(pos, token, ex);
  }

  const std::string& message() const { return message_; }

 private:
  bool enter() {
    if (++depth_ > kMaxJsonDepth) {
      message_ = "exceeded max depth of " + std::to_string(kMaxJsonDepth);
      return false;
    }
    return true;
  }

  DomParser dom_;
  size_t depth_ = 0;
  std::string message_;
};

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ";
// users only need the part after it.
std::string cleanMessage(std::string msg) {
  if (!msg.empty() && msg[0] == '[') {
    const size_t close = msg.find("] ");
    if (close != std::string::npos) {
      msg.erase(0, close + 2);
    }
  }
  return msg;
}

// The code unit of a "\uXXXX" escape starting at `pos`, or -1.
int escapeUnit(std::string_view text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') {
    return -1;
  }
  int unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    const int d = hexDigitValue(text[i]);
    if (d < 0) {
      return -1;
    }
    unit = unit * 16 + d;
  }
  return unit;
}

// Half of a surrogate pair escaped on its own names no character; it reads
// as U+FFFD, like an invalid byte, instead of failing the whole document.
// Returns the text with such escapes replaced, or nothing when it has none.
std::optional<std::string> replaceLoneSurrogates(std::string_view text) {
  std::string out;
  bool changed = false;
  bool inString = false;
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
      continue;
    }
    if (c != '\\') {
      continue;
    }
    const int unit = escapeUnit(text, i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      ++i;  // any other escape: skip the escaped character
      continue;
    }
    const int next = escapeUnit(text, i + 6);
    if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      i += 11;  // a whole pair
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out += "\\ufffd";
    copied = i + 6;
    i += 5;
    changed = true;
  }
  if (!changed) {
    return std::nullopt;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

Result<JsonValue> parseJson(std::string_view text) {
  if (startsWith(text, "\xEF\xBB\xBF")) {
    return Error{"invalid character 'ï' looking for beginning of value"};
  }
  // nlohmann's reader takes a NUL byte for the end of the input and would
  // ignore whatever follows it; JSON allows no raw NUL anywhere.
  if (text.find('\0') != std::string_view::npos) {
    return Error{"invalid character '\\x00' in JSON text"};
  }
  // Invalid bytes inside strings decode as U+FFFD rather than failing.
  std::string sanitized;
  if (!isValidUtf8(text)) {
    sanitized = sanitizeUtf8(text);
    text = sanitized;
  }
  std::string withoutSurrogates;
  if (containsText(text, "\\u")) {
    if (std::optional<std::string> fixed = replaceLoneSurrogates(text)) {
      withoutSurrogates = std::move(*fixed);
      text = withoutSurrogates;
    }
  }
  JsonValue root;
  LimitedSax sax(root);
  bool ok = false;
  try {
    ok = JsonValue::sax_parse(text.begin(), text.end(), &sax,
                              nlohmann::json::input_format_t::json, true,
                              false);
  } catch (const std::exception& ex) {
    // sax_parse reports through the handler; this only guards allocation
    // failures and the like so that nothing escapes the module.
    return Error{cleanMessage(ex.what())};
  }
  if (!ok) {
    std::string msg = sax.message();
    return Error{msg.empty() ? std::string("invalid JSON") : cleanMessage(msg)};
  }
  return root;
}

Result<JsonValue> parseJsonObject(std::string_view text) {
  Result<JsonValue> parsed = parseJson(text);
  if (!parsed) {
    return parsed.error();
  }
  if (parsed->is_null()) {
    return JsonValue::object();
  }
  if (!parsed->is_object()) {
    return Error{"json: cannot unmarshal " + jsonKindName(*parsed) +
                 " into an object"};
  }
  return parsed;
}

std::string jsonKindName(const JsonValue& v) {
  switch (v.type()) {
    case JsonValue::value_t::null:
      return "null";
    case JsonValue::value_t::boolean:
      return "bool";
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
    case JsonValue::value_t::number_float:
      return "number";
    case JsonValue::value_t::string:
      return "string";
    case JsonValue::value_t::array:
      return "array";
    case JsonValue::value_t::object:
      return "object";
    default:
      return "value";
  }
}

}  // namespace skill
