// Argument inference, field inference and the risk scan.
#include "generate/script_analysis.h"

#include <gtest/gtest.h>

#include "generate/names.h"

namespace skill {
namespace {

TEST(InferArgsTest, Cases) {
  struct Case {
    const char* comment;
    std::string script;
    StringList want;  // names in order of first appearance
  } cases[] = {
      {"direct and destructured",
       "const n = args.pageSize; const { keyword, page } = args;",
       {"pageSize", "keyword", "page"}},
      {"member of another object counts", "this.args.limit", {"limit"}},
      {"only the first member", "args.limit.max", {"limit"}},
      {"not args", "myargs.limit; Args.limit; arguments.limit", {}},
      {"optional chaining and brackets", "args?.limit; args['x']", {}},
      {"identifier may not start with a digit", "args.1x", {}},
      {"trailing comma", "const { a, } = args", {}},
      {"renaming", "const { a: b } = args", {}},
      {"defaults", "const { a = 1 } = args", {}},
      {"nothing required after args", "const { a, b } = argsList", {"a", "b"}},
      {"white space everywhere", "{\n a ,\tb\n}\n=\nargs", {"a", "b"}},
      {"comments and strings count",
       "// args.fromComment\n'args.fromString'",
       {"fromComment", "fromString"}},
      {"repeats entered once, in first order",
       "args.b; const { a, b } = args; args.a",
       {"b", "a"}},
      {"underscore and digits", "args._x9", {"_x9"}},
      {"destructuring shares its args with a member read",
       "const { a } = args.b",
       {"a", "b"}},
      {"member read inside braces is no destructuring",
       "{ args.a } = args",
       {"a"}},
      {"args as a destructured name",
       "{ args, b } = args; args.c",
       {"args", "b", "c"}},
      {"no args at all", "", {}},
  };
  for (const auto& c : cases) {
    const ArgMap got = inferArgsFromScript(c.script);
    EXPECT_EQ(keysFromMap(got), c.want) << c.comment;
    for (const auto& [name, description] : got) {
      EXPECT_EQ(description, "脚本参数 " + name) << c.comment;
    }
  }
}

TEST(InferArtifactFieldsTest, Cases) {
  struct Case {
    const char* comment;
    std::string script;
    StringList want;
  } cases[] = {
      {"empty script", "", {"rows"}},
      {"return rows once", "return rows", {"rows"}},
      {"words inside words", "return datasource", {"source", "data"}},
      {"browser contains rows", "return browser", {"rows"}},
      {"candidate order, not text order",
       "return {data, items, columns}",
       {"columns", "items", "data"}},
      {"no return or throw appends rows",
       "const payload = 1",
       {"payload", "rows"}},
      {"case-insensitive", "RETURN ITEMS", {"items"}},
      {"rethrow counts as throw", "rethrow(x)", {}},
      {"sheet_name", "return sheet_name", {"sheet_name"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inferArtifactFields(c.script), c.want) << c.comment;
  }
}

TEST(ScanRiskTest, Cases) {
  const std::string noReturn =
      "脚本未发现明显 return/throw 输出分支，运行后可能无法返回 payload";
  struct Case {
    const char* comment;
    std::string script;
    StringList want;
  } cases[] = {
      {"empty script", "", {noReturn}},
      {"clean script", "return 1", {}},
      {"earlier pattern named",
       "return fetch(u) && new XMLHttpRequest()",
       {"network_like: 检测到可疑片段 fetch("}},
      {"pattern capitals kept",
       "return new xmlhttprequest()",
       {"network_like: 检测到可疑片段 XMLHttpRequest"}},
      {"words inside words",
       "return prefetch(x)",
       {"network_like: 检测到可疑片段 fetch("}},
      {"regex exec is shell-like",
       "return /x/.exec(s)",
       {"shell_like: 检测到可疑片段 exec("}},
      {"window.open is network-like",
       "window.open(u); return 1",
       {"network_like: 检测到可疑片段 .open("}},
      {"expected_domain mention",
       "return expected_domain",
       {"expected_domain: 检测到可疑片段 expected_domain"}},
      {"categories in table order, closing note last",
       "document.evaluate(x); expected_domain; require('fs')",
       {"shell_like: 检测到可疑片段 require(",
        "xpath_like: 检测到可疑片段 document.evaluate",
        "expected_domain: 检测到可疑片段 expected_domain", noReturn}},
      {"first matching pattern of shell_like",
       "return process.env.shell",
       {"shell_like: 检测到可疑片段 process."}},
      {"jquery contains",
       "return $('a:contains(x)')",
       {"xpath_like: 检测到可疑片段 :contains("}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanRisk(c.script), c.want) << c.comment;
  }
}

TEST(ScriptAnalysisTest, LargeInputStaysLinear) {
  // A few megabytes of one long line with many near-matches must finish
  // promptly; quadratic scanning would not.
  std::string script;
  for (int i = 0; i < 200000; ++i) {
    script += "{ a, b ";  // opened destructuring that never closes
  }
  script += "args.last";
  const ArgMap got = inferArgsFromScript(script);
  EXPECT_EQ(keysFromMap(got), StringList{"last"});
}

}  // namespace
}  // namespace skill

namespace skill {
namespace {

// Large scripts take a different search path; both must find the same
// fields and risks. Padding with blanks adds and removes no word.
TEST(ScriptAnalysisTest, LargeScriptsFindTheSameWords) {
  const std::string cases[] = {
      "",
      "return rows",
      "RETURN ITEMS; new XMLHttpRequest(); SHELL",
      "\xE2\x84\xAA"
      "ind: fetch( datasource",  // Kelvin sign before "ind"
      "CH\xC4\xB0LD_PROCESS and :CONTAINS( rethrow",  // capital dotted I
      "\xFF\xFE invalid bytes then document.evaluate",
      "payload sheet_name columns expected_domain WebSocket(",
  };
  const std::string padding(300 << 10, ' ');
  for (const std::string& script : cases) {
    const std::string large = padding + script + padding;
    EXPECT_EQ(inferArtifactFields(large), inferArtifactFields(script))
        << script;
    EXPECT_EQ(scanRisk(large), scanRisk(script)) << script;
  }
  EXPECT_EQ(scanRisk("CH\xC4\xB0LD_PROCESS; return"),
            StringList{"shell_like: 检测到可疑片段 child_process"});
}

}  // namespace
}  // namespace skill
