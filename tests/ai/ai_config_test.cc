// Tests for resolving the AI settings, reading request overrides, integer
// reading, base URL normalization and key masking.
#include "ai/ai_config.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace skill {

// Streams a record into failure messages; internal so that other test files
// may define their own.
static std::ostream& operator<<(std::ostream& os, const AiConfig& c) {
  // Lets gtest print both sides of a failed EXPECT_EQ on AiConfig or std::optional<AiConfig> field
  // by field, with strings quoted and escaped by PrintToString.
  return os << "{BaseURL=" << ::testing::PrintToString(c.BaseURL)
            << " APIKey=" << ::testing::PrintToString(c.APIKey)
            << " Model=" << ::testing::PrintToString(c.Model)
            << " TimeoutSecond=" << c.TimeoutSecond << " Enabled=" << c.Enabled
            << "}";
}

// All five fields must match. Being in namespace skill, this is found by argument-dependent lookup
// from EXPECT_EQ, and also through std::optional's comparison in ParseAIConfigTest.
static bool operator==(const AiConfig& a, const AiConfig& b) {
  return a.BaseURL == b.BaseURL && a.APIKey == b.APIKey && a.Model == b.Model &&
         a.TimeoutSecond == b.TimeoutSecond && a.Enabled == b.Enabled;
}

namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;

// kMin is what toInt returns for a number it cannot hold, such as 1e300 or NaN. As it is never
// positive, callers that need a positive value reject it. kMax is reached only through a string.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// std::string copies of the library's constants, so they can sit in string tables and be
// concatenated, as in kDefaultURL + "/".
const std::string kDefaultURL(kDefaultAiBaseUrl);
const std::string kCodingURL(kProviderCodingUrl);

// A text that does not parse records a non-fatal failure naming it and yields a default JsonValue,
// so a table of cases still builds and the other cases still run.
JsonValue json(std::string_view text) {
  Result<JsonValue> v = parseJson(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : JsonValue();
}

// Surrounding whitespace, including the multi-byte sequence in one case, is trimmed, then every
// trailing "/" is removed. An input containing one of the listed provider addresses anywhere, even
// as part of a proxy path, becomes kCodingURL. The match is case-sensitive, so the upper-case host
// stays as given.
TEST(NormalizeAIBaseURLTest, Cases) {
  struct Case {
    std::string In;
    std::string Want;
  } cases[] = {
      {"", ""},
      {" \t ", ""},
      {" https://x.example/v1 ", "https://x.example/v1"},
      {"https://x.example/v1///", "https://x.example/v1"},  // every "/" goes
      {"///", ""},                                          // only "/" left
      {"\xE3\x80\x80https://x.example/\xE3\x80\x80", "https://x.example"},
      {"https://api.z.ai/api/anthropic", kCodingURL},
      {"https://api.z.ai/api/anthropic/v1/messages?x=1", kCodingURL},
      {"http://proxy.local/api.z.ai/api/anthropic", kCodingURL},  // substring
      {"https://docs.z.ai/guides/overview", kCodingURL},
      {"docs.z.ai", kCodingURL},
      {"https://API.Z.AI/api/anthropic", "https://API.Z.AI/api/anthropic"},
      // The alternate host alone is not remapped.
      {"https://api.z.ai/api/paas/v4/", "https://api.z.ai/api/paas/v4"},
      {kDefaultURL + "/", kDefaultURL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalizeAIBaseURL(c.In), c.Want)
        << ::testing::PrintToString(c.In);
  }
}

// After trimming, the secret is counted in characters. Six or fewer give "***" alone; longer ones
// keep their first three and last three around "***", so "sk-12345" (eight) gives "sk-" + "***" +
// "345". An invalid byte counts as one character and is kept as it is.
TEST(MaskSecretTest, Cases) {
  struct Case {
    std::string In;
    std::string Want;
  } cases[] = {
      {"", ""},
      {" \t\xE3\x80\x80", ""},
      // Six characters or fewer show none of them.
      {"a", "***"},
      {"ab", "***"},
      {"abcdef", "***"},
      {"abcdefg", "abc***efg"},        // seven characters
      {"sk-12345", "sk-***345"},       // eight characters
      {"  abcdefgh \n", "abc***fgh"},  // trimmed first
      {"一二三四五六", "***"},         // six code points, 18 bytes
      {"一二三四五六七", "一二三***五六七"},
      {"\xFF\xFE"
       "abcd",
       "***"},  // an invalid byte is one character: six in all
      {"\xFF"
       "abcdef",
       "\xFF"
       "ab***def"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maskSecret(c.In), c.Want) << ::testing::PrintToString(c.In);
  }
}

// JSON numbers are truncated toward zero. Out of range or NaN gives kMin: "9223372036854775807" as
// a number reads as the double 2^63 and overflows, but as a string it gives kMax. Strings take
// only an optional sign and decimal digits with spaces around; anything else, and non-numeric
// values, give nullopt.
TEST(ToIntTest, Cases) {
  struct Case {
    JsonValue In;
    std::optional<int64_t> Want;
  } cases[] = {
      {json("45"), 45},
      {json("45.9"), 45},    // truncated
      {json("-45.9"), -45},  // toward zero
      {json("0.5"), 0},
      {json("1e300"), kMin},  // out of range: never positive
      {json("-1e300"), kMin},
      {json("9223372036854775807"), kMin},   // reads as 2^63: out of range
      {json("-9223372036854775808"), kMin},  // -2^63 fits exactly
      {JsonValue(std::nan("")), kMin},
      {JsonValue(int64_t{-7}), -7},
      {JsonValue(std::numeric_limits<uint64_t>::max()), kMin},
      {json(R"("45")"), 45},
      {json(R"(" +45 ")"), 45},
      {json(R"("-3")"), -3},
      {json(R"("0")"), 0},
      {json(R"("9223372036854775807")"), kMax},
      {json(R"("-9223372036854775808")"), kMin},
      {json(R"("9223372036854775808")"), std::nullopt},
      {json(R"("45s")"), std::nullopt},
      {json(R"("4.5")"), std::nullopt},
      {json(R"("1_000")"), std::nullopt},
      {json(R"("1,000")"), std::nullopt},
      {json(R"("0x10")"), std::nullopt},
      {json(R"("")"), std::nullopt},
      {json(R"("  ")"), std::nullopt},
      {json(R"("+")"), std::nullopt},
      {json(R"("--1")"), std::nullopt},
      {json("true"), std::nullopt},
      {json("null"), std::nullopt},
      {json("[1]"), std::nullopt},
      {json(R"({"a":1})"), std::nullopt},
  };
  // dump() shows the JSON that produced a wrong value.
  for (const Case& c : cases) {
    EXPECT_EQ(toInt(c.In), c.Want) << c.In.dump();
  }
}

// parseAIConfig gives nullopt for a non-object, or for an object with no usable base_url, api_key,
// model or timeout. Texts are trimmed but not normalized, "enabled" is never read, and a timeout
// counts only when toInt gives at least 1. A bad timeout alone gives nullopt, but next to a model
// it leaves TimeoutSecond at 0.
TEST(ParseAIConfigTest, Cases) {
  struct Case {
    std::string In;
    std::optional<AiConfig> Want;
  } cases[] = {
      {"null", std::nullopt},  // member missing
      {R"("https://x")", std::nullopt},
      {R"(["https://x"])", std::nullopt},
      {"{}", std::nullopt},
      {R"({"enabled":false})", std::nullopt},
      {R"({"base_url":"  ","api_key":"\t","model":""})", std::nullopt},
      {R"({"api_key":5,"model":null,"base_url":["x"]})", std::nullopt},
      // Trimmed, not normalized.
      {R"({"base_url":" https://x/ "})",
       AiConfig{"https://x/", "", "", 0, false}},
      {R"({"api_key":" k ","model":"m","enabled":true})",
       AiConfig{"", "k", "m", 0, false}},
      {R"({"timeout":"45"})", AiConfig{"", "", "", 45, false}},
      {R"({"timeout":45.9,"enabled":false})", AiConfig{"", "", "", 45, false}},
      {R"({"timeout":0.5})", std::nullopt},
      {R"({"timeout":0})", std::nullopt},
      {R"({"timeout":-3})", std::nullopt},
      {R"({"timeout":true})", std::nullopt},
      {R"({"timeout":"45s"})", std::nullopt},
      {R"({"timeout":1e300})", std::nullopt},
      {R"({"model":"m","timeout":"x"})", AiConfig{"", "", "m", 0, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseAIConfig(json(c.In)), c.Want) << c.In;
  }
}

// Each fixture test starts from the environment and settings that env_ controls; setEnv and
// writeSettings act through it, so both are undone when the test ends.
class ResolveAIConfigTest : public ::testing::Test {
 protected:
  // Sets variables after the clearing guards, so they are undone first.
  void setEnv(const std::vector<std::pair<std::string, std::string>>& vars) {
    for (const auto& [name, value] : vars) {
      env_.set(name, value);
    }
  }

  void writeSettings(const std::string& content) {
    env_.write(".claude/settings.json", content);
  }

  testing::ScopedAIEnv env_;
};

// Marks a case that writes no settings file, so only the environment and the defaults are
// consulted.
constexpr const char* kNoFile = nullptr;

// With nothing set, the result is kDefaultURL, "glm-5.1", 30 seconds and Enabled false. Enabled is
// true exactly when both the key and the base URL end non-empty. Each field is resolved on its
// own, and a usable settings value beats any environment variable. API_TIMEOUT_MS is read in
// milliseconds: 600000 gives 600, 2500 gives 2, 500 gives 1. A file that does not decode,
// including one starting with a byte-order mark, counts as absent.
TEST_F(ResolveAIConfigTest, Sources) {
  struct Case {
    const char* Name;
    const char* Settings;  // content of settings.json; kNoFile for none
    std::vector<std::pair<std::string, std::string>> Env;
    AiConfig Want;
  } cases[] = {
      {"defaults", kNoFile, {}, {kDefaultURL, "", "glm-5.1", 30, false}},
      {"settings key beats the environment",
       R"({"api_key":" sk-file "})",
       {{"GLM_API_KEY", "sk-env"}},
       {kDefaultURL, "sk-file", "glm-5.1", 30, true}},
      {"top-level base_url, then baseUrl, then the sections",
       R"({"base_url":" ","baseUrl":"https://b.example/v1/",
           "env":{"ANTHROPIC_BASE_URL":"https://c.example"}})",
       {{"GLM_BASE_URL", "https://e.example"}},
       {"https://b.example/v1", "", "glm-5.1", 30, false}},
      {"section base URL and token",
       R"({"env":{"ANTHROPIC_BASE_URL":"https://c.example/",
                  "ANTHROPIC_AUTH_TOKEN":"tok"}})",
       {},
       {"https://c.example", "tok", "glm-5.1", 30, true}},
      {"apiKey after a non-string api_key",
       R"({"api_key":42,"apiKey":"k2"})",
       {},
       {kDefaultURL, "k2", "glm-5.1", 30, true}},
      {"env section not an object: envs consulted",
       R"({"env":"x","envs":{"ANTHROPIC_AUTH_TOKEN":"tok-envs"}})",
       {},
       {kDefaultURL, "tok-envs", "glm-5.1", 30, true}},
      {"env section an array, envs blank: environment consulted",
       R"({"env":["ANTHROPIC_AUTH_TOKEN"],"envs":{"ANTHROPIC_AUTH_TOKEN":" "},
           "environment":{"ANTHROPIC_AUTH_TOKEN":"tok-environment"}})",
       {},
       {kDefaultURL, "tok-environment", "glm-5.1", 30, true}},
      {"section values that are not strings are absent",
       R"({"env":{"ANTHROPIC_AUTH_TOKEN":7,"GLM_MODEL":null}})",
       {{"OPENAI_API_KEY", "k-openai"}},
       {kDefaultURL, "k-openai", "glm-5.1", 30, true}},
      {"settings read no OPENAI_ key and no top-level model",
       R"({"model":"m-top","env":{"OPENAI_API_KEY":"x","OPENAI_MODEL":"y",
           "GLM_API_KEY":"z"}})",
       {},
       {kDefaultURL, "", "glm-5.1", 30, false}},
      // Each key is searched in all three sections before the next key.
      {"settings model: opus key in any section before GLM_MODEL",
       R"({"env":{"GLM_MODEL":"glm-env"},
           "environment":{"ANTHROPIC_DEFAULT_OPUS_MODEL":"opus-environment"},
           "defaultModel":"dm"})",
       {},
       {kDefaultURL, "", "opus-environment", 30, false}},
      {"settings model: GLM_MODEL before defaultModel",
       R"({"envs":{"GLM_MODEL":"glm-envs"},"defaultModel":"dm"})",
       {},
       {kDefaultURL, "", "glm-envs", 30, false}},
      {"settings model: defaultModel last",
       R"({"defaultModel":"dm"})",
       {{"GLM_MODEL", "glm-var"}},
       {kDefaultURL, "", "dm", 30, false}},
      {"environment model: GLM_MODEL before the opus variable",
       kNoFile,
       {{"GLM_MODEL", "glm-var"},
        {"ANTHROPIC_DEFAULT_OPUS_MODEL", "opus-var"},
        {"OPENAI_MODEL", "openai-var"}},
       {kDefaultURL, "", "glm-var", 30, false}},
      {"environment model: OPENAI_MODEL last",
       kNoFile,
       {{"GLM_MODEL", " "}, {"OPENAI_MODEL", "openai-var"}},
       {kDefaultURL, "", "openai-var", 30, false}},
      {"environment base URL and key order",
       kNoFile,
       {{"GLM_BASE_URL", "  "},
        {"ANTHROPIC_BASE_URL", "https://a.example"},
        {"GLM_API_BASE_URL", "https://g.example"},
        {"ANTHROPIC_AUTH_TOKEN", "k-anthropic"},
        {"OPENAI_API_KEY", "k-openai"}},
       {"https://a.example", "k-anthropic", "glm-5.1", 30, true}},
      {"environment: last base URL and first key variables",
       kNoFile,
       {{"GLM_API_BASE_URL", "https://g.example//"},
        {"GLM_API_KEY", "k-glm"},
        {"ANTHROPIC_AUTH_TOKEN", "k-anthropic"}},
       {"https://g.example", "k-glm", "glm-5.1", 30, true}},
      {"settings API_TIMEOUT_MS string in milliseconds",
       R"({"env":{"API_TIMEOUT_MS":"600000"}})",
       {},
       {kDefaultURL, "", "glm-5.1", 600, false}},
      {"settings API_TIMEOUT_MS as a number is ignored",
       R"({"env":{"API_TIMEOUT_MS":600000}})",
       {},
       {kDefaultURL, "", "glm-5.1", 30, false}},
      {"settings API_TIMEOUT_MS below a second rounds up",
       R"({"env":{"API_TIMEOUT_MS":"500"}})",
       {},
       {kDefaultURL, "", "glm-5.1", 1, false}},
      {"settings time-out beats the environment",
       R"({"envs":{"GLM_TIMEOUT":"0"},"environment":{"ANTHROPIC_TIMEOUT":"20"}})",
       {{"API_TIMEOUT_MS", "90000"}},
       {kDefaultURL, "", "glm-5.1", 20, false}},
      {"environment GLM_TIMEOUT 0 falls through to ANTHROPIC_TIMEOUT",
       kNoFile,
       {{"GLM_TIMEOUT", "0"}, {"ANTHROPIC_TIMEOUT", "45"}},
       {kDefaultURL, "", "glm-5.1", 45, false}},
      {"environment API_TIMEOUT_MS first",
       kNoFile,
       {{"API_TIMEOUT_MS", "2500"}, {"GLM_TIMEOUT", "45"}},
       {kDefaultURL, "", "glm-5.1", 2, false}},
      {"environment unreadable time-outs skipped up to OPENAI_TIMEOUT",
       kNoFile,
       {{"API_TIMEOUT_MS", "abc"},
        {"GLM_TIMEOUT", "-5"},
        {"ANTHROPIC_TIMEOUT", "4.5"},
        {"OPENAI_TIMEOUT", " 12 "}},
       {kDefaultURL, "", "glm-5.1", 12, false}},
      {"byte-order mark: the file counts as absent",
       "\xEF\xBB\xBF{\"api_key\":\"k-file\"}",
       {{"GLM_API_KEY", "k-env"}},
       {kDefaultURL, "k-env", "glm-5.1", 30, true}},
      {"undecodable file counts as absent",
       R"({"api_key":"k-file",})",
       {{"GLM_API_KEY", "k-env"}},
       {kDefaultURL, "k-env", "glm-5.1", 30, true}},
      {"null file reads as empty",
       "null",
       {{"GLM_MODEL", "glm-var"}},
       {kDefaultURL, "", "glm-var", 30, false}},
      {"base URL of slashes only: empty and disabled",
       R"({"base_url":" /// ","api_key":"k"})",
       {{"GLM_BASE_URL", "https://e.example"}},
       {"", "k", "glm-5.1", 30, false}},
      {"anthropic address maps to the coding endpoint",
       R"({"env":{"ANTHROPIC_BASE_URL":"https://api.z.ai/api/anthropic"}})",
       {},
       {kCodingURL, "", "glm-5.1", 30, false}},
  };
  // Each case gets a new empty home and its own variables, so no case sees another's file or
  // environment.
  for (const Case& c : cases) {
    ScopedTempDir home;
    // Declared after home, so HOME is restored before the temporary folder is removed.
    ScopedEnv homeEnv("HOME", home.path());
    if (c.Settings != kNoFile) {
      home.write(".claude/settings.json", c.Settings);
    }
    // The guards live until the end of the iteration, so the variables are set during the call and
    // undone before the next case.
    std::vector<std::unique_ptr<ScopedEnv>> vars;
    for (const auto& [name, value] : c.Env) {
      vars.push_back(std::make_unique<ScopedEnv>(name, value));
    }
    EXPECT_EQ(resolveAIConfig(std::nullopt), c.Want) << c.Name;
  }
}

// The file supplies base URL, key and a 20-second timeout. Blank override texts and timeouts below
// 1 keep the resolved values. A non-blank base URL is trimmed and normalized. The stored key is
// kept only when the override has the same scheme, host and port as the stored address; case and
// an explicit 443 on https do not matter. Another origin, user-info in front of another host, or a
// text that is not an address drops the key, unless the override brings its own.
TEST_F(ResolveAIConfigTest, Overrides) {
  writeSettings(R"({"base_url":"https://file.example","api_key":"k-file",
                    "env":{"GLM_TIMEOUT":"20"}})");
  struct Case {
    const char* Name;
    AiConfig Overrides;
    AiConfig Want;
  } cases[] = {
      // Its Enabled (false) is not consulted either.
      {"empty record overrides nothing",
       {},
       {"https://file.example", "k-file", "glm-5.1", 20, true}},
      {"blank texts keep the resolved values",
       {" ", "\t", "  ", 0, false},
       {"https://file.example", "k-file", "glm-5.1", 20, true}},
      {"non-blank texts win, trimmed and normalized",
       {" https://api.z.ai/api/anthropic ", " k-req ", " m-req ", 0, false},
       {kCodingURL, "k-req", "m-req", 20, true}},
      {"positive time-out wins",
       {"", "", "", 45, false},
       {"https://file.example", "k-file", "glm-5.1", 45, true}},
      {"time-out below 1 is ignored",
       {"", "", "", -3, false},
       {"https://file.example", "k-file", "glm-5.1", 20, true}},
      {"override of slashes only disables",
       {"//", "", "", 0, true},
       {"", "k-file", "glm-5.1", 20, false}},
      // The stored key goes only to the stored origin.
      {"same origin, other path and case: the stored key stays",
       {"HTTPS://FILE.example:443/v2/", "", "", 0, false},
       {"HTTPS://FILE.example:443/v2", "k-file", "glm-5.1", 20, true}},
      {"other host without a key: no key, disabled",
       {"http://127.0.0.1:9/x", "", "", 0, false},
       {"http://127.0.0.1:9/x", "", "glm-5.1", 20, false}},
      {"other scheme without a key",
       {"http://file.example", "", "", 0, false},
       {"http://file.example", "", "glm-5.1", 20, false}},
      {"other port without a key",
       {"https://file.example:8443", "", "", 0, false},
       {"https://file.example:8443", "", "glm-5.1", 20, false}},
      {"user-info does not make another host the same",
       {"https://file.example@evil.example", "", "", 0, false},
       {"https://file.example@evil.example", "", "glm-5.1", 20, false}},
      {"not an address: no key",
       {"file.example", "", "", 0, false},
       {"file.example", "", "glm-5.1", 20, false}},
      {"other host with its own key",
       {"http://127.0.0.1:9/x", " k-req ", "", 0, false},
       {"http://127.0.0.1:9/x", "k-req", "glm-5.1", 20, true}},
  };
  // The file written above stays for every case, so each override is measured against the same
  // stored values.
  for (const Case& c : cases) {
    EXPECT_EQ(resolveAIConfig(c.Overrides), c.Want) << c.Name;
  }
}

// Request JSON goes through parseAIConfig into resolveAIConfig. {"enabled":false} parses to
// nullopt and so changes nothing. 45.9 truncates to 45, and "45s" is rejected, so the
// environment's 20 stays.
TEST_F(ResolveAIConfigTest, RequestOverridesEndToEnd) {
  setEnv({{"GLM_API_KEY", "k-env"}, {"GLM_TIMEOUT", "20"}});
  // "enabled": false is never read, so AI stays available.
  EXPECT_EQ(resolveAIConfig(parseAIConfig(json(R"({"enabled":false})"))),
            (AiConfig{kDefaultURL, "k-env", "glm-5.1", 20, true}));
  EXPECT_EQ(resolveAIConfig(parseAIConfig(json(R"({"timeout":45.9})"))),
            (AiConfig{kDefaultURL, "k-env", "glm-5.1", 45, true}));
  EXPECT_EQ(resolveAIConfig(parseAIConfig(json(R"({"timeout":"45s"})"))),
            (AiConfig{kDefaultURL, "k-env", "glm-5.1", 20, true}));
}

// No settings are cached: a file written after the first call is read by the second, and its
// top-level apiKey beats GLM_API_KEY.
TEST_F(ResolveAIConfigTest, ReadsTheFileAnewOnEveryCall) {
  setEnv({{"GLM_API_KEY", "k-env"}});
  EXPECT_EQ(resolveAIConfig(std::nullopt).APIKey, "k-env");
  writeSettings(R"({"apiKey":"k-file"})");
  EXPECT_EQ(resolveAIConfig(std::nullopt).APIKey, "k-file");
}

}  // namespace
}  // namespace skill
