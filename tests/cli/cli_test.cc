// The built binary: exit statuses, standard output and error, written files.
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/json.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::readFile;
using testing::runBinary;
using testing::ScopedTempDir;

class CliTest : public ::testing::Test {
 protected:
  // An empty HOME and no AI variables: the machine's own settings stay out.
  testing::RunResult run(const std::vector<std::string>& args) {
    // Only HOME is passed, and it points at an empty folder, so no settings file of the machine is
    // read.
    return runBinary(args, work_.path(), {"HOME=" + home_.path()});
  }

  ScopedTempDir home_;
  ScopedTempDir work_;
};

TEST_F(CliTest, NoArgumentsFails) {
  const auto r = run({});
  // Status 2 marks input errors; the message says that one of js_script_path or js_script_code
  // must be given.
  EXPECT_EQ(r.Status, 2);
  EXPECT_EQ(r.Stdout, "");
  EXPECT_EQ(r.Stderr, "js_script_path 或 js_script_code 需要提供其一\n");
}

TEST_F(CliTest, ConversionErrorsAndArgSpecErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string wantStderr;
  } cases[] = {
      {{"-js-script-code", "   "}, "脚本内容为空\n"},
      {{"-js-script-path", "missing.js"},
       "读取 js_script_path 失败: open missing.js: no such file or "
       "directory\n"},
      {{"-js-script-code", "return 1", "-arg-spec", "@missing.json"},
       "arg-spec 解析失败: open missing.json: no such file or directory\n"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.args);
    EXPECT_EQ(r.Status, 2) << c.args[0];
    EXPECT_EQ(r.Stdout, "") << c.args[0];
    EXPECT_EQ(r.Stderr, c.wantStderr) << c.args[0];
  }
  // For malformed inline JSON only the prefix is checked; rfind at position 0 is a starts-with
  // test.
  const auto bad = run({"-js-script-code", "return 1", "-arg-spec", "{bad}"});
  EXPECT_EQ(bad.Status, 2);
  EXPECT_EQ(bad.Stderr.rfind("arg-spec 解析失败: ", 0), 0u) << bad.Stderr;
}

TEST_F(CliTest, OptionErrorsAndHelp) {
  // Help goes to stderr with status 0, leaving stdout empty.
  const auto help = run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_EQ(help.Stdout, "");
  EXPECT_NE(help.Stderr.find("  -js-script-path string\n"), std::string::npos);

  // Unknown and value-less options fail with status 2; only the first line is checked because the
  // usage listing follows it.
  const auto unknown = run({"-nope"});
  EXPECT_EQ(unknown.Status, 2);
  EXPECT_EQ(unknown.Stderr.rfind("flag provided but not defined: -nope\n", 0),
            0u);

  const auto missing = run({"-skill-name"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_EQ(missing.Stderr.rfind("flag needs an argument: -skill-name\n", 0),
            0u);
}

TEST_F(CliTest, OptionsReachTheConversion) {
  // The value after "=" may be empty; the artifact fields mix a full-width comma with an ASCII
  // comma and space and repeat "a", and the expected list ["a", "b"] shows that both commas split,
  // items are trimmed and duplicates dropped.
  const auto r = run({"--js-script-code=return rows", "-no-ai",
                      "-preferred-mode=", "-artifact-fields", "a，b, a",
                      "-skill-name", "orders"});
  ASSERT_EQ(r.Status, 0) << r.Stderr;
  EXPECT_EQ(r.Stderr, "");
  Result<JsonValue> json = parseJson(r.Stdout);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ((*json)["skill_name"], "orders");
  EXPECT_EQ((*json)["ai_attempted"], false);
  EXPECT_EQ((*json)["ai_used"], false);
  EXPECT_EQ((*json)["ai_fallback_reason"], "AI disabled by request");
  EXPECT_EQ((*json)["metadata"]["skill_contract"]["artifact_fields"],
            JsonValue({"a", "b"}));
  // The empty preferred mode reaches the notes file as an empty "mode" entry rather than being
  // replaced by the default.
  EXPECT_NE(
      (*json)["files"]["assets/notes.md"].get<std::string>().find("- mode: \n"),
      std::string::npos);
  // The printed JSON ends with a newline.
  EXPECT_EQ(r.Stdout.back(), '\n');
}

TEST_F(CliTest, WritesUnderSkillsByDefault) {
  const auto r = run({"-js-script-code", "return rows", "-skill-name", "orders",
                      "-no-ai", "-write"});
  ASSERT_EQ(r.Status, 0) << r.Stderr;
  // Without -skill-root the package goes under "skills" in the working folder, and target_dir
  // reports that relative path.
  const std::string root = work_.path() + "/skills/orders";
  // The written script gets a trailing newline the inline code lacked.
  EXPECT_EQ(readFile(root + "/scripts/extract_orders.js"), "return rows\n");
  Result<JsonValue> json = parseJson(r.Stdout);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ((*json)["target_dir"], "skills/orders");
}

TEST_F(CliTest, PositionalArgumentStopsOptions) {
  // "convert" is positional, so reading stops there, -write is never seen and nothing is written.
  const auto r =
      run({"-js-script-code", "return rows", "-no-ai", "convert", "-write"});
  ASSERT_EQ(r.Status, 0) << r.Stderr;
  EXPECT_FALSE(std::filesystem::exists(work_.path() + "/skills"));
}

TEST_F(CliTest, InvalidUtf8AndNulBytesInScriptFile) {
  // The script holds a CRLF line ending, two invalid UTF-8 bytes, a NUL byte and two trailing
  // newlines.
  std::string script = "return args.x\r\n// \xFF\xFE bytes";
  script.push_back('\0');
  script += "\n\n";
  ScopedTempDir dir;
  // The skill name is taken from the file name "odd", giving odd/scripts/extract_odd.js under the
  // given root.
  const std::string path = dir.write("odd.js", script);
  const auto r = run(
      {"-js-script-path", path, "-no-ai", "-write", "-skill-root", dir.path()});
  ASSERT_EQ(r.Status, 0) << r.Stderr;
  Result<JsonValue> json = parseJson(r.Stdout);
  ASSERT_TRUE(json.ok()) << json.error().Message;
  // The written file keeps every byte; the JSON shows U+FFFD for the
  // invalid ones.
  EXPECT_EQ(readFile(dir.path() + "/odd/scripts/extract_odd.js"),
            script.substr(0, script.size() - 1));
  EXPECT_NE(r.Stdout.find("\\ufffd\\ufffd bytes\\u0000\\n"), std::string::npos);
}

TEST_F(CliTest, HostileScriptsAndSpecs) {
  ScopedTempDir dir;
  struct Case {
    const char* comment;
    std::string script;
    std::string wantFile;
  } cases[] = {
      {"byte-order mark kept", "\xEF\xBB\xBFreturn args.a\n",
       "\xEF\xBB\xBFreturn args.a\n"},
      {"CRLF lines kept", "const a = args.a;\r\nreturn a;\r\n",
       "const a = args.a;\r\nreturn a;\r\n"},
      {"one long line", "return '" + std::string(8 << 20, 'x') + "'",
       "return '" + std::string(8 << 20, 'x') + "'\n"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write("s.js", c.script);
    const auto r = run({"-js-script-path", path, "-no-ai", "-write",
                        "-skill-root", dir.path()});
    ASSERT_EQ(r.Status, 0) << c.comment << ": " << r.Stderr;
    EXPECT_EQ(readFile(dir.path() + "/s/scripts/extract_s.js"), c.wantFile)
        << c.comment;
    EXPECT_TRUE(parseJson(r.Stdout).ok()) << c.comment;
  }
  // Deep nesting in an argument file or inline is a decoding error.
  // (An argument may not exceed 128 KiB, hence the modest depth.)
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  const std::string deepFile = dir.write("deep.json", "{\"a\":" + deep + "}");
  // The "@" file form and the inline form reach the same decoder and give the same message.
  for (const std::string& argText : {"@" + deepFile, "{\"a\":" + deep + "}"}) {
    const auto r = run({"-js-script-code", "return 1", "-arg-spec", argText});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Stderr, "arg-spec 解析失败: exceeded max depth of 10000\n");
  }
}

// The bundled example converted with fixed options gives the same bytes as
// the expected package under testdata (set UPDATE_GOLDEN=1 to rewrite it).
TEST_F(CliTest, ExamplePackageMatchesExpectedFiles) {
  // SKILL_TESTDATA and SKILL_EXAMPLES are paths supplied by the build as macros.
  const std::string golden = std::string(SKILL_TESTDATA) + "/product-list";
  const auto r =
      run({"-js-script-path", std::string(SKILL_EXAMPLES) + "/product-list.js",
           "-skill-name", "product-list", "-skill-domain",
           "https://shop.example/list", "-skill-use-case",
           "抓取商品列表页的标题、价格和链接", "-arg-spec",
           "pageSize=每页条数, keyword: 过滤关键词", "-preferred-mode", "full",
           "-no-ai", "-write", "-skill-root", "out"});
  ASSERT_EQ(r.Status, 0) << r.Stderr;
  const std::string pkg = work_.path() + "/out/product-list";
  // Any UPDATE_GOLDEN value, even an empty one, switches to rewriting.
  const bool update = std::getenv("UPDATE_GOLDEN") != nullptr;
  // The printed JSON is compared as one more expected file, next to the package's files.
  std::vector<std::pair<std::string, std::string>> files = {
      {"stdout.json", r.Stdout}};
  for (const char* key :
       {"SKILL.toml", "SKILL.md", "scripts/extract_product_list.js",
        "references/implementation-notes.md", "assets/notes.md"}) {
    files.emplace_back(key, readFile(pkg + "/" + key));
  }
  for (const auto& [key, got] : files) {
    const std::string path = golden + "/" + key;
    // In update mode each file is written and its comparison skipped, so the run always passes.
    if (update) {
      std::filesystem::create_directories(
          std::filesystem::path(path).parent_path());
      ScopedTempDir::writeAbsolute(path, got);
      continue;
    }
    EXPECT_EQ(got, readFile(path)) << key;
  }
}

}  // namespace
}  // namespace skill
