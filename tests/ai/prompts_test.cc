// Tests for the fixed prompts: their size, layout and the exact wording
// the model relies on, and the placing of the context in the user prompt.
#include "ai/prompts.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/utf8.h"

namespace skill {
namespace {

// Code points, each line feed included.
size_t countChars(std::string_view s) {
  // Counts by decoding one character at a time and moving `pos` by its byte width, so multi-byte
  // text counts once per code point: "你\n" is four bytes but counts as 2. A bad byte is reported
  // but still counted.
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) {
    const DecodedChar c = decodeChar(s, pos);
    EXPECT_NE(c.CodePoint, kReplacementChar) << "invalid UTF-8 at " << pos;
    pos += c.Width;
  }
  return n;
}

std::vector<std::string> splitLines(std::string_view s) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    // With no line feed left, `end` is npos and `substr` clamps to the end, so the last piece is
    // the rest. A trailing line feed gives a final empty line: "a\n" gives {"a", ""}, and "" gives
    // {""}.
    const size_t end = s.find('\n', start);
    lines.emplace_back(s.substr(start, end - start));
    if (end == std::string_view::npos) {
      return lines;
    }
    start = end + 1;
  }
}

// Fails unless every token appears in `text` after the previous one.
void expectInOrder(std::string_view text,
                   const std::vector<std::string_view>& tokens) {
  size_t from = 0;
  for (std::string_view token : tokens) {
    const size_t at = text.find(token, from);
    // An ASSERT inside this void helper ends only the helper, not the calling test.
    ASSERT_NE(at, std::string_view::npos)
        << "missing, or out of order: " << token;
    // Resuming after the whole match keeps two tokens from matching the same text, so a repeated
    // token such as "browser_script" needs two separate occurrences.
    from = at + token.size();
  }
}

TEST(PromptsTest, SystemPromptLayout) {
  const std::string_view text = systemPrompt();
  // Counts code points, not bytes, since most of the prompt is Chinese.
  EXPECT_EQ(countChars(text), 538u);
  // With no line feed at either end, `splitLines` gives no empty first or last line, so the count
  // of 20 below is exact.
  EXPECT_NE(text.front(), '\n');
  EXPECT_NE(text.back(), '\n');
  const std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "你是 Tamrok 技能打包器。");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "硬性约束：");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lines[5 + i].rfind(std::to_string(i + 1) + ". ", 0), 0u)
        << lines[5 + i];
  }
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "Tamrok 规则：");
  for (int i = 12; i < 20; ++i) {
    EXPECT_EQ(lines[i].rfind("- ", 0), 0u) << lines[i];
  }
  expectInOrder(text, {"你是 Tamrok 技能打包器。", "“已经存在的 JS 脚本”",
                       "Tamrok", "browser_script", "硬性约束：", "JSON",
                       "markdown", "Tamrok 规则：", "browser_script",
                       "scripts/<tool>.js", "tool_name", "expected_domain",
                       "CSS", "XPath", "jQuery :contains", "shell"});
  // Unlike the user template, the system prompt holds no placeholder.
  EXPECT_EQ(text.find("%s"), std::string_view::npos);
}

TEST(PromptsTest, UserTemplateLayout) {
  // Context is placed verbatim, so passing "%s" gives the template itself, with the placeholder
  // where the context goes.
  const std::string tpl = buildUserPrompt("%s");
  const std::string_view text = tpl;
  EXPECT_EQ(countChars(text), 1225u);
  EXPECT_NE(text.back(), '\n');
  const size_t placeholder = text.find("%s");
  ASSERT_NE(placeholder, std::string_view::npos);
  // Searching again from just past the first match proves the placeholder occurs only once.
  EXPECT_EQ(text.find("%s", placeholder + 1), std::string_view::npos);

  const std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.size(), 57u);
  EXPECT_EQ(lines[0],
            "下面是待包装脚本的上下文，请生成严格符合 Tamrok 规范的结果 "
            "JSON：");
  EXPECT_EQ(lines[1], "%s");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "请严格输出以下字段：");
  const char* fields[] = {"tool_name",         "tool_description",
                          "skill_description", "artifact_fields",
                          "failure_modes",     "skill_toml",
                          "skill_md",          "implementation_notes",
                          "asset_notes",       "risk_check"};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(lines[6 + i], std::string("- ") + fields[i]);
  }
  EXPECT_EQ(lines[16], "");
  EXPECT_EQ(lines[17], "请按下面规则生成：");
  // Nine numbered rules; every line after the first rule's is either the
  // next rule or a sub-bullet indented by three spaces.
  int rule = 1;
  EXPECT_EQ(lines[18].rfind("1. ", 0), 0u) << lines[18];
  for (int i = 19; i < 51; ++i) {
    if (lines[i].rfind(std::to_string(rule + 1) + ". ", 0) == 0) {
      ++rule;
    } else {
      EXPECT_EQ(lines[i].rfind("   - ", 0), 0u) << lines[i];
      EXPECT_GE(rule, 2) << lines[i];
    }
  }
  EXPECT_EQ(rule, 9);
  EXPECT_EQ(lines[51], "");
  EXPECT_EQ(lines[52], "输出要求：");
  for (int i = 53; i < 57; ++i) {
    EXPECT_EQ(lines[i].rfind("- ", 0), 0u) << lines[i];
  }
  // Tokens that start with "\n" anchor a rule number at the start of a line, so "2. tool_name"
  // inside a sentence would not match.
  expectInOrder(
      text,
      {"下面是待包装脚本的上下文，请生成严格符合 Tamrok 规范的结果 JSON：",
       "\n%s\n",
       "“重写脚本”",
       "“稳定的技能包装元数据”",
       "请严格输出以下字段：",
       "请按下面规则生成：",
       "\n1. ",
       "\n2. tool_name",
       "skill_name",
       "extract_",
       "\n3. tool_description",
       "skill_description",
       "“智能”",
       "“强大”",
       "\n4. artifact_fields",
       "\n5. failure_modes",
       "blocked_page",
       "partial_data",
       "\n6. skill_toml",
       "[skill]",
       "name/description/version/author/tags",
       "[[tools]]",
       "name/description/kind/browser_script/command",
       "[tools.args]",
       "Tamrok",
       "\n7. skill_md",
       "Runtime Contract",
       "Blocked-Page Rule",
       "Output Contract",
       "CSS",
       "XPath",
       ":contains",
       "expected_domain",
       "\n8. implementation_notes",
       "asset_notes",
       "\n9. risk_check",
       "输出要求：",
       "JSON",
       "Tamrok"});
}

TEST(PromptsTest, UserPromptPlacesContext) {
  struct Case {
    std::string RawCtx;
  } cases[] = {
      {R"({"skill_name":"demo"})"},
      {""},                                          // nothing to place
      {R"j({"script_snippet":"printf(\"%s\")"})j"},  // "%s" inside stays
  };
  const std::string tpl = buildUserPrompt("%s");
  const size_t at = tpl.find("%s");
  for (const Case& c : cases) {
    const std::string want = std::string(tpl.substr(0, at)) + c.RawCtx +
                             std::string(tpl.substr(at + 2));
    EXPECT_EQ(buildUserPrompt(c.RawCtx), want) << c.RawCtx;
  }
}

}  // namespace
}  // namespace skill
