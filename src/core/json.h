// The JSON layer: reading and writing by the project's conventions on top of
// nlohmann::json, and the "%v" text rendering of decoded values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/text.h"

namespace skill {

// A decoded JSON value. Objects iterate in ascending byte order of their keys.
// Numbers read by parseJson are always 64-bit floating-point values.
using JsonValue = nlohmann::json;

// Deepest nesting of arrays and objects that parseJson accepts.
inline constexpr size_t kMaxJsonDepth = 10000;

// Decodes exactly one JSON value (white space around it allowed). A leading
// byte-order mark, trailing text, nesting deeper than kMaxJsonDepth and
// invalid syntax are errors. Invalid UTF-8 inside strings becomes U+FFFD; a
// repeated key keeps its last value.
Result<JsonValue> parseJson(std::string_view text);

// Like parseJson, for a value that must be an object; null gives an empty
// object, every other kind is an error.
Result<JsonValue> parseJsonObject(std::string_view text);

enum class JsonStyle {
  Indented,  // two spaces per level, ": " after keys, one element per line
  Compact,   // no white space at all
};

// Writes `value` with keys ascending and strings escaped the HTML-safe way.
std::string writeJson(const JsonValue& value, JsonStyle style);

// Streams JSON by hand, for records whose fields keep their own order.
class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style)
      : indent_(style == JsonStyle::Indented) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view k);
  void string(std::string_view s);
  void boolean(bool b);
  void value(const JsonValue& v);
  void stringList(const StringList& items);
  // Sets aside room for `bytes` of output, for writers of large texts.
  void reserve(size_t bytes) { out_.reserve(bytes); }

  // The text written so far.
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();
  void newline();

  std::string out_;
  bool indent_;
  bool afterKey_ = false;
  std::vector<bool> empty_;  // per open container: nothing written yet
};

// Appends `s` as a quoted JSON string: quote, backslash and control
// characters escaped, "<", ">", "&", U+2028 and U+2029 as \u escapes,
// invalid UTF-8 as \ufffd.
void appendJsonString(std::string& out, std::string_view s);

// The "%v" rendering: null and missing as "<nil>", booleans, strings as
// themselves, numbers in shortest form (exponent form below 1e-4 or from
// 1e+06), arrays as "[a b]", objects as "map[k:v ...]" sorted by key.
std::string renderValue(const JsonValue& v);

// A list of texts rendered like an array of strings: "[a b]", "[]" if empty.
std::string renderList(const StringList& items);

// A number the way "%v" renders it (1e+06, 1.5e-07, 100000).
std::string renderNumber(double d);

// A number in positional notation from its shortest round-trip digits,
// never in exponent form (1000000, 0.0000001, -0).
std::string formatPlainNumber(double d);

// A number the way JSON output writes it (exponent only below 1e-6 or
// from 1e21).
std::string formatJsonNumber(double d);

// The JSON kind of a value as a word ("object", "array", "string", ...).
std::string jsonKindName(const JsonValue& v);

// Destroys what `v` holds, innermost containers first, and leaves it null.
// nlohmann destroys a nested value by first moving the elements of each
// array onto a stack of its own, which for a list of millions of names
// costs tens of megabytes at the moment memory is fullest; emptied first,
// each list's elements go one by one.
void releaseJson(JsonValue& v);

}  // namespace skill
