// Tests for JSON reading, writing and the "%v" rendering of values.
#include "core/json.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include <pthread.h>

#include <gtest/gtest.h>

#include "core/utf8.h"
#include "support/scan_references.h"

namespace skill {
namespace {

// Builds a value from JSON text with nlohmann's own reader, so that integers
// stay integers (parseJson would turn them into doubles).
JsonValue literal(std::string_view text) {
  return JsonValue::parse(text, nullptr, false);
}

TEST(JsonTest, WriteJsonStyles) {
  struct Case {
    std::string Input;  // JSON text of the value
    std::string Indented;
    std::string Compact;
  };
  const Case cases[] = {
      // Keys in byte order (upper case, then lower, then non-ASCII), nesting,
      // empty containers and every scalar kind.
      {R"({"é":0,"e":2.5,"d":true,"c":null,"b":[1,{},[]],"a":{"x":"y"},"Z":-1})",
       "{\n"
       "  \"Z\": -1,\n"
       "  \"a\": {\n"
       "    \"x\": \"y\"\n"
       "  },\n"
       "  \"b\": [\n"
       "    1,\n"
       "    {},\n"
       "    []\n"
       "  ],\n"
       "  \"c\": null,\n"
       "  \"d\": true,\n"
       "  \"e\": 2.5,\n"
       "  \"é\": 0\n"
       "}",
       R"({"Z":-1,"a":{"x":"y"},"b":[1,{},[]],"c":null,"d":true,"e":2.5,"é":0})"},
      {"[]", "[]", "[]"},              // empty array
      {"{}", "{}", "{}"},              // empty object
      {R"("s")", R"("s")", R"("s")"},  // top-level scalar
      {R"([[{"k":[]}]])",              // nested containers only
       "[\n  [\n    {\n      \"k\": []\n    }\n  ]\n]", R"([[{"k":[]}]])"},
      {R"({"<k>":1})", "{\n  \"\\u003ck\\u003e\": 1\n}",
       R"({"\u003ck\u003e":1})"},  // keys escaped like strings
  };
  for (const Case& c : cases) {
    const JsonValue v = literal(c.Input);
    EXPECT_EQ(writeJson(v, JsonStyle::Indented), c.Indented) << c.Input;
    EXPECT_EQ(writeJson(v, JsonStyle::Compact), c.Compact) << c.Input;
  }
}

TEST(JsonTest, WriteJsonEscapesStrings) {
  struct Case {
    std::string Input;
    std::string Want;
  };
  const Case cases[] = {
      {"say \"hi\" \\ /", R"("say \"hi\" \\ /")"},  // quote, backslash; "/" raw
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},            // letter escapes
      {std::string("\x00\x01\x1f", 3),
       R"("\u0000\u0001\u001f")"},             // lower-case hex
      {"\x7f", "\"\x7f\""},                    // DEL raw
      {"<a>&b", R"("\u003ca\u003e\u0026b")"},  // HTML-safe
      {"\u2028\u2029", R"("\u2028\u2029")"},   // line and paragraph separators
      {"é中😀\u202A", "\"é中😀\u202A\""},        // other non-ASCII raw
      {"a\xFFz", R"("a\ufffdz")"},             // invalid byte
      {"\xC0\x80", R"("\ufffd\ufffd")"},       // overlong: one per byte
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate: one per byte
      {"x\xE4\xB8", R"("x\ufffd\ufffd")"},          // truncated at the end
      // Escapes between and inside runs of characters kept as they are.
      {"中\n文\u2028é<", R"("中\n文\u2028é\u003c")"},
      {"中\xFF文\xE4\xB8", R"("中\ufffd文\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(writeJson(JsonValue(c.Input), JsonStyle::Compact), c.Want)
        << ::testing::PrintToString(c.Input);
    std::string appended = "x";
    appendJsonString(appended, c.Input);
    EXPECT_EQ(appended, "x" + c.Want) << ::testing::PrintToString(c.Input);
  }
}

// Plain text is skipped several bytes at a time; a character that needs
// an escape must be caught wherever it falls in such a block.
TEST(JsonTest, EscapesAtEveryOffset) {
  struct Case {
    std::string Special;
    std::string Written;
  };
  const Case cases[] = {
      {"\"", R"(\")"},         {"\\", R"(\\)"},       {"<", R"(\u003c)"},
      {">", R"(\u003e)"},      {"&", R"(\u0026)"},    {"\x1f", R"(\u001f)"},
      {"\n", R"(\n)"},         {"\xFF", R"(\ufffd)"}, {"é", "é"},
      {"\u2028", R"(\u2028)"}, {"\x7f", "\x7f"},
  };
  // Offsets across three blocks, in texts long enough to be copied by
  // blocks, and near the end, where the last bytes go one by one.
  for (const Case& c : cases) {
    for (size_t offset = 0; offset <= 60; ++offset) {
      const std::string before(offset, 'a');
      const std::string after(60 - offset, 'b');
      std::string written;
      appendJsonString(written, before + c.Special + after);
      EXPECT_EQ(written, "\"" + before + c.Written + after + "\"")
          << ::testing::PrintToString(c.Special) << " at " << offset;
    }
  }
}

using reference::escapedByCharacter;

// Texts of special characters, non-ASCII and invalid bytes between runs of
// plain text of every length, some longer than the step the output is
// sized for at a time.
TEST(JsonTest, EscapesLikeOneCharacterAtATime) {
  const char* const pieces[] = {
      "\"",
      "\\",
      "<",
      ">",
      "&",
      "\n",
      "\t",
      "\x01",
      "\x1F",
      "\x7F",
      "é",
      "中",
      "😀",
      "\u2028",
      "\u2029",
      "\xE2\x80",
      "\xFF",
      "\xC0\x80",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\xE4\xB8",
      "\xEF\xBF\xBD",
  };
  std::mt19937 random(20240613);
  const auto below = [&](size_t n) { return random() % n; };
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (size_t n = below(40); n > 0; --n) {
      if (below(3) == 0) {
        text.append(below(i % 250 == 0 ? 40000 : 40), 'x');
      } else {
        text += pieces[below(std::size(pieces))];
      }
    }
    std::string written = "prefix";
    appendJsonString(written, text);
    ASSERT_EQ(written, "prefix" + escapedByCharacter(text))
        << ::testing::PrintToString(text.substr(0, 200));
  }
}

TEST(JsonTest, WriteJsonNumbers) {
  struct Case {
    double Input;
    std::string Want;
  };
  const Case cases[] = {
      {0.0, "0"},                                       // zero
      {-0.0, "-0"},                                     // negative zero
      {1.0, "1"},                                       // whole number
      {-2.5, "-2.5"},                                   // fraction
      {0.1 + 0.2, "0.30000000000000004"},               // shortest round trip
      {1e6, "1000000"},                                 // plain, unlike %v
      {123.456, "123.456"},                             // mixed digits
      {1e20, "100000000000000000000"},                  // largest plain power
      {9.999999999999999e20, "999999999999999900000"},  // just below 1e21
      {1e21, "1e+21"},                                  // exponent from 1e21
      {-1.5e21, "-1.5e+21"},                            // negative large
      {1e300, "1e+300"},                                // three-digit exponent
      {1.7976931348623157e308, "1.7976931348623157e+308"},  // largest double
      {12345678901234567890.0, "12345678901234567000"},     // beyond 2^63
      {0.000001, "0.000001"},                               // smallest plain
      {1e-7, "1e-7"},        // no leading exponent zero
      {-1.5e-7, "-1.5e-7"},  // negative small
      {1.5e-10, "1.5e-10"},  // two-digit exponent
      {5e-324, "5e-324"},    // smallest subnormal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(writeJson(JsonValue(c.Input), JsonStyle::Compact), c.Want)
        << c.Input;
    EXPECT_EQ(formatJsonNumber(c.Input), c.Want) << c.Input;
  }
  // Integers made in code stay integers, whatever their size.
  EXPECT_EQ(writeJson(JsonValue(42), JsonStyle::Compact), "42");
  EXPECT_EQ(writeJson(JsonValue(int64_t{1000000}), JsonStyle::Compact),
            "1000000");
  EXPECT_EQ(writeJson(JsonValue(std::numeric_limits<int64_t>::min()),
                      JsonStyle::Compact),
            "-9223372036854775808");
  EXPECT_EQ(writeJson(JsonValue(std::numeric_limits<uint64_t>::max()),
                      JsonStyle::Compact),
            "18446744073709551615");
}

TEST(JsonTest, JsonWriterKeepsFieldOrder) {
  const auto write = [](JsonStyle style) {
    JsonWriter w(style);
    w.beginObject();
    w.key("zeta");
    w.string("z<");
    w.key("alpha");
    w.stringList({});
    w.key("list");
    w.stringList({"a", "b"});
    w.key("nested");
    w.value(literal(R"({"y":1,"x":[]})"));
    w.key("flag");
    w.boolean(false);
    w.endObject();
    return w.take();
  };
  EXPECT_EQ(write(JsonStyle::Indented),
            "{\n"
            "  \"zeta\": \"z\\u003c\",\n"
            "  \"alpha\": [],\n"
            "  \"list\": [\n"
            "    \"a\",\n"
            "    \"b\"\n"
            "  ],\n"
            "  \"nested\": {\n"
            "    \"x\": [],\n"
            "    \"y\": 1\n"
            "  },\n"
            "  \"flag\": false\n"
            "}");
  EXPECT_EQ(
      write(JsonStyle::Compact),
      R"({"zeta":"z\u003c","alpha":[],"list":["a","b"],"nested":{"x":[],"y":1},"flag":false})");

  JsonWriter arr(JsonStyle::Indented);
  arr.beginArray();
  arr.beginObject();
  arr.endObject();
  arr.value(JsonValue(1.5));
  arr.endArray();
  EXPECT_EQ(arr.text(), "[\n  {},\n  1.5\n]");
}

TEST(JsonTest, ParseJsonValues) {
  struct Case {
    std::string Input;
    std::string Compact;  // writeJson of the decoded value
  };
  const Case cases[] = {
      {" {\"a\":1,\"a\":2} \n", R"({"a":2})"},  // last repeated key wins
      {"\t[1, -2.5e3, 0.5,1E2]\r\n", "[1,-2500,0.5,100]"},  // numbers
      {"12345678901234567890",
       "12345678901234567000"},                  // beyond int64: a double
      {"-0", "-0"},                              // negative zero kept
      {"-0.0", "-0"},                            // likewise in float form
      {"[1e-400]", "[0]"},                       // underflow reads as zero
      {R"("\u00e9\ud83d\ude00\/")", "\"é😀/\""},  // escapes decoded
      {"\"a\xFFz\"", "\"a\uFFFDz\""},            // invalid byte becomes U+FFFD
      {"\"\xED\xA0\x80\"", "\"\uFFFD\uFFFD\uFFFD\""},  // one per byte
      {"null", "null"},                                // null
      {"true", "true"},                                // boolean
      {" [ ] ", "[]"},                                 // empty array
      {R"({"b":{"c":[null,false]},"a":"x"})",
       R"({"a":"x","b":{"c":[null,false]}})"},
      // A repeated key replaces a container, or is replaced by one.
      {R"({"a":{"b":[1]},"c":0,"a":2})", R"({"a":2,"c":0})"},
      {R"({"a":1,"a":{"b":[2,{"a":3,"a":4}]}})", R"({"a":{"b":[2,{"a":4}]}})"},
      {"\"ab\x7f\"", "\"ab\x7f\""},    // DEL is no control character
      {R"("\u0000")", R"("\u0000")"},  // an escaped NUL is kept
      // Raw invalid bytes never combine with escaped characters: a lead
      // byte before an escape, a continuation byte after one.
      {"\"\xE4\\u00b8\xAD\"", "\"\uFFFD\u00b8\uFFFD\""},
      {"\"\\u00e9\xA9\"", "\"é\uFFFD\""},
      {"\"\xE4\\n\"", "\"\uFFFD\\n\""},
      // An escaped lone low half is one U+FFFD; the same bytes raw are three.
      {"\"\\udc00\xED\xB0\x80\"", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},
      {"{\"\\udc00\":1,\"\xFF\":2}", "{\"\uFFFD\":2}"},  // keys alike
  };
  for (const Case& c : cases) {
    const Result<JsonValue> got = parseJson(c.Input);
    ASSERT_TRUE(got.ok()) << ::testing::PrintToString(c.Input) << ": "
                          << got.error().Message;
    EXPECT_EQ(writeJson(*got, JsonStyle::Compact), c.Compact)
        << ::testing::PrintToString(c.Input);
  }
}

TEST(JsonTest, ParseJsonNumbersAreDoubles) {
  struct Case {
    std::string Input;
    double Want;
  };
  const Case cases[] = {
      {"1", 1.0},                                        // small integer
      {"-5", -5.0},                                      // negative integer
      {"12345678901234567890", 1.2345678901234567e19},   // above int64
      {"-9223372036854775809", -9223372036854775809.0},  // below int64
      {"2.5", 2.5},                                      // fraction
      {"0.1", 0.1},                                      // inexact
      {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: ties to even
      // Exactly halfway between 1 and the next double: ties to even, and
      // one digit more decides the other way.
      {"1.00000000000000011102230246251565404236316680908203125", 1.0},
      {"1.000000000000000111022302462515654042363166809082031250001",
       1.0000000000000002},
      {"2.2250738585072011e-308", 2.225073858507201e-308},  // subnormal
      {"4.9e-324", 5e-324},                                 // least subnormal
      {"2.4703282292062328e-324", 5e-324},  // just over half of it
      {"2.4703282292062327e-324", 0.0},     // just under half: zero
      {"1e-400", 0.0},                      // underflow
      {"0e400", 0.0},                       // zero with a huge exponent
      {"0.000e-99999999999", 0.0},
      {"1.7976931348623157e308", 1.7976931348623157e308},  // largest
      {"17976931348623157" + std::string(292, '0'),        // largest, as digits
       1.7976931348623157e308},
      {"0." + std::string(400, '0') + "1e401", 1.0},  // long fraction
  };
  for (const Case& c : cases) {
    const Result<JsonValue> got = parseJson("[" + c.Input + "]");
    ASSERT_TRUE(got.ok()) << c.Input;
    const JsonValue& n = got->at(0);
    EXPECT_TRUE(n.is_number_float()) << c.Input;
    EXPECT_EQ(n.get<double>(), c.Want) << c.Input;
  }
  for (const char* negativeZero : {"-0", "-0.0", "-0e400", "-1e-400"}) {
    const Result<JsonValue> zero = parseJson(negativeZero);
    ASSERT_TRUE(zero.ok()) << negativeZero;
    EXPECT_EQ(zero->get<double>(), 0.0) << negativeZero;
    EXPECT_TRUE(std::signbit(zero->get<double>())) << negativeZero;
  }
}

TEST(JsonTest, ParseJsonErrors) {
  struct Case {
    std::string Input;
    std::string Want;  // whole message; "" for the library's syntax messages
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{}",
       "invalid character 'ï' looking for beginning of value"},
      {std::string("{}\0{", 4),
       "invalid character '\\x00' in JSON text"},  // text after NUL
      {std::string("\0", 1),
       "invalid character '\\x00' in JSON text"},  // NUL alone
      {"", ""},                                    // nothing
      {"  \n", ""},                                // white space only
      {"{} x", ""},                                // trailing text
      {"{} {}", ""},                               // two values
      {"[1,]", ""},                                // trailing comma
      {"{\"a\" 1}", ""},                           // missing colon
      {"{a:1}", ""},                               // unquoted key
      {"01", ""},                                  // leading zero
      {"tru", ""},                                 // truncated literal
      {"NaN", ""},                                 // not JSON
      {"'a'", ""},                                 // single quotes
      {"\"a\tb\"", ""},  // raw control character in a string
      {"\"abc", ""},     // unterminated string
      {"1e400", "number overflow parsing '1e400'"},  // out of the double range
      {"-1e309", "number overflow parsing '-1e309'"},
      {"[" + std::string(400, '9') + "]", ""},  // an integer beyond it
      {"[", ""},                                // unterminated array
      {"\xFF", ""},                             // invalid byte outside a string
      {"{}\xFF", ""},                           // after the value
      {"\v1", ""},  // white space is space, tab, line feed, return
      {"1\f", ""},
      {"1\xC2\xA0", ""},  // no-break space
      {"-", ""},
      {".5", ""},
      {"1.", ""},
      {"[1 2]", ""},
      {R"("\x")", ""},    // unknown escape
      {R"("\u12")", ""},  // short escape
      {"{\"a\":1,}", ""},
      {"[1,]",
       "parse error at line 1, column 4: syntax error while parsing value - "
       "unexpected ']'; expected '[', '{', or a literal"},
      {R"("\ud800" x)",
       "parse error at line 1, column 10: syntax error while parsing value - "
       "invalid literal; last read: '\"\\ufffd\" x'; expected end of input"},
  };
  for (const Case& c : cases) {
    const Result<JsonValue> got = parseJson(c.Input);
    ASSERT_FALSE(got.ok()) << ::testing::PrintToString(c.Input);
    const std::string& msg = got.error().Message;
    if (c.Want.empty()) {
      EXPECT_FALSE(msg.empty()) << ::testing::PrintToString(c.Input);
      EXPECT_NE(msg.rfind("[json.exception", 0), 0u)
          << ::testing::PrintToString(c.Input) << ": " << msg;
    } else {
      EXPECT_EQ(msg, c.Want) << ::testing::PrintToString(c.Input);
    }
  }
}

// Long runs of string text are scanned 16 bytes at a time; an escape, a
// quote or a character outside ASCII must be handled wherever it falls in
// such a block, in values and in keys alike.
TEST(JsonTest, ParseJsonStringsAtEveryOffset) {
  struct Case {
    std::string Written;  // inside the quotes of the JSON text
    std::string Decoded;
  };
  const Case cases[] = {
      {R"(\")", "\""},         {R"(\\)", "\\"},
      {R"(\n)", "\n"},         {R"(\/)", "/"},
      {R"(\u00e9)", "é"},      {R"(\ud83d\ude00)", "😀"},
      {R"(\ud800)", "\uFFFD"}, {"中", "中"},
      {"\xFF", "\uFFFD"},      {"\xE4\xB8", "\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    for (size_t offset = 0; offset <= 33; ++offset) {
      const std::string before(offset, 'a');
      const std::string after(33 - offset, 'b');
      const std::string text = "\"" + before + c.Written + after + "\"";
      const std::string want = before + c.Decoded + after;
      const Result<JsonValue> value = parseJson(text);
      ASSERT_TRUE(value.ok()) << text << ": " << value.error().Message;
      EXPECT_EQ(value->get<std::string>(), want) << text;
      const Result<JsonValue> object = parseJson("{" + text + ":1}");
      ASSERT_TRUE(object.ok()) << text << ": " << object.error().Message;
      EXPECT_TRUE(object->contains(want)) << text;
    }
  }
}

// A string that is most of the text keeps its place in the reading buffer
// and takes the buffer over at the end; a repeated key may drop it before
// then, from any depth.
TEST(JsonTest, ParseJsonLongStrings) {
  std::string big;
  std::string bigWritten;
  while (big.size() < 100000) {
    big += "if (a < \"b\") {\n\treturn '中';\n}\n";
    bigWritten += R"(if (a < \"b\") {\n\treturn '\u4e2d';\n}\n)";
  }
  const std::string q = "\"" + bigWritten + "\"";
  const JsonValue bigValue(big);
  struct Case {
    std::string Input;
    JsonValue Want;
  };
  const Case cases[] = {
      {q, bigValue},
      {" {\"a\":" + q + "} ", JsonValue{{"a", bigValue}}},
      {"[[[" + q + "]],1]",
       JsonValue::array(
           {JsonValue::array({JsonValue::array({bigValue})}), 1.0})},
      {"{\"a\":" + q + ",\"a\":1}", JsonValue{{"a", 1.0}}},
      {"{\"a\":[{\"b\":" + q + "}],\"c\":0,\"a\":{\"b\":\"x\"}}",
       JsonValue{{"a", {{"b", "x"}}}, {"c", 0.0}}},
      {"{\"a\":{\"a\":" + q + ",\"a\":\"y\"},\"b\":true}",
       JsonValue{{"a", {{"a", "y"}}}, {"b", true}}},
      // Invalid UTF-8 in it: replaced, as in any string.
      {"[\"\xFF" + bigWritten + "\"]",
       JsonValue::array({JsonValue("\uFFFD" + big)})},
  };
  for (const Case& c : cases) {
    const Result<JsonValue> got = parseJson(c.Input);
    ASSERT_TRUE(got.ok()) << c.Input.substr(0, 60) << ": "
                          << got.error().Message;
    EXPECT_TRUE(*got == c.Want) << c.Input.substr(0, 60);
  }
  EXPECT_FALSE(parseJson("{\"a\":" + q + ",}").ok());
  EXPECT_FALSE(parseJson("[" + q + "] x").ok());
}

// A raw control character inside a string is an error wherever it falls,
// including the ones just below the space (0x1A to 0x1F).
TEST(JsonTest, ParseJsonRejectsRawControlCharacters) {
  for (const char control : {'\x01', '\x08', '\x09', '\x0A', '\x0B', '\x0D',
                             '\x1A', '\x1B', '\x1F'}) {
    for (size_t offset = 0; offset <= 40; ++offset) {
      const std::string text = "[\"" + std::string(offset, 'a') + control +
                               std::string(40 - offset, 'b') + "\"]";
      const Result<JsonValue> got = parseJson(text);
      ASSERT_FALSE(got.ok()) << ::testing::PrintToString(text);
      EXPECT_NE(got.error().Message.find("must be escaped"), std::string::npos)
          << ::testing::PrintToString(text) << ": " << got.error().Message;
    }
  }
}

// The text ends where the view ends, whatever follows it in memory.
TEST(JsonTest, ParseJsonReadsOnlyTheView) {
  struct Case {
    std::string Buffer;
    size_t Length;
    std::string Compact;  // "" when the view is no JSON text
  };
  const Case cases[] = {
      {R"({"a":1}xyz)", 7, R"({"a":1})"}, {"123456", 2, "12"},
      {R"("abc"def")", 5, R"("abc")"},    {"[12345]", 4, ""},
      {R"("abc\"def")", 5, ""},           {"true", 3, ""},
  };
  for (const Case& c : cases) {
    const std::string_view view(c.Buffer.data(), c.Length);
    const Result<JsonValue> got = parseJson(view);
    if (c.Compact.empty()) {
      EXPECT_FALSE(got.ok()) << view;
    } else {
      ASSERT_TRUE(got.ok()) << view << ": " << got.error().Message;
      EXPECT_EQ(writeJson(*got, JsonStyle::Compact), c.Compact) << view;
    }
  }
}

TEST(JsonTest, ParseJsonDepthLimit) {
  const auto arrays = [](size_t depth, bool closed) {
    return std::string(depth, '[') + (closed ? std::string(depth, ']') : "");
  };
  const auto objects = [](size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) {
      s += "{\"a\":";
    }
    return s + "1" + std::string(depth, '}');
  };

  const Result<JsonValue> deepest = parseJson(arrays(kMaxJsonDepth, true));
  ASSERT_TRUE(deepest.ok()) << deepest.error().Message;
  EXPECT_EQ(writeJson(*deepest, JsonStyle::Compact),
            arrays(kMaxJsonDepth, true));
  EXPECT_TRUE(parseJson(objects(kMaxJsonDepth)).ok());

  struct Case {
    std::string Input;
    const char* Name;
  };
  const Case cases[] = {
      {arrays(kMaxJsonDepth + 1, true), "arrays one level too deep"},
      {objects(kMaxJsonDepth + 1), "objects one level too deep"},
      {arrays(1000000, true), "a million closed arrays"},
      {arrays(1000000, false), "a million open arrays"},
  };
  for (const Case& c : cases) {
    const Result<JsonValue> got = parseJson(c.Input);
    ASSERT_FALSE(got.ok()) << c.Name;
    EXPECT_EQ(got.error().Message, "exceeded max depth of 10000") << c.Name;
  }
}

// Runs `work` on a thread whose stack is only `bytes` long.
void runOnSmallStack(size_t bytes, std::function<void()> work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  const auto start = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, start, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// The deepest values the reader accepts are written and rendered without a
// frame per level: 256 KiB of stack is far less than 10,000 recursive frames.
TEST(JsonTest, DeepValuesNeedNoDeepStack) {
  const size_t n = kMaxJsonDepth;
  std::string objects;
  for (size_t i = 0; i < n; ++i) {
    objects += "{\"a\":";
  }
  objects += "1" + std::string(n, '}');
  struct Case {
    std::string Input;
    std::string Compact;
    std::string Rendered;
  };
  const Case cases[] = {
      // arrays only
      {std::string(n, '[') + std::string(n, ']'),
       std::string(n, '[') + std::string(n, ']'),
       std::string(n, '[') + std::string(n, ']')},
      // objects only, a number at the bottom
      {objects, objects,
       [&] {
         std::string s;
         for (size_t i = 0; i < n; ++i) {
           s += "map[a:";
         }
         return s + "1" + std::string(n, ']');
       }()},
      // shallow, but siblings after closed containers and keys reordered
      {R"([1,[2,[]],{"b":{"x":null},"a":[true,"s"]},{}])",
       R"([1,[2,[]],{"a":[true,"s"],"b":{"x":null}},{}])",
       "[1 [2 []] map[a:[true s] b:map[x:<nil>]] map[]]"},
  };
  for (const Case& c : cases) {
    const Result<JsonValue> v = parseJson(c.Input);
    ASSERT_TRUE(v.ok()) << c.Input.substr(0, 40);
    std::string compact;
    std::string rendered;
    runOnSmallStack(256 * 1024, [&] {
      compact = writeJson(*v, JsonStyle::Compact);
      rendered = renderValue(*v);
    });
    EXPECT_EQ(compact, c.Compact) << c.Input.substr(0, 40);
    EXPECT_EQ(rendered, c.Rendered) << c.Input.substr(0, 40);
  }
}

// Reading takes no stack frame per level either, for the deepest accepted
// values and for far deeper text that is refused.
TEST(JsonTest, DeepInputsNeedNoDeepStack) {
  const size_t n = kMaxJsonDepth;
  std::string objects;
  for (size_t i = 0; i < n; ++i) {
    objects += "{\"a\":";
  }
  objects += "1" + std::string(n, '}');
  struct Case {
    std::string Input;
    bool Ok;
  };
  const Case cases[] = {
      {std::string(n, '[') + std::string(n, ']'), true},
      {objects, true},
      {std::string(1000000, '[') + std::string(1000000, ']'), false},
      {std::string(1000000, '['), false},
  };
  for (const Case& c : cases) {
    bool ok = !c.Ok;
    runOnSmallStack(256 * 1024, [&] { ok = parseJson(c.Input).ok(); });
    EXPECT_EQ(ok, c.Ok) << c.Input.substr(0, 40);
  }
}

TEST(JsonTest, ReleaseJsonLeavesNull) {
  const size_t n = kMaxJsonDepth;
  const std::string cases[] = {
      "1",                                               // scalar
      R"({"a":{"b":["x","y",[1,{}]],"c":"z"},"d":[]})",  // mixed nesting
      std::string(n, '[') + std::string(n, ']'),         // deepest arrays
  };
  for (const std::string& text : cases) {
    Result<JsonValue> v = parseJson(text);
    ASSERT_TRUE(v.ok()) << text.substr(0, 40);
    runOnSmallStack(256 * 1024, [&] { releaseJson(*v); });
    EXPECT_TRUE(v->is_null()) << text.substr(0, 40);
  }
}

TEST(JsonTest, ParseJsonObject) {
  struct Case {
    std::string Input;
    std::string Want;  // compact value, or the error message
    bool Ok;
  };
  const Case cases[] = {
      {" {\"b\":1,\"a\":[]} ", R"({"a":[],"b":1})", true},  // an object
      {"null", "{}", true},  // null is an empty object
      {"[]", "json: cannot unmarshal array into an object", false},
      {"\"s\"", "json: cannot unmarshal string into an object", false},
      {"1", "json: cannot unmarshal number into an object", false},
      {"true", "json: cannot unmarshal bool into an object", false},
      {"\xEF\xBB\xBF{}", "invalid character 'ï' looking for beginning of value",
       false},  // decoding error passed on
  };
  for (const Case& c : cases) {
    const Result<JsonValue> got = parseJsonObject(c.Input);
    ASSERT_EQ(got.ok(), c.Ok) << ::testing::PrintToString(c.Input);
    if (c.Ok) {
      EXPECT_TRUE(got->is_object()) << c.Input;
      EXPECT_EQ(writeJson(*got, JsonStyle::Compact), c.Want) << c.Input;
    } else {
      EXPECT_EQ(got.error().Message, c.Want) << c.Input;
    }
  }
}

TEST(JsonTest, RenderValue) {
  struct Case {
    JsonValue Input;
    std::string Want;
  };
  const Case cases[] = {
      {JsonValue(), "<nil>"},     // null
      {JsonValue(true), "true"},  // booleans
      {JsonValue(false), "false"},
      {JsonValue("a b\n"), "a b\n"},           // string as itself
      {JsonValue(""), ""},                     // empty string
      {JsonValue(100000.0), "100000"},         // last plain power of ten
      {JsonValue(1000000.0), "1e+06"},         // exponent from 1e6
      {JsonValue(1234567.0), "1.234567e+06"},  // mantissa with a point
      {JsonValue(123456789.0), "1.23456789e+08"},
      {JsonValue(0.00015), "0.00015"},   // exponent -4 stays plain
      {JsonValue(0.000015), "1.5e-05"},  // exponent -5
      {JsonValue(1.5e-07), "1.5e-07"},
      {JsonValue(2.5), "2.5"},
      {JsonValue(-0.0), "-0"},
      {JsonValue(1e21), "1e+21"},
      {JsonValue(1e100), "1e+100"},  // three exponent digits
      {JsonValue(0.1 + 0.2), "0.30000000000000004"},
      {JsonValue(-42), "-42"},        // integer made in code
      {JsonValue(1000000), "1e+06"},  // rendered as a double
      {literal("[]"), "[]"},
      {literal("{}"), "map[]"},
      {literal(R"(["a",[1,"b c"],{},null])"), "[a [1 b c] map[] <nil>]"},
      {literal(R"({"b":["x","y"],"a":1,"B":{"k":true}})"),
       "map[B:map[k:true] a:1 b:[x y]]"},  // sorted by key, nested
  };
  for (const Case& c : cases) {
    EXPECT_EQ(renderValue(c.Input), c.Want) << c.Input.dump();
  }
  // Decoded numbers render the same way.
  const Result<JsonValue> decoded = parseJson("[1000000, 100000, 1e-7]");
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(renderValue(*decoded), "[1e+06 100000 1e-07]");
}

TEST(JsonTest, RenderList) {
  EXPECT_EQ(renderList({"a", "b c"}), "[a b c]");
  EXPECT_EQ(renderList({}), "[]");
  EXPECT_EQ(renderList({""}), "[]");
}

}  // namespace
}  // namespace skill

namespace skill {
namespace {

// Half a surrogate pair escaped on its own reads as U+FFFD; whole pairs and
// escaped backslashes before "u" are left alone.
TEST(JsonReadTest, LoneSurrogateEscapes) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string json;
    std::string want;
  } cases[] = {
      {R"("a\ud800b")", "a" + fffd + "b"},
      {R"("\udc00")", fffd},
      {R"("\udc00\ud800")", fffd + fffd},         // reversed pair
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a real pair
      {R"("\ud83d\u0041")", fffd + "A"},
      {R"("\\ud800")", "\\ud800"},  // an escaped backslash
      {R"(["\ud800", "\n"])", ""},  // checked below
  };
  for (const auto& c : cases) {
    Result<JsonValue> got = parseJson(c.json);
    ASSERT_TRUE(got.ok()) << c.json << ": " << got.error().Message;
    if (got->is_string()) {
      EXPECT_EQ(got->get<std::string>(), c.want) << c.json;
    } else {
      EXPECT_EQ((*got)[0].get<std::string>(), fffd) << c.json;
      EXPECT_EQ((*got)[1].get<std::string>(), "\n") << c.json;
    }
  }
}

}  // namespace
}  // namespace skill
