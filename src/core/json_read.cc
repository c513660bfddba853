// Decodes JSON text into a JsonValue with the reading conventions: one value,
// no byte-order mark, all numbers as doubles, bounded nesting depth.
//
// Two readers share the work. RapidJSON's SAX reader, with a handler of our
// own that builds the JsonValue, decodes every ordinary document at close to
// memory speed. nlohmann's SAX parser reads again whatever RapidJSON
// refuses, and the few valid texts the handler hands over rather than risk
// a different value: an escaped half of a surrogate pair, and a number
// from_chars puts out of range (1e-400 reads as zero) or that RapidJSON
// refuses although it is a double (0e400). So every error comes from
// nlohmann, whose messages users see: a model's reply that fails to decode
// shows the message as the reason for the fallback.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// RapidJSON is configured before its first header. String lengths are size_t:
// its own default, unsigned, would wrap on a string over 4 GiB. Where the
// compiler targets SSE2, string contents are scanned 16 bytes at a time.
#define RAPIDJSON_NO_SIZETYPEDEFINE
namespace rapidjson {
typedef ::std::size_t SizeType;
}  // namespace rapidjson
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
// RapidJSON's scratch stack starts out as null pointers and compares
// "null + size" with its end before the first allocation; clang's
// UndefinedBehaviorSanitizer (the fuzz build) would stop at that on every
// reading, so the check is left out of RapidJSON's code.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), \
                             apply_to = function)
#endif
#include <rapidjson/reader.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include "core/json.h"
#include "core/json_reference.h"
#include "core/utf8.h"

namespace skill {
namespace {

using ValueKind = JsonValue::value_t;

// Builds a JsonValue from parse events. The open containers are kept on a
// stack of their own, each as a pointer to its element list or member map,
// so that nesting costs no native stack; every value is made in its place
// and strings are moved in.
class ValueBuilder {
 public:
  // A value that opens nothing: null, boolean, number or string.
  void add(JsonValue v) { place(std::move(v)); }

  // Adds a string that stays where the reader decoded it, inside the
  // reading buffer, until take(buffer) hands it the buffer itself: a
  // request body is mostly one string, which this spares a copy of tens
  // of megabytes.
  void addBorrowed(std::string_view s) {
    settleBorrowed();
    JsonValue& slot = place(JsonValue(ValueKind::string));
    borrowed_ = {slot.get_ptr<std::string*>(), s};
  }

  // Opens an array or object; false when that would nest deeper than
  // kMaxJsonDepth.
  bool open(ValueKind kind) {
    if (open_.size() >= kMaxJsonDepth) {
      return false;
    }
    JsonValue& slot = place(JsonValue(kind));
    if (kind == ValueKind::array) {
      open_.push_back({slot.get_ptr<JsonValue::array_t*>(), nullptr});
    } else {
      open_.push_back({nullptr, slot.get_ptr<JsonValue::object_t*>()});
    }
    return true;
  }

  void close() { open_.pop_back(); }

  // The key of the next member of the innermost open object.
  void key(std::string k) { key_ = std::move(k); }

  JsonValue take() {
    settleBorrowed();
    return std::move(root_);
  }

  // The value, the borrowed string (if any) moved to the front of
  // `buffer`, which then becomes that string.
  JsonValue take(std::string& buffer) {
    if (borrowed_.Target != nullptr) {
      const std::string_view s = borrowed_.Text;
      std::memmove(buffer.data(), s.data(), s.size());
      buffer.resize(s.size());
      *borrowed_.Target = std::move(buffer);
      borrowed_ = {};
    }
    return std::move(root_);
  }

 private:
  struct Open {
    JsonValue::array_t* Elements;  // set for an array
    JsonValue::object_t* Members;  // set for an object
  };
  struct Borrowed {
    std::string* Target = nullptr;  // the string value, empty for now
    std::string_view Text;          // its text in the reading buffer
  };

  JsonValue& place(JsonValue v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return root_;
    }
    const Open& top = open_.back();
    if (top.Elements != nullptr) {
      return top.Elements->emplace_back(std::move(v));
    }
    const auto it = top.Members->lower_bound(key_);
    if (it != top.Members->end() && it->first == key_) {
      // A repeated key keeps its last value. The earlier one may hold the
      // borrowed string, which is copied out before it goes.
      settleBorrowed();
      it->second = std::move(v);
      return it->second;
    }
    return top.Members->emplace_hint(it, std::move(key_), std::move(v))->second;
  }

  // Copies the borrowed string into its value.
  void settleBorrowed() {
    if (borrowed_.Target != nullptr) {
      borrowed_.Target->assign(borrowed_.Text);
      borrowed_ = {};
    }
  }

  JsonValue root_;
  std::vector<Open> open_;
  std::string key_;
  Borrowed borrowed_;
};

// True when `text` holds a control byte other than tab, line feed and
// carriage return, which makes any text invalid JSON: outside strings only
// those three are white space, inside strings every control character must
// be escaped. Scanned eight bytes at a time.
bool holdsControlByte(std::string_view text) {
  const auto isControl = [](unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
  };
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // Nonzero exactly when some byte of the word is below 0x20.
    if (((word - 0x2020202020202020ULL) & ~word & 0x8080808080808080ULL) == 0) {
      continue;
    }
    for (size_t j = i; j < i + 8; ++j) {
      if (isControl(static_cast<unsigned char>(text[j]))) {
        return true;
      }
    }
  }
  for (; i < n; ++i) {
    if (isControl(static_cast<unsigned char>(text[i]))) {
      return true;
    }
  }
  return false;
}

// True when `s` holds the first two bytes of a UTF-16 surrogate encoded
// like a character (ED A0..BF), which valid UTF-8 never does.
bool holdsSurrogateBytes(std::string_view s) {
  for (size_t i = s.find('\xED'); i != std::string_view::npos;
       i = s.find('\xED', i + 1)) {
    if (i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0xA0 && next <= 0xBF) {
        return true;
      }
    }
  }
  return false;
}

// The value of a string RapidJSON decoded, its invalid UTF-8 replaced byte
// by byte by U+FFFD. Replacing in the decoded string gives what replacing
// in the raw text would, since an escape decodes to whole characters whose
// first byte never continues a sequence. Nothing when the string holds
// surrogate bytes: RapidJSON writes an escaped lone low half ("\udc00")
// that way, which reads as one U+FFFD, while the same bytes sent raw read
// as three; the other reader tells the two apart.
std::optional<std::string> decodedString(const char* data, size_t size) {
  const std::string_view s(data, size);
  if (isValidUtf8(s)) {
    return std::string(s);
  }
  if (holdsSurrogateBytes(s)) {
    return std::nullopt;
  }
  return sanitizeUtf8(s);
}

// RapidJSON's event handler. Returning false stops the reading, and the
// document goes to the nlohmann reader.
class RapidHandler {
 public:
  // `textSize`: the length of the whole text being read.
  RapidHandler(ValueBuilder& builder, size_t textSize)
      : builder_(builder), textSize_(textSize) {}

  bool Null() {
    builder_.add(JsonValue(nullptr));
    return true;
  }
  bool Bool(bool v) {
    builder_.add(JsonValue(v));
    return true;
  }
  // Numbers arrive as their text (kParseNumbersAsStringsFlag), which
  // from_chars rounds correctly to the nearest double, as the C library's
  // strtod does; an integer converts exactly the same way. "-0" keeps its
  // sign.
  bool RawNumber(const char* text, rapidjson::SizeType size, bool /*copy*/) {
    double d = 0;
    const std::from_chars_result r = std::from_chars(text, text + size, d);
    if (r.ec != std::errc() || r.ptr != text + size) {
      return false;
    }
    builder_.add(JsonValue(d));
    return true;
  }
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(int64_t) { return false; }
  bool Uint64(uint64_t) { return false; }
  bool Double(double) { return false; }
  bool String(const char* data, rapidjson::SizeType size, bool /*copy*/) {
    // A valid string of at least three quarters of the text (one at most)
    // stays in the buffer and takes it over at the end; the buffer's spare
    // room is then at most a third of the string.
    if (size >= textSize_ - textSize_ / 4 && size > 0 &&
        isValidUtf8(std::string_view(data, size))) {
      builder_.addBorrowed(std::string_view(data, size));
      return true;
    }
    std::optional<std::string> s = decodedString(data, size);
    if (!s) {
      return false;
    }
    builder_.add(JsonValue(std::move(*s)));
    return true;
  }
  bool Key(const char* data, rapidjson::SizeType size, bool /*copy*/) {
    std::optional<std::string> s = decodedString(data, size);
    if (!s) {
      return false;
    }
    builder_.key(std::move(*s));
    return true;
  }
  bool StartObject() { return builder_.open(ValueKind::object); }
  bool EndObject(rapidjson::SizeType /*members*/) {
    builder_.close();
    return true;
  }
  bool StartArray() { return builder_.open(ValueKind::array); }
  bool EndArray(rapidjson::SizeType /*elements*/) {
    builder_.close();
    return true;
  }

 private:
  ValueBuilder& builder_;
  size_t textSize_;
};

// The allocator of RapidJSON's scratch stack (its record of the open
// containers): malloc, but failure throws std::bad_alloc, as the rest of
// the value's memory does, instead of handing RapidJSON a null pointer.
class ScratchAllocator {
 public:
  // Part of RapidJSON's allocator interface.
  [[maybe_unused]] static const bool kNeedFree = true;
  void* Malloc(size_t size) {
    if (size == 0) {
      return nullptr;
    }
    void* p = std::malloc(size);
    if (p == nullptr) {
      throw std::bad_alloc();
    }
    return p;
  }
  void* Realloc(void* original, size_t /*originalSize*/, size_t newSize) {
    if (newSize == 0) {
      std::free(original);
      return nullptr;
    }
    void* p = std::realloc(original, newSize);
    if (p == nullptr) {
      throw std::bad_alloc();
    }
    return p;
  }
  static void Free(void* p) { std::free(p); }
};

// Strict JSON (RapidJSON's defaults: no comments, trailing commas or NaN),
// read iteratively so that nesting takes no native stack, with numbers
// handed over as text. Strings are decoded in place in a copy of the text
// (in situ), which the handler copies them out of, all but one very long
// one: RapidJSON's own string buffer would be filled byte by byte.
constexpr unsigned kRapidFlags = rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseInsituFlag;

// Zero bytes kept after the copy's terminating NUL: the SSE2 scan reads
// whole aligned 16-byte blocks, so up to 15 bytes past the NUL, which must
// belong to the copy and be set for the read to be defined (and for
// AddressSanitizer to agree).
constexpr size_t kScanSlack = 16;

// The value RapidJSON reads from `text`, or nothing when it refuses it or
// the handler hands it over. `text` holds no NUL byte: the copy's
// terminating NUL marks the end for RapidJSON.
std::optional<JsonValue> readWithRapidJson(std::string_view text) {
  std::string buffer;
  buffer.reserve(text.size() + kScanSlack);
  buffer.assign(text);
  buffer.append(kScanSlack, '\0');
  buffer.resize(text.size());
  ValueBuilder builder;
  RapidHandler handler(builder, text.size());
  ScratchAllocator allocator;
  rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>,
                           ScratchAllocator>
      reader(&allocator);
  rapidjson::InsituStringStream in(buffer.data());
  if (reader.Parse<kRapidFlags>(in, handler).IsError()) {
    return std::nullopt;
  }
  return builder.take(buffer);
}

// nlohmann's SAX events (its public json_sax interface), building the value
// the same way while counting the nesting depth and turning every integer
// into a double.
class NlohmannHandler {
 public:
  explicit NlohmannHandler(ValueBuilder& builder) : builder_(builder) {}

  bool null() {
    builder_.add(JsonValue(nullptr));
    return true;
  }
  bool boolean(bool v) {
    builder_.add(JsonValue(v));
    return true;
  }
  bool number_integer(JsonValue::number_integer_t v) {
    // Non-negative integers arrive as unsigned, so a zero here was "-0".
    builder_.add(JsonValue(v == 0 ? -0.0 : static_cast<double>(v)));
    return true;
  }
  bool number_unsigned(JsonValue::number_unsigned_t v) {
    builder_.add(JsonValue(static_cast<double>(v)));
    return true;
  }
  bool number_float(JsonValue::number_float_t v, const std::string& /*s*/) {
    builder_.add(JsonValue(v));
    return true;
  }
  bool string(std::string& v) {
    builder_.add(JsonValue(std::move(v)));
    return true;
  }
  // Only the binary formats (CBOR, MessagePack...) produce these.
  bool binary(JsonValue::binary_t& /*v*/) { return false; }
  bool start_object(std::size_t /*members*/) {
    return enter(ValueKind::object);
  }
  bool key(std::string& k) {
    builder_.key(std::move(k));
    return true;
  }
  bool end_object() {
    builder_.close();
    return true;
  }
  bool start_array(std::size_t /*elements*/) { return enter(ValueKind::array); }
  bool end_array() {
    builder_.close();
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const JsonValue::exception& ex) {
    message_ = ex.what();
    return false;
  }

  const std::string& message() const { return message_; }

 private:
  bool enter(ValueKind kind) {
    if (!builder_.open(kind)) {
      message_ = "exceeded max depth of " + std::to_string(kMaxJsonDepth);
      return false;
    }
    return true;
  }

  ValueBuilder& builder_;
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

// The reading that decides: invalid UTF-8 and lone surrogate escapes are
// replaced in the text first, then nlohmann's parser reads it.
Result<JsonValue> readWithNlohmann(std::string_view text) {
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
  ValueBuilder builder;
  NlohmannHandler handler(builder);
  if (!JsonValue::sax_parse(text.begin(), text.end(), &handler,
                            JsonValue::input_format_t::json, true, false)) {
    const std::string& msg = handler.message();
    return Error{msg.empty() ? std::string("invalid JSON") : cleanMessage(msg)};
  }
  return builder.take();
}

// The checks both readings make first, with messages of their own.
std::optional<Error> refusedAtOnce(std::string_view text) {
  if (startsWith(text, "\xEF\xBB\xBF")) {
    return Error{"invalid character 'ï' looking for beginning of value"};
  }
  // Both readers take a NUL byte for the end of the input and would ignore
  // whatever follows it; JSON allows no raw NUL anywhere.
  if (text.find('\0') != std::string_view::npos) {
    return Error{"invalid character '\\x00' in JSON text"};
  }
  return std::nullopt;
}

}  // namespace

Result<JsonValue> parseJson(std::string_view text) {
  // RapidJSON's SSE2 string scan takes only bytes up to 0x19 for control
  // characters, so a raw 0x1A..0x1F inside a string would pass; text with
  // any such byte (a NUL included) is invalid and, like everything
  // RapidJSON refuses (a byte-order mark too), goes to the reference
  // reading for its message.
  try {
    if (!holdsControlByte(text)) {
      if (std::optional<JsonValue> value = readWithRapidJson(text)) {
        return std::move(*value);
      }
    }
  } catch (const std::exception& ex) {
    // The reader reports through its handler; this only guards allocation
    // failures and the like so that nothing escapes the module.
    return Error{cleanMessage(ex.what())};
  }
  return parseJsonReference(text);
}

Result<JsonValue> parseJsonReference(std::string_view text) {
  if (std::optional<Error> refused = refusedAtOnce(text)) {
    return *refused;
  }
  try {
    return readWithNlohmann(text);
  } catch (const std::exception& ex) {
    return Error{cleanMessage(ex.what())};
  }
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
