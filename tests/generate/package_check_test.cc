// The package check on packages held in memory: one table of faults, built
// packages that must pass, what is read, and the report's JSON.
#include "generate/package_check.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "generate/skill_contract.h"
#include "generate/skill_md.h"
#include "generate/skill_toml.h"

namespace skill {
namespace {

// Describes one path of the in-memory package. Kind is what the reader reports. For a kind other
// than Regular, Text stays unset and Error holds the reason that the findings quote.
struct MemFile {
  FileKind Kind = FileKind::Regular;
  std::optional<std::string> Text;  // nullopt: a regular file that cannot
                                    // be read, for the reason in Error
  std::string Error;
};

using MemPackage = std::map<std::string, MemFile, std::less<>>;

// Serves the package from memory the way the disk reader does, and notes
// which files were asked for with their text.
struct MemReader {
  // A reference, so the package must outlive this MemReader and the reader it hands out.
  const MemPackage& Files;
  StringList TextReads;

  // The returned function captures this, so the MemReader must stay alive while checkPackage runs.
  // Each text read is recorded in TextReads.
  PackageReader reader() {
    return [this](std::string_view path, FileRead read) {
      FileLook look;
      const auto it = Files.find(path);
      // An absent path returns a default FileLook; the "no SKILL.toml" case shows the check
      // reports it as missing.
      if (it == Files.end()) {
        return look;
      }
      look.Kind = it->second.Kind;
      look.Error = it->second.Error;
      if (look.Kind != FileKind::Regular) {
        return look;
      }
      // An unreadable regular file is given size 1 so it does not look empty. A real empty text
      // gives size 0, which the "empty script" case expects to be reported.
      look.Size = it->second.Text ? it->second.Text->size() : 1;
      // Only text reads hand over the contents and are recorded. A size-only look, as used for the
      // script and the notes, leaves Text unset.
      if (read == FileRead::Text) {
        TextReads.emplace_back(path);
        look.Text = it->second.Text;
      }
      return look;
    };
  }
};

// [tools.args] comes last, so any key appended to the end of this text lands inside it. The
// "prompts written after [tools.args]" case relies on this.
const char kToml[] =
    "[skill]\n"
    "name = \"demo\"\n"
    "description = \"示例技能\"\n"
    "version = \"0.1.0\"\n"
    "\n"
    "[[tools]]\n"
    "name = \"extract_demo\"\n"
    "description = \"示例工具\"\n"
    "kind = \"browser_script\"\n"
    "command = \"scripts/extract_demo.js\"\n"
    "\n"
    "[tools.args]\n"
    "limit = \"条数\"\n";

// The front matter sits between --- lines. After it come the contract lines the check compares
// with SKILL.toml: the tool name in backticks, then kind and command.
const char kMd[] =
    "---\n"
    "name: demo\n"
    "description: 示例技能\n"
    "---\n"
    "\n"
    "# Runtime Contract\n"
    "- tool name: `extract_demo`\n"
    "- kind: browser_script\n"
    "- command: scripts/extract_demo.js\n";

// The same package as tests/testdata/check/good.
MemPackage goodPackage() {
  // All five files are regular. The script is not empty, so it passes the empty-script check.
  return {
      {"SKILL.toml", {FileKind::Regular, kToml, ""}},
      {"SKILL.md", {FileKind::Regular, kMd, ""}},
      {"scripts/extract_demo.js", {FileKind::Regular, "return [];\n", ""}},
      {"references/implementation-notes.md",
       {FileKind::Regular, "## Implementation Notes\n", ""}},
      {"assets/notes.md", {FileKind::Regular, "## Asset Notes\n", ""}},
  };
}

// The good package's findings in the order the check emits them. Faults compares only the lines
// that are not PASS, so this list is what fixes the order of the PASS lines.
const StringList kGoodFindings = {
    "PASS: SKILL.toml 可解析为 TOML",
    "PASS: [skill] 的 name、description、version 均为字符串",
    "PASS: SKILL.toml 只有一个 [[tools]] 条目",
    "PASS: kind 为 browser_script",
    "PASS: command 指向技能包内的脚本 scripts/extract_demo.js",
    "PASS: [tools.args] 的参数说明均为字符串",
    "PASS: SKILL.md 的 front matter 可解析为 YAML",
    "PASS: SKILL.md 的 name 与 SKILL.toml 一致",
    "PASS: SKILL.md 的 description 与 SKILL.toml 一致",
    "PASS: SKILL.md 中的工具名与 SKILL.toml 一致",
    "PASS: SKILL.md 中的 command 与 SKILL.toml 一致",
    "PASS: command 即 scripts/extract_demo.js，技能包不需要五个文件之外的文件",
    "PASS: references/implementation-notes.md 存在",
    "PASS: assets/notes.md 存在",
};

void replaceIn(MemPackage& p, const std::string& path, const std::string& from,
               const std::string& to) {
  // at throws if the path is absent, and the dereference assumes the file has text. ASSERT_NE
  // returns only from this helper, so the calling test carries on after a search text is not
  // found.
  std::string& text = *p.at(path).Text;
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << path << ": " << from;
  text.replace(at, from.size(), to);
}

StringList notPassed(const StringList& findings) {
  StringList out;
  for (const std::string& line : findings) {
    // rfind starting at position 0 only matches "PASS: " at the very start of the line, which
    // makes it a prefix test.
    if (line.rfind("PASS: ", 0) != 0) {
      out.push_back(line);
    }
  }
  return out;
}

TEST(PackageCheckTest, GoodPackagePassesEveryCheck) {
  const MemPackage files = goodPackage();
  MemReader mem{files, {}};
  // None of these findings starts with "ERROR: ", so ok is true.
  const PackageCheck check = checkPackage(mem.reader());
  EXPECT_EQ(check.Findings, kGoodFindings);
  EXPECT_TRUE(check.ok());
  // The script and the notes are only looked at, never read.
  EXPECT_EQ(mem.TextReads, StringList({"SKILL.toml", "SKILL.md"}));
}

TEST(PackageCheckTest, Faults) {
  using Edit = std::function<void(MemPackage&)>;
  // The edit rewrites the whole command line with the TOML value taken word for word, so callers
  // must add the quotes themselves for string values.
  const auto setCommand = [](const std::string& tomlValue) {
    return [tomlValue](MemPackage& p) {
      replaceIn(p, "SKILL.toml", "command = \"scripts/extract_demo.js\"",
                "command = " + tomlValue);
    };
  };
  // These are assigned over a path to make it a folder, or a file linked from outside the package.
  // The edits below capture them by reference.
  const MemFile directory{FileKind::Other, std::nullopt, "is a directory"};
  const MemFile outside{FileKind::Outside, std::nullopt,
                        "leads outside the folder"};
  struct Case {
    const char* what;
    Edit edit;
    StringList want;  // every finding that is not a PASS, in order
  } cases[] = {
      // SKILL.toml itself.
      {"no SKILL.toml",
       [](MemPackage& p) { p.erase("SKILL.toml"); },
       {"ERROR: 缺少 SKILL.toml"}},
      {"SKILL.toml is a folder",
       [&](MemPackage& p) { p["SKILL.toml"] = directory; },
       {"ERROR: 读取 SKILL.toml 失败: is a directory"}},
      {"SKILL.toml over the cap",
       [](MemPackage& p) {
         // No size is measured here. The reader reports the file as unreadable, and the check
         // quotes its Error after the read-failure prefix.
         p["SKILL.toml"] = {FileKind::Regular, std::nullopt, "exceeds 64 MiB"};
       },
       {"ERROR: 读取 SKILL.toml 失败: exceeds 64 MiB"}},
      {"not TOML",
       [](MemPackage& p) {
         replaceIn(p, "SKILL.toml", "name = \"demo\"", "name = demo");
       },
       {"ERROR: SKILL.toml 不是合法的 TOML（第 2 行）: Error while parsing "
        "value: could not determine value type"}},
      // [skill].
      {"no [skill] table",
       [](MemPackage& p) { replaceIn(p, "SKILL.toml", "[skill]", "[meta]"); },
       {"ERROR: SKILL.toml 缺少 [skill] 表"}},
      {"name not a string",
       [](MemPackage& p) {
         replaceIn(p, "SKILL.toml", "name = \"demo\"", "name = 1");
       },
       {"ERROR: [skill] 的 name 不是字符串"}},
      {"description and version missing",
       [](MemPackage& p) {
         // Removing both keys gives one error for each missing key, description first and then
         // version.
         replaceIn(p, "SKILL.toml",
                   "description = \"示例技能\"\nversion = \"0.1.0\"\n", "");
       },
       {"ERROR: [skill] 缺少 description", "ERROR: [skill] 缺少 version"}},
      // [[tools]]: how many, name and kind.
      {"no tools",
       [](MemPackage& p) {
         std::string& toml = *p["SKILL.toml"].Text;
         // Erasing everything from [[tools]] to the end leaves no tools key at all. The next case
         // keeps the key but as an empty array, and both give the same finding.
         toml.erase(toml.find("[[tools]]"));
       },
       {"ERROR: SKILL.toml 没有 [[tools]] 条目"}},
      {"an empty tools array",
       [](MemPackage& p) {
         std::string& toml = *p["SKILL.toml"].Text;
         toml.replace(toml.find("[[tools]]"), std::string::npos,
                      "tools = []\n");
       },
       {"ERROR: SKILL.toml 没有 [[tools]] 条目"}},
      {"[tools] as a plain table",
       [](MemPackage& p) {
         replaceIn(p, "SKILL.toml", "[[tools]]", "[tools]");
       },
       {"ERROR: SKILL.toml 的 tools 不是 [[tools]] 表数组"}},
      {"two tools",
       [](MemPackage& p) {
         // A second [[tools]] is inserted before [tools.args]. The only finding that is not PASS
         // is then the count of two entries.
         replaceIn(p, "SKILL.toml", "\n[tools.args]",
                   "\n[[tools]]\nname = \"b\"\n\n[tools.args]");
       },
       {"ERROR: SKILL.toml 有 2 个 [[tools]] 条目，只能有一个"}},
      {"tool without a name: nothing to compare it with",
       [](MemPackage& p) {
         // Without a tool name, the only finding is the missing-name error. The comparison with
         // the tool name in SKILL.md gives no mismatch warning.
         replaceIn(p, "SKILL.toml", "name = \"extract_demo\"\n", "");
       },
       {"ERROR: [[tools]] 缺少 name"}},
      {"no kind",
       [](MemPackage& p) {
         replaceIn(p, "SKILL.toml", "kind = \"browser_script\"\n", "");
       },
       {"ERROR: [[tools]] 缺少 kind"}},
      {"another kind",
       [](MemPackage& p) {
         // A string kind other than browser_script is quoted in the finding. The next case has a
         // kind that is not a string and gets the same message without a value.
         replaceIn(p, "SKILL.toml", "\"browser_script\"", "\"shell\"");
       },
       {"ERROR: [[tools]] 的 kind 不是 browser_script：shell"}},
      {"kind not a string",
       [](MemPackage& p) {
         replaceIn(p, "SKILL.toml", "\"browser_script\"",
                   "[\"browser_script\"]");
       },
       {"ERROR: [[tools]] 的 kind 不是 browser_script"}},
      // The command: its form, then the file it names.
      {"no command",
       [](MemPackage& p) {
         // A missing command, and each command that fails a form check below, gives a single
         // error. A well-formed command naming a missing file also gives the SKILL.md mismatch and
         // the five-file warning.
         replaceIn(p, "SKILL.toml", "command = \"scripts/extract_demo.js\"\n",
                   "");
       },
       {"ERROR: [[tools]] 缺少 command"}},
      {"command not a string",
       setCommand("1"),
       {"ERROR: [[tools]] 的 command 不是字符串"}},
      {"empty command",
       setCommand("\"\""),
       {"ERROR: [[tools]] 的 command 为空"}},
      {"absolute command",
       setCommand("\"/etc/passwd\""),
       {"ERROR: command 必须是技能包内的相对路径：/etc/passwd"}},
      {"drive letter",
       setCommand("\"C:/x.js\""),
       {"ERROR: command 必须是技能包内的相对路径：C:/x.js"}},
      {"backslash",
       setCommand(R"("scripts\\extract_demo.js")"),
       {"ERROR: command 不能包含反斜杠或控制字符：scripts\\extract_demo.js"}},
      {"control character",
       setCommand(R"("scripts/a\nb.js")"),
       {"ERROR: command 不能包含反斜杠或控制字符：scripts/a\nb.js"}},
      {"escaping with ..",
       setCommand("\"scripts/../../x.js\""),
       {"ERROR: command 不能用 .. 跳出技能包：scripts/../../x.js"}},
      {"no such file",
       setCommand("\"scripts/none.js\""),
       {"ERROR: command 指向的文件不存在：scripts/none.js",
        "WARN: SKILL.md 中的 command 为 scripts/extract_demo.js，与 SKILL.toml "
        "的 scripts/none.js 不一致",
        "WARN: command 指向 scripts/none.js，不是 scripts/extract_demo.js，"
        "技能包需要五个文件之外的文件"}},
      {"script is a folder",
       [&](MemPackage& p) { p["scripts/extract_demo.js"] = directory; },
       {"ERROR: command 指向的不是普通文件：scripts/extract_demo.js（is a "
        "directory）"}},
      {"script links out of the package",
       [&](MemPackage& p) { p["scripts/extract_demo.js"] = outside; },
       {"ERROR: command 经符号链接指向技能包之外：scripts/extract_demo.js"}},
      {"empty script",
       [](MemPackage& p) { p["scripts/extract_demo.js"].Text = ""; },
       {"ERROR: command 指向的脚本是空文件：scripts/extract_demo.js"}},
      // Looked up cleaned and counted as the package's own script, but
      // SKILL.md names it otherwise.
      {"uncleaned command",
       setCommand("\"./scripts//extract_demo.js\""),
       {"WARN: SKILL.md 中的 command 为 scripts/extract_demo.js，与 SKILL.toml "
        "的 ./scripts//extract_demo.js 不一致"}},
      // Arguments and prompts.
      {"argument not a string",
       [](MemPackage& p) {
         // An argument description that is not a string is an error, and the error names the
         // argument.
         replaceIn(p, "SKILL.toml", "limit = \"条数\"", "limit = 20");
       },
       {"ERROR: [tools.args] 的 limit 不是字符串"}},
      {"args not a table",
       [](MemPackage& p) {
         // This swaps the table for a string key inside [[tools]], so args is a string rather than
         // a table.
         replaceIn(p, "SKILL.toml", "[tools.args]\nlimit = \"条数\"",
                   "args = \"limit\"");
       },
       {"ERROR: [tools.args] 不是表"}},
      {"prompts not a string array",
       [](MemPackage& p) {
         // A string prompts set before [tools.args] still belongs to the tool, so only its type is
         // faulted.
         replaceIn(p, "SKILL.toml", "\n[tools.args]",
                   "prompts = \"x\"\n\n[tools.args]");
       },
       {"ERROR: [[tools]] 的 prompts 不是字符串数组"}},
      {"prompts written after [tools.args]",
       [](MemPackage& p) {
         *p["SKILL.toml"].Text += "\nprompts = [\n\"只输出结构化结果\"\n]\n";
       },
       {"ERROR: prompts 位于 [tools.args] 下，会被当作参数读取，应写在 "
        "[tools.args] 之前"}},
      {"prompts at the top level and in [skill]",
       [](MemPackage& p) {
         // Prepending puts prompts at the top level, and inserting after version puts it in
         // [skill]. Both give only warnings, so ok stays true.
         std::string& toml = *p["SKILL.toml"].Text;
         toml = "prompts = [\"a\"]\n" + toml;
         replaceIn(p, "SKILL.toml", "version = \"0.1.0\"\n",
                   "version = \"0.1.0\"\nprompts = [\"b\"]\n");
       },
       {"WARN: 顶层的 prompts 不属于工具，运行时不会使用",
        "WARN: [skill] 中的 prompts 不属于工具，运行时不会使用"}},
      // SKILL.md and its front matter.
      {"no SKILL.md",
       [](MemPackage& p) { p.erase("SKILL.md"); },
       {"ERROR: 缺少 SKILL.md"}},
      {"SKILL.md unreadable",
       [](MemPackage& p) {
         // An unreadable SKILL.md is reported with the reader's Error text.
         p["SKILL.md"] = {FileKind::Other, std::nullopt, "permission denied"};
       },
       {"ERROR: 读取 SKILL.md 失败: permission denied"}},
      {"no front matter",
       [](MemPackage& p) { replaceIn(p, "SKILL.md", "---\nname", "name"); },
       {"ERROR: SKILL.md 开头没有由 --- 行包围的 front matter"}},
      {"front matter never closed",
       [](MemPackage& p) { replaceIn(p, "SKILL.md", "技能\n---\n", "技能\n"); },
       {"ERROR: SKILL.md 开头没有由 --- 行包围的 front matter"}},
      {"front matter not YAML",
       [](MemPackage& p) {
         // An unclosed flow sequence breaks the YAML. The finding carries the parser's line and
         // message.
         replaceIn(p, "SKILL.md", "description: 示例技能",
                   "description: [示例技能");
       },
       {"ERROR: SKILL.md 的 front matter 不是合法的 YAML（第 4 行）: end of "
        "sequence flow not found"}},
      {"front matter a list",
       [](MemPackage& p) {
         // The front matter becomes a YAML sequence, so it is not a mapping of keys to values.
         replaceIn(p, "SKILL.md", "name: demo\ndescription: 示例技能",
                   "- demo");
       },
       {"ERROR: SKILL.md 的 front matter 不是键值映射"}},
      {"name missing, description a list",
       [](MemPackage& p) {
         // A missing name and a description written as a list are each only a warning.
         replaceIn(p, "SKILL.md", "name: demo\ndescription: 示例技能",
                   "description:\n  - 示例技能");
       },
       {"WARN: SKILL.md 的 front matter 缺少 name",
        "WARN: SKILL.md 的 front matter 中 description 不是字符串"}},
      {"another name",
       [](MemPackage& p) {
         // A name in SKILL.md that differs from SKILL.toml is only a warning, and it quotes both
         // names.
         replaceIn(p, "SKILL.md", "name: demo", "name: demo-old");
       },
       {"WARN: SKILL.md 的 name 为 demo-old，与 SKILL.toml 的 demo 不一致"}},
      {"quoted name, CRLF line ends",
       [](MemPackage& p) {
         // A quoted name and CRLF line ends are both accepted; the case expects no finding other
         // than PASS.
         replaceIn(p, "SKILL.md", "name: demo", "name: \"demo\"");
         std::string crlf;
         for (char c : *p["SKILL.md"].Text) {
           // Every LF becomes CRLF, the --- lines included, so the front matter scan must accept a
           // CR before each line end.
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         }
         p["SKILL.md"].Text = crlf;
       },
       {}},
      // The contract lines of SKILL.md.
      {"no tool name line",
       [](MemPackage& p) {
         // Without the tool name line, the check warns and shows the expected form of the line.
         replaceIn(p, "SKILL.md", "- tool name: `extract_demo`\n", "");
       },
       {"WARN: SKILL.md 没有写明工具名（- tool name: `...`）"}},
      {"another tool name",
       [](MemPackage& p) {
         // A different tool name in backticks is only a warning, and it quotes both names.
         replaceIn(p, "SKILL.md", "`extract_demo`", "`extract_old`");
       },
       {"WARN: SKILL.md 中的工具名为 extract_old，与 SKILL.toml 的 "
        "extract_demo 不一致"}},
      {"no command line",
       [](MemPackage& p) {
         // Without the command line, the check warns and shows the expected form of the line.
         replaceIn(p, "SKILL.md", "- command: scripts/extract_demo.js\n", "");
       },
       {"WARN: SKILL.md 没有写明 command（- command: ...）"}},
      // The five files.
      {"command names another file of the package",
       [](MemPackage& p) {
         // Both files name helper.js and that file exists. The only warning left is that the
         // package needs a file beyond the five.
         replaceIn(p, "SKILL.toml", "scripts/extract_demo.js",
                   "scripts/helper.js");
         replaceIn(p, "SKILL.md", "scripts/extract_demo.js",
                   "scripts/helper.js");
         p["scripts/helper.js"] = {FileKind::Regular, "return [];\n", ""};
       },
       {"WARN: command 指向 scripts/helper.js，不是 scripts/extract_demo.js，"
        "技能包需要五个文件之外的文件"}},
      {"notes missing, a folder, outside",
       [&](MemPackage& p) {
         // A missing implementation note and a note linked from outside the package are warnings,
         // not errors.
         p.erase("references/implementation-notes.md");
         p["assets/notes.md"] = outside;
       },
       {"WARN: 缺少 references/implementation-notes.md",
        "WARN: assets/notes.md 经符号链接指向技能包之外"}},
      {"notes a folder",
       [&](MemPackage& p) { p["assets/notes.md"] = directory; },
       {"WARN: assets/notes.md 不是普通文件（is a directory）"}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the good package, so edits never carry over from one
    // case to the next.
    MemPackage files = goodPackage();
    c.edit(files);
    MemReader mem{files, {}};
    const PackageCheck check = checkPackage(mem.reader());
    EXPECT_EQ(notPassed(check.Findings), c.want) << c.what;
    // ok is expected to be false exactly when some wanted finding starts with "ERROR: ".
    const bool wantOk = std::none_of(
        c.want.begin(), c.want.end(),
        [](const std::string& l) { return l.rfind("ERROR: ", 0) == 0; });
    EXPECT_EQ(check.ok(), wantOk) << c.what;
  }
}

// What the conversion builds passes every check, whatever YAML or TOML
// would misread without the builders' quoting.
TEST(PackageCheckTest, BuiltPackagesPass) {
  struct Case {
    const char* what;
    std::string skill;
    std::string description;
    std::string tool;
    std::string mode;
    ArgMap args;
  } cases[] = {
      {"compact", "orders", "读取订单", "extract_orders", "compact",
       ArgMap({{"page", "页码"}})},
      // The prompts go with the tool, ahead of [tools.args].
      {"full", "orders", "读取订单", "extract_orders", "full",
       ArgMap({{"page", "页码"}, {"keyword", "关键词"}})},
      {"full without arguments",
       "orders",
       "读取订单",
       "extract_orders",
       "full",
       {}},
      {"values that need quoting", "yes", "a: b #c\n第二行", "extract_x",
       "full", ArgMap({{"a b", "say \"hi\""}, {"键", "值\t二"}})},

      // Characters toml++ mishandles when it meets them unquoted are read
      // back as written.
      {"accents, Greek, Cyrillic", "cafe", "Café ΰ Жук ｡ ⱮⰀ", "extract_cafe",
       "compact", ArgMap({{"é", "Ж"}})},
  };
  for (const Case& c : cases) {
    SkillContract contract;
    // The script path below is built from c.tool, so the command written by buildSkillToml must
    // name scripts/<tool>.js for the file to be found.
    contract.Names = {c.skill, c.description, c.tool, "工具", "shop.example"};
    contract.Mode = c.mode;
    contract.Arguments = c.args;
    contract.ArtifactFields = {"rows"};
    contract.FailureModes = {"blocked_page: 抛错"};
    const MemPackage files = {
        {"SKILL.toml", {FileKind::Regular, buildSkillToml(contract), ""}},
        {"SKILL.md", {FileKind::Regular, buildSkillMD(contract), ""}},
        {"scripts/" + c.tool + ".js",
         {FileKind::Regular, "return rows;\n", ""}},
        {"references/implementation-notes.md", {FileKind::Regular, "n\n", ""}},
        {"assets/notes.md", {FileKind::Regular, "n\n", ""}},
    };
    MemReader mem{files, {}};
    const PackageCheck check = checkPackage(mem.reader());
    EXPECT_EQ(notPassed(check.Findings), StringList()) << c.what;
    EXPECT_TRUE(check.ok()) << c.what;
    // The prompts PASS line must appear for full mode and be absent for compact mode.
    const bool prompts =
        std::find(check.Findings.begin(), check.Findings.end(),
                  "PASS: prompts 属于工具，均为字符串") != check.Findings.end();
    EXPECT_EQ(prompts, c.mode == "full") << c.what;
  }
}

TEST(PackageCheckTest, ReportJson) {
  const PackageCheck failed{{"PASS: a", "ERROR: <b>"}};
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(writePackageCheckJson("/p/\"q\"", failed, JsonStyle::Indented),
            "{\n"
            "  \"package_dir\": \"/p/\\\"q\\\"\",\n"
            "  \"ok\": false,\n"
            "  \"findings\": [\n"
            "    \"PASS: a\",\n"
            "    \"ERROR: \\u003cb\\u003e\"\n"
            "  ]\n"
            "}");
  // A WARN finding on its own still leaves ok true.
  const PackageCheck warned{{"WARN: c"}};
  EXPECT_TRUE(warned.ok());
  // Compact puts no white space between any tokens.
  EXPECT_EQ(writePackageCheckJson("/p", warned, JsonStyle::Compact),
            R"({"package_dir":"/p","ok":true,"findings":["WARN: c"]})");
}

}  // namespace
}  // namespace skill
