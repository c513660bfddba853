// SKILL.toml: the line template, value and key quoting, the command rewrite,
// and hostile values read back through a real TOML parser.
#include "generate/skill_toml.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "contract_of.h"

namespace skill {
namespace {

// The [skill] table carries fixed version, author and tags; the single [[tools]] entry ends with
// command, whose path is scripts/ plus the tool name plus .js.
const char kBase[] =
    "[skill]\n"
    "name = \"orders\"\n"
    "description = \"Extracts rows\"\n"
    "version = \"0.1.0\"\n"
    "author = \"tamrok-skill-converter\"\n"
    "tags = [\"tamrok\", \"browser_script\", \"converter\"]\n"
    "\n"
    "[[tools]]\n"
    "name = \"extract_orders\"\n"
    "description = \"读取订单表\"\n"
    "kind = \"browser_script\"\n"
    "command = \"scripts/extract_orders.js\"\n";

// Appended only when the mode is exactly "full"; each prompt sits on its own line with the
// separating comma on a line between, which a TOML multi-line array accepts.
const char kPrompts[] =
    "\n"
    "prompts = [\n"
    "\"只输出可被 Tamrok 安全执行的结构化结果\"\n"
    ",\n"
    "\"禁止网络请求与系统命令，仅保留 browser_script 提取逻辑\"\n"
    "]\n";

TEST(BuildSkillTomlTest, WholeDocuments) {
  const std::string base = kBase;
  struct Case {
    const char* what;
    std::string mode;
    ArgMap args;
    std::string want;
  } cases[] = {
      // Twelve lines, ending with the command line and one line feed.
      {"compact, no args", "compact", {}, base},
      {"one arg", "compact", ArgMap({{"limit", "最多行数"}}),
       base + "\n[tools.args]\nlimit = \"最多行数\"\n"},
      // Argument lines follow the map's insertion order.
      {"two args", "compact",
       ArgMap({{"page", "页码"}, {"keyword", "say \"hi\""}}),
       base +
           "\n[tools.args]\npage = \"页码\"\nkeyword = \"say \\\"hi\\\"\"\n"},
      {"full, no args", "full", {}, base + kPrompts},
      // The prompts stay with the tool, ahead of its argument table.
      {"full with args", "full", ArgMap({{"page", "页码"}}),
       base + kPrompts + "\n[tools.args]\npage = \"页码\"\n"},
      {"mode is case-sensitive", "Full", {}, base},
      {"mode is not trimmed", " full", {}, base},
      {"empty mode", "", {}, base},
  };
  for (const auto& c : cases) {
    // Every case uses the same contract with an empty domain; only the mode and args change, so
    // any difference from kBase comes from those two.
    EXPECT_EQ(
        buildSkillToml(testing::contractOf(
            {"orders", "Extracts rows", "extract_orders", "读取订单表", ""},
            c.mode, c.args)),
        c.want)
        << c.what;
  }
}

TEST(ToTOMLStringTest, Escapes) {
  struct Case {
    std::string in;
    // In "a\xFFb\xE4\xB8" the stray 0xFF and each byte of the cut-off three-byte sequence turn
    // into their own U+FFFD, giving three in all.
    std::string want;
  } cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      // Doubling comes first: a backslash before a quote becomes three.
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"l1\nl2\r\n", "\"l1\\nl2\\r\\n\""},
      {"\t\b\f", "\"\\t\\b\\f\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001F\\u007F\""},
      {"中文 😀 é", "\"中文 😀 é\""},  // non-ASCII copied as it is
      // Stray bytes cannot stand in a TOML file; each becomes U+FFFD.
      {"a\xFF"
       "b\xE4\xB8",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC2\x85", "\"\xC2\x85\""},  // U+0085 is not a TOML control character
      // Escapes between characters kept as they are; a real U+FFFD stays.
      {"中\"文\n\xEF\xBF\xBD", "\"中\\\"文\\n\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toTOMLString(c.in), c.want) << c.in;
  }
}

// Items are quoted with the same escapes as single values and joined by ", "; an empty list gives
// "[]".
TEST(ToTOMLArrayTest, Cases) {
  EXPECT_EQ(toTOMLArray({}), "[]");
  EXPECT_EQ(toTOMLArray({"a\"b"}), "[\"a\\\"b\"]");
  EXPECT_EQ(toTOMLArray(defaultVersionTags()),
            "[\"tamrok\", \"browser_script\", \"converter\"]");
}

// Keys of ASCII letters, digits, '-' and '_' stay bare; the other keys here, including the empty
// and the Chinese one, are quoted with the value escapes.
TEST(ToTOMLKeyTest, Cases) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"page_no", "page_no"},
      {"Max-Rows2", "Max-Rows2"},
      {"123", "123"},  // digits alone are a valid bare key
      {"", "\"\""},    // an empty key must be quoted
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"a.b", "\"a.b\""},  // a bare dot would make a dotted key
      {"say\"x\"", "\"say\\\"x\\\"\""},
      {"页码", "\"页码\""},
  };
  for (const auto& c : cases) {
    // The key starts empty so the check sees exactly what appendTomlKey appended.
    std::string key;
    appendTomlKey(key, c.in);
    EXPECT_EQ(key, c.want) << c.in;
  }
}

// rewriteTomlCommand replaces only the first line whose trimmed text starts with "command = ",
// spaces on both sides of the equals sign, by the canonical line; indentation, quoting style and a
// trailing CR are dropped.
TEST(RewriteTomlCommandTest, Cases) {
  const std::string path = "scripts/extract_orders.js";
  const std::string fixed = "command = \"scripts/extract_orders.js\"";
  struct Case {
    const char* what;
    std::string in;
    std::string want;
  } cases[] = {
      {"indented, single-quoted", "a = 1\n  command = 'x.js'\nb = 2\n",
       "a = 1\n" + fixed + "\nb = 2\n"},
      {"bare value, trailing CR trimmed away", "command = x\r\n", fixed + "\n"},
      {"only the first qualifying line", "command = \"a\"\ncommand = \"b\"\n",
       fixed + "\ncommand = \"b\"\n"},
      {"last line without feed", "x = 1\ncommand = \"a\"", "x = 1\n" + fixed},
      {"no spaces around =", "command=\"a\"\n", "command=\"a\"\n"},
      {"one space missing", "command =\"a\"\n", "command =\"a\"\n"},
      {"no command line", "[skill]\nname = \"x\"\n\n",
       "[skill]\nname = \"x\"\n\n"},
      {"empty text", "", ""},
      {"full-width space before the line is trimmed",
       "\xE3\x80\x80"
       "command = 1\n",
       fixed + "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rewriteTomlCommand(c.in, path), c.want) << c.what;
  }
  // A built document already carries the command path it would be given.
  const std::string built = buildSkillToml(
      testing::contractOf({"s", "d", "extract_orders", "t", ""}, "full",
                          ArgMap({{"command", "shadowing name"}})));
  // The arg named command becomes a second command line under [tools.args]; the first qualifying
  // line already holds the path, so the document comes back unchanged.
  EXPECT_EQ(rewriteTomlCommand(built, path), built);
}

// Parses `text`, leaving a readable reason in `error` when it fails.
toml::table parseToml(const std::string& text, std::string* error) {
  // Returns an empty table on failure, so callers must check error rather than the table.
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    *error = std::string(e.description());
    return {};
  }
}

// The same hostile text feeds skill name, description, tool name and tool description, and one arg
// gets a hostile key and value; the document must parse and every value must read back unchanged.
TEST(BuildSkillTomlTest, HostileValuesReadBack) {
  struct Case {
    const char* what;
    std::string text;  // skill name, descriptions, tool name
    std::string argName;
    std::string argDesc;
  } cases[] = {
      {"quotes and backslashes", "say \"hi\" \\ \\\" end", "q\"k", "\\\""},
      {"line breaks and tabs", "a\nb\r\nc\td", "line\nbreak", "x\ry"},
      {"control characters", "\x01\x1f\x7f\b\f", "\x01", "\x1f\x7f"},
      {"YAML-ish text", "- item: #tag [x] {a} @x", "[x]", "{a}"},
      {"reserved-looking words", "yes", "null", "123"},
      {"numbers and tilde", "1.5", "~", "1.5"},
      {"Chinese and emoji", "订单列表 😀", "页码", "第几页 😀"},
      {"empty name", "", "", ""},
      {"name with =", "a = b", "a=b", "x = y"},
      {"name with dots", "a.b.c", "a.b", "dotted"},
      {"TOML-looking text", "\"\"\"\n[skill]\nx = 1", "x = 1\n[y]", "]"},
  };
  const std::string modes[] = {"compact", "full"};
  for (const std::string& mode : modes) {
    for (const auto& c : cases) {
      ArgMap args;
      args.set(c.argName, c.argDesc);
      // A second, plain arg makes the expected table size two, so a hostile key that merged with
      // or swallowed the next line would show.
      args.set("plain", "second");
      const std::string doc = buildSkillToml(testing::contractOf(
          {c.text, c.text, c.text, c.text, ""}, mode, args));
      std::string error;
      const toml::table t = parseToml(doc, &error);
      ASSERT_EQ(error, "") << c.what << " " << mode << "\n" << doc;
      EXPECT_EQ(t["skill"]["name"].value_or(std::string("?")), c.text)
          << c.what;
      EXPECT_EQ(t["skill"]["description"].value_or(std::string("?")), c.text)
          << c.what;
      const auto tool = t["tools"][0];
      EXPECT_EQ(tool["name"].value_or(std::string("?")), c.text) << c.what;
      EXPECT_EQ(tool["description"].value_or(std::string("?")), c.text)
          << c.what;
      EXPECT_EQ(tool["kind"].value_or(std::string("?")), "browser_script");
      EXPECT_EQ(tool["command"].value_or(std::string("?")),
                "scripts/" + c.text + ".js")
          << c.what;
      // as_table gives null when args is missing or not a table, which the assertion turns into a
      // stop for this case.
      const toml::table* toolArgs = tool["args"].as_table();
      ASSERT_NE(toolArgs, nullptr) << c.what;
      EXPECT_EQ(toolArgs->size(), 2u) << c.what << "\n" << doc;
      EXPECT_EQ((*toolArgs)[c.argName].value_or(std::string("?")), c.argDesc)
          << c.what;
      EXPECT_EQ((*toolArgs)["plain"].value_or(std::string("?")), "second");
      const toml::array* prompts = tool["prompts"].as_array();
      // Prompts must appear with both strings in full mode and be absent in compact mode.
      if (mode == "full") {
        ASSERT_NE(prompts, nullptr) << c.what;
        ASSERT_EQ(prompts->size(), 2u);
        EXPECT_EQ((*prompts)[0].value_or(std::string("?")),
                  "只输出可被 Tamrok 安全执行的结构化结果");
        EXPECT_EQ((*prompts)[1].value_or(std::string("?")),
                  "禁止网络请求与系统命令，仅保留 browser_script 提取逻辑");
      } else {
        EXPECT_EQ(prompts, nullptr) << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace skill
