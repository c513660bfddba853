// Tests for reading the settings file and picking string entries out of it.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ai/ai_config.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;

TEST(ReadClaudeSettingsTest, FileContents) {
  struct Case {
    const char* Name;
    const char* Content;              // nullptr: no file at all
    std::optional<std::string> Want;  // the decoded value written compactly
  } cases[] = {
      {"missing file", nullptr, std::nullopt},
      {"object", R"( {"b":1,"a":{"x":"y"}} )", R"({"a":{"x":"y"},"b":1})"},
      {"null reads as an empty object", "null", "{}"},
      {"byte-order mark does not decode", "\xEF\xBB\xBF{}", std::nullopt},
      {"array is not an object", "[1]", std::nullopt},
      {"string is not an object", R"("x")", std::nullopt},
      {"invalid syntax", "{", std::nullopt},
      {"trailing text", "{} {}", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedTempDir home;
    ScopedEnv homeEnv("HOME", home.path());
    if (c.Content != nullptr) {
      home.write(".claude/settings.json", c.Content);
    }
    const std::optional<JsonValue> got = readClaudeSettings();
    ASSERT_EQ(got.has_value(), c.Want.has_value()) << c.Name;
    if (got) {
      EXPECT_EQ(writeJson(*got, JsonStyle::Compact), *c.Want) << c.Name;
    }
  }
}

TEST(ReadClaudeSettingsTest, DirectoryInPlaceOfFile) {
  ScopedTempDir home;
  ScopedEnv homeEnv("HOME", home.path());
  home.write(".claude/settings.json/inner", "{}");
  EXPECT_FALSE(readClaudeSettings().has_value());
}

TEST(SettingsLookupTest, MapStringAndSectionValue) {
  const Result<JsonValue> settings = parseJson(R"({
    "top": " spaced ", "num": 5, "nul": null, "arr": ["x"], "obj": {"k": "v"},
    "env": {"K": " v ", "N": 1, "B": true, "O": {"K": "deep"}},
    "envs": "not an object",
    "environment": ["K"]
  })");
  ASSERT_TRUE(settings.ok());
  struct Case {
    const char* Key;
    std::string Want;
  } topCases[] = {
      {"top", " spaced "},  // not trimmed
      {"num", ""},         {"nul", ""},     {"arr", ""},
      {"obj", ""},         {"missing", ""},
  };
  for (const Case& c : topCases) {
    EXPECT_EQ(getMapString(*settings, c.Key), c.Want) << c.Key;
  }
  struct SectionCase {
    const char* Section;
    const char* Key;
    std::string Want;
  } sectionCases[] = {
      {"env", "K", " v "},  // not trimmed
      {"env", "N", ""},         {"env", "B", ""},     {"env", "O", ""},
      {"env", "missing", ""},   {"envs", "K", ""},  // section is a string
      {"environment", "K", ""},                     // section is an array
      {"obj", "k", "v"},  // any object member serves as a section
      {"top", "K", ""},         {"missing", "K", ""},
  };
  for (const SectionCase& c : sectionCases) {
    EXPECT_EQ(getSectionValue(*settings, c.Section, c.Key), c.Want)
        << c.Section << "." << c.Key;
  }
  // A settings value that is not an object has no entries at all.
  EXPECT_EQ(getMapString(JsonValue::array({"top"}), "top"), "");
  EXPECT_EQ(getSectionValue(JsonValue("env"), "env", "K"), "");
}

}  // namespace
}  // namespace skill
