// Tests for finding the JSON payload in a model's reply, decoding it into an
// AIGenerated record, coercing JSON kinds and judging the record usable.
#include "ai/reply_reader.h"

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace skill {

// Streams a record into failure messages; internal so that other test files
// may define their own.
static std::ostream& operator<<(std::ostream& os, const AIGenerated& g) {
  return os << "{ToolName=" << ::testing::PrintToString(g.ToolName)
            << " ToolDescription="
            << ::testing::PrintToString(g.ToolDescription)
            << " SkillDescription="
            << ::testing::PrintToString(g.SkillDescription)
            << " ArtifactFields=" << ::testing::PrintToString(g.ArtifactFields)
            << " FailureModes=" << ::testing::PrintToString(g.FailureModes)
            << " SkillToml=" << ::testing::PrintToString(g.SkillToml)
            << " SkillMd=" << ::testing::PrintToString(g.SkillMd)
            << " ImplementationNote="
            << ::testing::PrintToString(g.ImplementationNote)
            << " AssetNote=" << ::testing::PrintToString(g.AssetNote)
            << " RiskCheck=" << ::testing::PrintToString(g.RiskCheck) << "}";
}

static bool operator==(const AIGenerated& a, const AIGenerated& b) {
  return a.ToolName == b.ToolName && a.ToolDescription == b.ToolDescription &&
         a.SkillDescription == b.SkillDescription &&
         a.ArtifactFields == b.ArtifactFields &&
         a.FailureModes == b.FailureModes && a.SkillToml == b.SkillToml &&
         a.SkillMd == b.SkillMd &&
         a.ImplementationNote == b.ImplementationNote &&
         a.AssetNote == b.AssetNote && a.RiskCheck == b.RiskCheck;
}

namespace {

JsonValue json(std::string_view text) {
  Result<JsonValue> v = parseJson(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : JsonValue();
}

AIGenerated withToolName(std::string v) {
  AIGenerated g;
  g.ToolName = std::move(v);
  return g;
}

TEST(ExtractJSONFromTextTest, Cases) {
  struct Case {
    std::string In;
    std::optional<std::string> Want;
  } cases[] = {
      {"", std::nullopt},
      {" \n\t\xE3\x80\x80", std::nullopt},  // blank, ideographic space too
      {"no braces at all", std::nullopt},
      // Braces in the prose around a fenced block do not matter.
      {"先看 {x} 这里:\n```json\n{\"a\":1}\n```\n然后 }", "{\"a\":1}"},
      // The first of two fenced blocks.
      {"```json\n{\"a\":1}\n```\nor\n```json\n{\"b\":2}\n```", "{\"a\":1}"},
      // Content right after the tag, and Unicode white space trimmed.
      {"```json{\"a\":1}```", "{\"a\":1}"},
      {"```json\xE3\x80\x80{\"a\":1}\xE3\x80\x80```", "{\"a\":1}"},
      // The tag is only a prefix: what follows it is content.
      {"```json5\n{\"a\":1}\n```", "5\n{\"a\":1}"},
      // Upper-case tag and untagged fence: the brace rule finds the object.
      {"```JSON\n{\"a\":1}\n```", "{\"a\":1}"},
      {"```\n{\"a\":1}\n```", "{\"a\":1}"},
      // An empty fenced block gives an empty payload, not the brace rule.
      {"{\"a\":1}\n```json```", ""},
      {"{\"a\":1}\n```json\n \n```", ""},
      // Opened, never closed: the brace rule over the whole text.
      {"```json\n{\"a\":1}\n", "{\"a\":1}"},
      // A "{" before or a "}" after the object widens the span.
      {"use {x} then {\"a\":1}", "{x} then {\"a\":1}"},
      {"{\"a\":1} done }", "{\"a\":1} done }"},
      {"  {\"a\":\n1}  \n", "{\"a\":\n1}"},
      {"} before {", std::nullopt},
      {"only { here", std::nullopt},
      {"only } here", std::nullopt},
      // Invalid UTF-8 is ordinary content inside a fence.
      {"{ \xFF ```json\n{\"a\":\"\xFF\"}\n``` }", "{\"a\":\"\xFF\"}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractJSONFromText(c.In), c.Want)
        << ::testing::PrintToString(c.In);
  }
}

// Replies far larger than any model sends still take one pass: a fence
// opened and never closed, and a closed fence around a large payload.
TEST(ExtractJSONFromTextTest, LargeReplies) {
  std::string filler;
  for (int i = 0; i < 1000000; ++i) {
    filler += "``a ";  // backquote runs that never reach three
  }
  const std::string unclosed =
      "{\"tool_name\":\"t\",\"skill_md\":\"```json " + filler + "\"} tail";
  const std::string fenced = "{ ```json\n\"" + filler + "\"\n``` }";
  struct Case {
    const char* Name;
    const std::string& In;
    std::string Want;
  } cases[] = {
      {"unclosed", unclosed, unclosed.substr(0, unclosed.size() - 5)},
      {"fenced", fenced, "\"" + filler + "\""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = extractJSONFromText(c.In);
    ASSERT_TRUE(got.has_value()) << c.Name;
    EXPECT_EQ(got->size(), c.Want.size()) << c.Name;
    EXPECT_TRUE(*got == c.Want) << c.Name;
  }
  Result<AIGenerated> rec = parseAIGenerated(*extractJSONFromText(unclosed));
  ASSERT_TRUE(rec.ok()) << rec.error().Message;
  EXPECT_EQ(rec->ToolName, "t");
  EXPECT_TRUE(rec->SkillMd == trim("```json " + filler));
}

TEST(ParseAIGeneratedTest, Records) {
  AIGenerated full;
  full.ToolName = "fetch_items";
  full.ToolDescription = "抓取商品";
  full.SkillDescription = "商品列表技能";
  full.ArtifactFields = {"title", "price"};
  full.FailureModes = {"blocked_page"};
  full.SkillToml = "[skill]\nname = \"x\"";
  full.SkillMd = "# X";
  full.ImplementationNote = "uses DOM";
  full.AssetNote = "none";
  full.RiskCheck = {"登录", "captcha"};

  AIGenerated artifactsFromText;
  artifactsFromText.ArtifactFields = {"title", "price", "url"};
  AIGenerated artifactsFromArray;
  artifactsFromArray.ArtifactFields = {"title", "3", "true", "url"};
  AIGenerated failuresFromObject;
  // Object keys come in the JSON layer's ascending order.
  failuresFromObject.FailureModes = {"blocked_page", "partial_data"};
  AIGenerated oddKinds;
  oddKinds.ToolDescription = "2.5";
  oddKinds.SkillDescription = "true";
  oddKinds.SkillMd = "1e+06";
  oddKinds.RiskCheck = {"false"};

  struct Case {
    std::string In;
    AIGenerated Want;
  } cases[] = {
      {R"({"tool_name":" fetch_items ","tool_description":"抓取商品",
           "skill_description":"商品列表技能","artifact_fields":["title","price"],
           "failure_modes":"blocked_page","skill_toml":"[skill]\nname = \"x\"\n",
           "skill_md":"\n# X\n","implementation_notes":"uses DOM",
           "asset_notes":"none","risk_check":"登录\ncaptcha","extra":1})",
       full},
      {"{}", AIGenerated{}},
      {"null", AIGenerated{}},  // reads as an empty object
      {" \n{\"tool_name\":null}\t", AIGenerated{}},
      {R"({"artifact_fields":"title,price\nurl，title"})", artifactsFromText},
      {R"({"artifact_fields":["title"," ","title",3,true,null,[1],{"url":1}]})",
       artifactsFromArray},
      {R"({"failure_modes":{"partial_data":1,"blocked_page":2}})",
       failuresFromObject},
      {R"({"tool_name":42})", withToolName("42")},
      {R"({"tool_name":["a"]})", AIGenerated{}},
      {R"({"tool_name":{"a":1}})", AIGenerated{}},
      // Each field is coerced on its own; wrong kinds empty only themselves.
      {R"({"tool_name":[],"tool_description":2.5,"skill_description":true,
           "skill_md":1000000,"risk_check":false,"asset_notes":{}})",
       oddKinds},
      {R"({"tool_name":"a","tool_name":"b"})", withToolName("b")},
  };
  for (const Case& c : cases) {
    Result<AIGenerated> got = parseAIGenerated(c.In);
    ASSERT_TRUE(got.ok()) << c.In << ": " << got.error().Message;
    EXPECT_EQ(*got, c.Want) << c.In;
  }
}

TEST(ParseAIGeneratedTest, Errors) {
  struct Case {
    std::string In;
    std::string Want;
  } cases[] = {
      // What an empty fenced block leaves.
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"[1,2]", "json: cannot unmarshal array into an object"},
      {R"("text")", "json: cannot unmarshal string into an object"},
      {"{} trailing",
       "parse error at line 1, column 6: syntax error while parsing value - "
       "invalid literal; last read: '{} tra'; expected end of input"},
      {"{\"tool_name\":",
       "parse error at line 1, column 14: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      // The span from a "{" in prose to the object's "}".
      {"{x} then {\"a\":1}",
       "parse error at line 1, column 2: syntax error while parsing object "
       "key - invalid literal; last read: '{x'; expected string literal"},
  };
  for (const Case& c : cases) {
    Result<AIGenerated> got = parseAIGenerated(c.In);
    ASSERT_FALSE(got.ok()) << c.In;
    EXPECT_EQ(got.error().Message, c.Want) << c.In;
  }
}

// The whole road from reply text to record for the replies that fail.
TEST(ParseAIGeneratedTest, RepliesWithoutRecord) {
  const char* const replies[] = {
      "```json\n```\n{\"tool_name\":\"t\"}",  // empty fenced block
      "note {x}: {\"tool_name\":\"t\"}",      // "{" in prose before
      "{\"tool_name\":\"t\"} (see })",        // "}" in prose after
  };
  for (const char* reply : replies) {
    std::optional<std::string> payload = extractJSONFromText(reply);
    ASSERT_TRUE(payload.has_value()) << reply;
    EXPECT_FALSE(parseAIGenerated(*payload).ok()) << reply;
  }
}

TEST(CoerceStringTest, Cases) {
  struct Case {
    std::string In;
    std::string Want;
  } cases[] = {
      {"null", ""},
      {R"("  text\n")", "text"},
      {R"("\u3000全角\u3000")", "全角"},
      {"3", "3"},
      {"2.5", "2.5"},
      {"-0.0001", "-0.0001"},
      {"100000", "100000"},
      {"1000000", "1e+06"},
      {"true", "true"},
      {"false", "false"},
      {"[1]", ""},
      {"{\"a\":1}", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coerceString(json(c.In)), c.Want) << c.In;
  }
}

TEST(CoerceStringSliceTest, Cases) {
  struct Case {
    std::string In;
    StringList Want;
  } cases[] = {
      {"null", {}},
      {R"("")", {}},
      {R"(" \n ")", {}},
      {R"("title,price\nurl，title")", {"title", "price", "url"}},
      {R"(" a ,, b \r\n c ")", {"a", "b", "c"}},  // "\r" trimmed away
      {R"("Title,title")", {"Title", "title"}},   // case-sensitive
      {R"(["title"," ","title",3,true,null,[1],{"url":1}])",
       {"title", "3", "true", "url"}},
      {R"([" b ",{" a ":1," ":2,"b":3},2.5,false])",
       {"b", "a", "2.5", "false"}},
      {R"(["a,b"])", {"a,b"}},  // array items are not split
      {"[]", {}},
      {R"({"partial_data":null,"blocked_page":[]," ":1})",
       {"blocked_page", "partial_data"}},
      {"{}", {}},
      {"7", {"7"}},
      {"1000000", {"1e+06"}},
      {"false", {"false"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coerceStringSlice(json(c.In)), c.Want) << c.In;
  }
}

TEST(HasUsableAIOutputTest, Cases) {
  auto with = [](void (*set)(AIGenerated&)) {
    AIGenerated g;
    set(g);
    return std::optional<AIGenerated>(g);
  };
  struct Case {
    const char* Name;
    std::optional<AIGenerated> In;
    bool Want;
  } cases[] = {
      {"none", std::nullopt, false},
      {"empty", AIGenerated{}, false},
      {"tool name", with([](AIGenerated& g) { g.ToolName = "t"; }), true},
      {"tool description",
       with([](AIGenerated& g) { g.ToolDescription = "d"; }), true},
      {"skill description",
       with([](AIGenerated& g) { g.SkillDescription = "d"; }), true},
      {"SKILL.toml", with([](AIGenerated& g) { g.SkillToml = "x"; }), true},
      {"SKILL.md only", with([](AIGenerated& g) { g.SkillMd = "# x"; }), true},
      {"blank texts", with([](AIGenerated& g) {
         g.ToolName = " ";
         g.SkillMd = "\n\xE3\x80\x80";
       }),
       false},
      {"risk check only", with([](AIGenerated& g) { g.RiskCheck = {"登录"}; }),
       false},
      {"lists and notes only", with([](AIGenerated& g) {
         g.ArtifactFields = {"title"};
         g.FailureModes = {"blocked_page"};
         g.ImplementationNote = "n";
         g.AssetNote = "a";
         g.RiskCheck = {"r"};
       }),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasUsableAIOutput(c.In), c.Want) << c.Name;
  }
}

}  // namespace
}  // namespace skill
