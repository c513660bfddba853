// SKILL.md: the whole template, front-matter quoting read back through a
// real YAML parser, and the command and tool-name line rewrites.
#include "generate/skill_md.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "contract_of.h"

namespace skill {
namespace {

// clang-format off
// The document from line 1 to the "- args:" line, for a given front matter,
// domain, tool name and tool description.
std::string head(const std::string& name, const std::string& description,
                 const std::string& domain, const std::string& tool,
                 const std::string& toolDesc) {
  // Every piece goes in verbatim, so callers pass the front-matter name and description already in
  // their quoted form, as the empty-contract test does with "\"\"".
  return "---\n"
         "name: " + name + "\n"
         "description: " + description + "\n"
         "version: 0.1.0\n"
         "author: tamrok-skill-converter\n"
         "tags:\n"
         "  - tamrok\n"
         "  - browser_script\n"
         "  - converter\n"
         "---\n"
         "\n"
         "# Use Cases\n"
         "- 输入 JS 脚本并生成可被 tamrok 加载的技能包\n"
         "- 适配 browser_script 执行模型，优先返回结构化结果\n"
         "- 与运行时兼容，遵循 expected_domain 与 CSS 选择器约束\n"
         "\n"
         "# Workflow\n"
         "1. 解析脚本参数与返回结构\n"
         "2. 生成 SKILL.toml 与 SKILL.md\n"
         "3. 保持 JS 逻辑原样，落盘到 scripts/<tool>.js\n"
         "4. 输出 references 与 assets 文档\n"
         "\n"
         "# Runtime Contract\n"
         "- expected_domain: `" + domain + "`\n"
         "- tool name: `" + tool + "`\n"
         "- tool description: " + toolDesc + "\n"
         "- args:\n";
}

// From "- kind:" to the "# Partial/Fallback Rule" heading.
std::string middle(const std::string& tool, const std::string& fields) {
  // The fields argument is the whole rendered list with its brackets; for the fields id and "order
  // title" the document shows "[id order title]", with items joined by single spaces and not
  // quoted.
  return "- kind: browser_script\n"
         "- command: scripts/" + tool + ".js\n"
         "\n"
         "# Blocked-Page Rule\n"
         "- 遇到登录、验证码、权限不足时必须 throw Error，不得返回空数组或空对象。\n"
         "- 明确报错文案，例如：登录/验证码拦截/权限不足。\n"
         "\n"
         "# Output Contract\n"
         "- structured-first：返回对象或对象数组，避免 getText 二次采集。\n"
         "- artifact_fields: " + fields + "\n"
         "- quorvane_browser 优先；使用 CSS 选择器，禁止 XPath 与 jQuery :contains\n"
         "\n"
         "# Partial/Fallback Rule\n";
}

// Starts with the blank line that follows the failure-rule items, which callers place between
// middle and tail.
std::string tail(const std::string& mode) {
  return "\n"
         "# References\n"
         "- `references/implementation-notes.md`\n"
         "- `assets/notes.md`\n"
         "\n"
         "## 模式\n"
         "- preferred_mode: " + mode + "\n"
         "\n";
}
// clang-format on

TEST(BuildSkillMDTest, TypicalDocument) {
  // The five strings feed, in order, name, description, tool name, tool description and expected
  // domain; the domain keeps its surrounding spaces and the tool description's line break is
  // copied into its list item unchanged.
  const std::string got = buildSkillMD(testing::contractOf(
      {"orders", "基于现有脚本生成结构化结果", "extract_orders",
       "Extracts rows from the table\nsecond line", " shop.example.com "},
      "compact", ArgMap({{"page", "页码"}, {"keyword", "关键词: 任意"}}),
      {"id", "order title"}, {"登录失效时抛出错误", "command: x"}));
  // Args are listed in the map's insertion order (page before keyword) with descriptions written
  // raw, so "关键词: 任意" keeps its colon; each failure note becomes one "- " item as written.
  const std::string want =
      head("orders", "基于现有脚本生成结构化结果", " shop.example.com ",
           "extract_orders", "Extracts rows from the table\nsecond line") +
      "  - page: 页码\n"
      "  - keyword: 关键词: 任意\n" +
      middle("extract_orders", "[id order title]") +
      "- 登录失效时抛出错误\n"
      "- command: x\n" +
      tail("compact");
  EXPECT_EQ(got, want);
}

TEST(BuildSkillMDTest, EmptyArgsFieldsAndFailures) {
  // A domain of only blanks (" \t") counts as unset, unlike the padded domain above, which is kept
  // as it is.
  const std::string got =
      buildSkillMD(testing::contractOf({"", "", "", "", " \t"}));
  // Empty name and description come out as "\"\"", the unset domain as 未设置, an empty arg map as
  // the single item "无", no fields as "[]", and no failure notes leave nothing between the rule
  // heading and the tail.
  const std::string want = head("\"\"", "\"\"", "未设置", "", "") + "  - 无\n" +
                           middle("", "[]") + tail("");
  EXPECT_EQ(got, want);
}

// toYamlScalar leaves a value plain unless YAML would read it as structure, a non-string or a line
// break; then it double-quotes it with backslash escapes, and invalid bytes become U+FFFD as in
// the last case.
TEST(ToYAMLScalarTest, QuotesOnlyWhatYAMLWouldMisread) {
  struct Case {
    std::string in;
    // For "a\\b \"c\"" the output stays plain because quotes and backslashes inside a plain scalar
    // are literal; U+0085 and U+2028 force quoting because YAML treats them as line breaks.
    std::string want;
  } cases[] = {
      // Prose and slugs stay as they are.
      {"基于现有脚本生成结构化结果", "基于现有脚本生成结构化结果"},
      {"orders browser_script tool", "orders browser_script tool"},
      {"Extracts rows from the table", "Extracts rows from the table"},
      {"orders-list", "orders-list"},
      {"C# scraper, v2 (beta)", "C# scraper, v2 (beta)"},
      {"a:b and x-y", "a:b and x-y"},
      {"2 tables per page", "2 tables per page"},
      {"yesterday's orders", "yesterday's orders"},
      // Structure characters.
      {"", "\"\""},
      {"- item", "\"- item\""},
      {"-x", "\"-x\""},
      {"key: value", "\"key: value\""},
      {"a #comment", "\"a #comment\""},
      {"ends with:", "\"ends with:\""},
      {"[x]", "\"[x]\""},
      {"{a}", "\"{a}\""},
      {"@x", "\"@x\""},
      {"'quoted'", "\"'quoted'\""},
      {"\"quoted\"", "\"\\\"quoted\\\"\""},
      {" padded", "\" padded\""},
      {"padded ", "\"padded \""},
      // Values YAML reads as something other than a string.
      {"yes", "\"yes\""},
      {"NULL", "\"NULL\""},
      {"~", "\"~\""},
      {"N", "\"N\""},
      {"123", "\"123\""},
      {"+5", "\"+5\""},
      {"0x1F", "\"0x1F\""},
      {"1_000", "\"1_000\""},
      {"1.5", "\"1.5\""},
      {".5", "\".5\""},
      {".NaN", "\".NaN\""},
      {"1:30", "\"1:30\""},
      {"2001-12-14", "\"2001-12-14\""},
      {"2001-12-14 21:59:43.10 -5", "\"2001-12-14 21:59:43.10 -5\""},
      // Escapes inside the quotes.
      {"a\\b \"c\"", "a\\b \"c\""},  // unquoted: nothing misreads it
      {"line\nbreak", "\"line\\nbreak\""},
      {"x\\\ny", "\"x\\\\\\ny\""},
      {"tab\there\r", "\"tab\\there\\r\""},
      {std::string("\x01\x1f\x7f\b\f", 5), "\"\\u0001\\u001F\\u007F\\b\\f\""},
      {"next\xC2\x85line", "\"next\\u0085line\""},
      {"- 中\u2028文", "\"- 中\\u2028文\""},
      {"bad\xFF"
       "byte",
       "\"bad\xEF\xBF\xBD"
       "byte\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toYamlScalar(c.in), c.want) << c.in;
  }
}

// The front matter of a SKILL.md text: between the first "---\n" and the
// next "\n---\n".
std::string frontMatter(const std::string& md) {
  // Only front matter at the very start of the text counts; any other position of the opener
  // yields the empty string, which the caller asserts against.
  const size_t start = md.find("---\n");
  // The search for the closer begins after the four-byte opener so the opener's own dashes cannot
  // end the block.
  const size_t end = md.find("\n---\n", start + 4);
  if (start != 0 || end == std::string::npos) {
    return "";
  }
  // Four skips the opening "---\n"; the closer's leading line feed is left out of the result.
  return md.substr(4, end - 4);
}

TEST(BuildSkillMDTest, FrontMatterReadsBack) {
  // Each text is used as both name and description; the list mixes YAML indicators, reserved
  // scalars, document markers, line separators and a BOM, all of which must read back as the
  // original string.
  const std::string cases[] = {
      "say \"hi\" \\ \\\" end",
      "a\nb\r\nc\td",
      std::string("\x01\x1f\x7f\b\f x", 7),
      "- item: #tag",
      "x: y",
      "a #b",
      "[x]",
      "{a}",
      "@x",
      "yes",
      "null",
      "123",
      "1.5",
      "~",
      "订单列表 😀",
      "",
      "a = b",
      "a.b",
      "---",
      "...",
      "& * ! | > % `",
      "emoji 😀 and 中文",
      "trailing \t",
      "\xE2\x80\xA8sep\xE2\x80\xA9",
      "\xEF\xBB\xBF"
      "bom",
      "mid [x] {a}, b",
      "with 'single' quotes",
      "x:",
      "? key",
      ": lead",
  };
  for (const std::string& text : cases) {
    // Only the front matter is parsed, so the fixed tool name t, description d and empty domain
    // just make a complete document.
    const std::string md = buildSkillMD(
        testing::contractOf({text, text, "t", "d", ""}, "compact"));
    const std::string yaml = frontMatter(md);
    ASSERT_NE(yaml, "") << text;
    YAML::Node node;
    // A parse error is recorded with the offending YAML and the loop continues, so one bad case
    // does not hide the rest.
    try {
      node = YAML::Load(yaml);
    } catch (const YAML::Exception& e) {
      ADD_FAILURE() << text << ": " << e.what() << "\n" << yaml;
      continue;
    }
    EXPECT_EQ(node["name"].as<std::string>(), text) << yaml;
    EXPECT_EQ(node["description"].as<std::string>(), text) << yaml;
    EXPECT_EQ(node["version"].as<std::string>(), "0.1.0");
    // Three tags confirm the injected text neither added nor swallowed list items after it.
    EXPECT_EQ(node["tags"].size(), 3u) << yaml;
  }
}

// rewriteMarkdownCommand replaces the remainder of each line beginning exactly with "- command: "
// by the path; a missing space after the colon or any indentation leaves the line alone.
TEST(RewriteMarkdownCommandTest, Cases) {
  const std::string path = "scripts/x.js";
  struct Case {
    const char* what;
    std::string in;
    std::string want;
  } cases[] = {
      {"every qualifying line", "- command: a\ntext\n- command: b c\n",
       "- command: scripts/x.js\ntext\n- command: scripts/x.js\n"},
      {"CR of a replaced line disappears", "- command: a\r\nnext\r\n",
       "- command: scripts/x.js\nnext\r\n"},
      {"last line without feed",
       "x\n- command: ", "x\n- command: scripts/x.js"},
      {"no space after the colon", "- command:\n- command:x\n",
       "- command:\n- command:x\n"},
      {"indented", "  - command: a\n", "  - command: a\n"},
      {"no line, bytes kept", "# T\n- kind: x\n\n", "# T\n- kind: x\n\n"},
      {"invalid bytes are characters", "- command: \xFF\xFE\n\xFF",
       "- command: scripts/x.js\n\xFF"},
      {"a line already right stays, the next changes",
       "- command: scripts/x.js\n- command: y",
       "- command: scripts/x.js\n- command: scripts/x.js"},
  };
  for (const auto& c : cases) {
    // A replaced line loses its CR, lines not matched keep theirs, and a final line without a feed
    // is still rewritten.
    EXPECT_EQ(rewriteMarkdownCommand(c.in, path), c.want) << c.what;
  }
  // The path goes in literally, backslashes and RE2 group marks included.
  EXPECT_EQ(rewriteMarkdownCommand("- command: a\n", "a\\1\\\\b$0"),
            "- command: a\\1\\\\b$0\n");
}

// rewriteMarkdownToolName rewrites only unindented lines "- tool name: `...`" whose last character
// is a backtick; a CR, trailing text or a missing backtick stops the match, and "`a` and `b`" is
// replaced whole, from first backtick to last.
TEST(RewriteMarkdownToolNameTest, Cases) {
  struct Case {
    const char* what;
    std::string in;
    std::string want;
  } cases[] = {
      {"replaced", "- tool name: `old`\n", "- tool name: `new_tool`\n"},
      {"empty backticks", "- tool name: ``\nx", "- tool name: `new_tool`\nx"},
      {"backticks inside", "- tool name: `a` and `b`",
       "- tool name: `new_tool`"},
      {"without backticks", "- tool name: old\n", "- tool name: old\n"},
      {"ends with CR", "- tool name: `old`\r\n", "- tool name: `old`\r\n"},
      {"text after the backtick", "- tool name: `old` x\n",
       "- tool name: `old` x\n"},
      {"indented", " - tool name: `old`\n", " - tool name: `old`\n"},
      {"two lines", "- tool name: `a`\n\n- tool name: `\xFF`\n",
       "- tool name: `new_tool`\n\n- tool name: `new_tool`\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rewriteMarkdownToolName(c.in, "new_tool"), c.want) << c.what;
  }
}

TEST(RewriteMarkdownTest, BuiltDocumentUnchanged) {
  // The built document already carries scripts/extract_orders.js and the tool name extract_orders,
  // so rewriting with those same values must return it byte for byte.
  const std::string md = buildSkillMD(
      testing::contractOf({"orders", "d", "extract_orders", "t", "x"}, "full",
                          ArgMap({{"a", "b"}}), {"f"}, {"m"}));
  EXPECT_EQ(rewriteMarkdownCommand(md, "scripts/extract_orders.js"), md);
  EXPECT_EQ(rewriteMarkdownToolName(md, "extract_orders"), md);
}

// Four mebibytes of one character on a line check that both rewrites scan long lines without
// losing or adding bytes.
TEST(RewriteMarkdownTest, LongSingleLine) {
  // One long line with no match, and one with a match at its very end.
  const std::string filler(4 * 1024 * 1024, 'x');
  EXPECT_EQ(rewriteMarkdownCommand(filler, "p").size(), filler.size());
  // The matching line holds the whole filler between its backticks, so the replacement must cover
  // the entire span up to the final backtick.
  const std::string md = filler + "\n- tool name: `" + filler + "`";
  EXPECT_EQ(rewriteMarkdownToolName(md, "t"), filler + "\n- tool name: `t`");
}

}  // namespace
}  // namespace skill
