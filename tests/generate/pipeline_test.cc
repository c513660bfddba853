// The conversion without the model: inputs, names, choices, validation,
// target folder and writing.
#include "generate/pipeline.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_util.h"

namespace skill {
namespace {

class PipelineTest : public ::testing::Test {
 protected:
  // No settings file, so the machine's own configuration cannot leak in.
  testing::ScopedTempDir home_;
  testing::ScopedEnv homeEnv_{"HOME", home_.path()};
};

GenerateRequest codeRequest(std::string code) {
  GenerateRequest r;
  r.JsScriptCode = std::move(code);
  r.PreferredMode = "compact";
  r.SkillRoot = "skills";
  return r;
}

std::string contractString(const SkillResult& r, const char* key) {
  return r.Metadata["skill_contract"][key].get<std::string>();
}

TEST_F(PipelineTest, InputErrors) {
  testing::ScopedTempDir dir;
  const std::string script = dir.write("ok.js", "return 1");
  struct Case {
    const char* comment;
    std::string path;
    std::string code;
    std::string want;
  } cases[] = {
      {"code of blanks wins over a good path", script, "   ", "脚本内容为空"},
      {"nothing given", "", "",
       "js_script_path 或 js_script_code 需要提供其一"},
      {"missing file", dir.path() + "/none.js", "",
       "读取 js_script_path 失败: open " + dir.path() +
           "/none.js: no such file or directory"},
      {"blank file", dir.write("blank.js", " \n\t\r\n"), "", "脚本内容为空"},
      {"directory", dir.path(), "",
       "读取 js_script_path 失败: read " + dir.path() + ": is a directory"},
  };
  for (const auto& c : cases) {
    GenerateRequest r = codeRequest(c.code);
    r.JsScriptPath = c.path;
    r.UseAi = true;
    Result<SkillResult> got = generateSkillPackage(r);
    ASSERT_FALSE(got.ok()) << c.comment;
    EXPECT_EQ(got.error().Message, c.want) << c.comment;
  }
}

TEST_F(PipelineTest, Names) {
  struct Case {
    const char* comment;
    std::string skillName;
    std::string path;
    std::string toolName;
    std::string wantSkill;
    std::string wantTool;
  } cases[] = {
      {"from the path", "", "dir/My Script.min.js", "", "my-script-min",
       "extract_my_script_min"},
      {"no name, no path", "", "", "", "converted-skill",
       "extract_converted_skill"},
      {"blank name", "   ", "dir/x.js", "", "skill", "extract_skill"},
      {"last element only", "team/orders", "", "", "orders", "extract_orders"},
      {"no second prefix", "extract-orders", "", "", "extract-orders",
       "extract_orders"},
      {"one doubled prefix removed", "x", "", "extract_extract_extract_rows",
       "x", "extract_extract_rows"},
      {"digit-first tool name", "orders", "", "2fa code", "orders",
       "extract_orders_2fa_code"},
  };
  for (const auto& c : cases) {
    GenerateRequest r = codeRequest("return 1");
    r.SkillName = c.skillName;
    r.JsScriptPath = c.path;  // not read: the code is given
    r.ToolName = c.toolName;
    Result<SkillResult> got = generateSkillPackage(r);
    ASSERT_TRUE(got.ok()) << c.comment << ": " << got.error().Message;
    EXPECT_EQ(got->SkillName, c.wantSkill) << c.comment;
    EXPECT_EQ(contractString(*got, "tool_name"), c.wantTool) << c.comment;
    EXPECT_EQ(got->Files.count("scripts/" + c.wantTool + ".js"), 1u)
        << c.comment;
  }
}

TEST_F(PipelineTest, FullModeWithoutFieldsWarnsAndBlocks) {
  struct Case {
    std::string mode;
    bool blocked;
  } cases[] = {{"full", true}, {"Full", false}, {" full", false}};
  for (const auto& c : cases) {
    // A script that returns and names no candidate field infers nothing.
    GenerateRequest r = codeRequest("return 1");
    r.PreferredMode = c.mode;
    Result<SkillResult> got = generateSkillPackage(r);
    ASSERT_TRUE(got.ok());
    const std::string warn =
        "WARN: 当前未识别到结构化 artifact 字段，建议手工补充";
    EXPECT_EQ(!got->Validation.empty() && got->Validation.back() == warn,
              c.blocked)
        << c.mode;
    EXPECT_EQ(got->BlockingReason,
              c.blocked
                  ? "无法可靠推断 artifact_fields，建议补充脚本返回字段说明"
                  : "")
        << c.mode;
  }
}

TEST_F(PipelineTest, ValidationAndChoices) {
  GenerateRequest r =
      codeRequest("const x = fetch(args.url);\nreturn rows\n\n\n");
  r.SkillDomain = "https://shop.example/list";
  r.ArtifactFields = {"title", "price"};
  r.ArgSpec.set("url", "the page");
  r.ArgSpec.set("extra", "given only");
  Result<SkillResult> got = generateSkillPackage(r);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(
      got->Validation,
      (StringList{"PASS: 基础文件结构字段已生成",
                  "PASS: kind 已固定为 browser_script",
                  "PASS: 命令参数已映射为 [tools.args]",
                  "PASS: expected_domain 已在 contract 中声明为 shop.example",
                  "WARN: 存在高风险文本片段，需人工复核"}));
  EXPECT_EQ(got->RiskCheck, StringList{"network_like: 检测到可疑片段 fetch("});
  const JsonValue& contract = got->Metadata["skill_contract"];
  EXPECT_EQ(contract["arguments"], JsonValue({"url", "extra"}));
  EXPECT_EQ(contract["artifact_fields"], JsonValue({"title", "price"}));
  EXPECT_EQ(contract["expected_domain"], "shop.example");
  EXPECT_EQ(contract["failure_modes"],
            JsonValue({"blocked_page: 登录/验证码/反爬场景要抛错",
                       "partial_data: 数据不足要在注释或结果中说明"}));
  EXPECT_EQ(got->Files.at("scripts/extract_converted_skill.js"),
            "const x = fetch(args.url);\nreturn rows\n");
  EXPECT_FALSE(got->AIAttempted);
  EXPECT_FALSE(got->AIUsed);
  EXPECT_EQ(got->AIFallbackReason, "AI disabled by request");
}

TEST_F(PipelineTest, ScriptEndings) {
  struct Case {
    std::string code;
    std::string want;
  } cases[] = {
      {"return 1\n\n\n", "return 1\n"},
      {"return 1\r\n", "return 1\r\n"},
      {"return 1", "return 1\n"},
      {"return 1\n\r\n\n", "return 1\n\r\n"},
  };
  for (const auto& c : cases) {
    Result<SkillResult> got = generateSkillPackage(codeRequest(c.code));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->Files.at("scripts/extract_converted_skill.js"), c.want);
  }
}

TEST_F(PipelineTest, AIWithoutKeyFallsBack) {
  testing::ScopedEnv a("GLM_API_KEY"), b("ANTHROPIC_AUTH_TOKEN"),
      c("OPENAI_API_KEY");
  GenerateRequest r = codeRequest("return 1");
  r.UseAi = true;
  Result<SkillResult> got = generateSkillPackage(r);
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got->AIAttempted);
  EXPECT_FALSE(got->AIUsed);
  EXPECT_EQ(got->AIFallbackReason, "missing AI api_key");
}

TEST_F(PipelineTest, TargetDirWithoutWriting) {
  testing::ScopedTempDir dir;
  GenerateRequest r = codeRequest("return 1");
  r.SkillName = "demo";
  r.SkillRoot = dir.path() + "/out/./pkgs/";
  Result<SkillResult> got = generateSkillPackage(r);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->TargetDir, dir.path() + "/out/pkgs/demo");
  struct stat st {};
  EXPECT_NE(stat((dir.path() + "/out").c_str(), &st), 0);

  r.SkillRoot = "";
  got = generateSkillPackage(r);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->TargetDir, "demo");
}

TEST_F(PipelineTest, WritesEveryFile) {
  testing::ScopedTempDir dir;
  GenerateRequest r = codeRequest("return rows");
  r.SkillName = "demo";
  r.SkillRoot = dir.path();
  r.Write = true;
  const mode_t old = umask(022);
  Result<SkillResult> got = generateSkillPackage(r);
  umask(old);
  ASSERT_TRUE(got.ok()) << got.error().Message;
  ASSERT_EQ(got->Files.size(), 5u);
  for (const auto& [key, text] : got->Files) {
    const std::string path = dir.path() + "/demo/" + key;
    EXPECT_EQ(testing::readFile(path), text) << key;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << key;
  }
  for (const char* sub : {"", "/scripts", "/references", "/assets"}) {
    struct stat st {};
    ASSERT_EQ(stat((dir.path() + "/demo" + sub).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << sub;
  }
}

TEST_F(PipelineTest, WriteFailures) {
  testing::ScopedTempDir dir;
  // A file where the package directory must go.
  dir.write("blocked/demo", "not a directory");
  GenerateRequest r = codeRequest("return rows");
  r.SkillName = "demo";
  r.SkillRoot = dir.path() + "/blocked";
  r.Write = true;
  Result<SkillResult> got = generateSkillPackage(r);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Message, "创建目录失败: mkdir " + dir.path() +
                                     "/blocked/demo: not a directory");

  // A directory where a file must go: the files before it are written,
  // the old content of later ones is kept.
  dir.write("pkg/demo/assets/notes.md", "old notes");
  dir.write("pkg/demo/SKILL.toml/keep", "a directory in the way");
  r.SkillRoot = dir.path() + "/pkg";
  got = generateSkillPackage(r);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Message, "写入 SKILL.toml 失败: open " + dir.path() +
                                     "/pkg/demo/SKILL.toml: is a directory");
  EXPECT_EQ(testing::readFile(dir.path() + "/pkg/demo/assets/notes.md"),
            "old notes");
}

// The estimate grows with the script and, far more, with each argument read
// (every one becomes document lines and a result name); repeated reads of
// one name count each time, so it never needs the names themselves.
TEST(EstimateConversionBytesTest, ScriptAndArgumentReads) {
  struct Case {
    std::string Script;
    size_t Want;
  } cases[] = {
      {"", 0},
      {"return 1", 6 * 8},
      {"return args.a", 6 * 13 + 224},
      {"args.a; args.a; args.b", 6 * 22 + 3 * 224},
      {"const { a, b } = args;", 6 * 22 + 2 * 224},
      {"myargs.a", 6 * 8},  // not a read of the arguments
  };
  for (const Case& c : cases) {
    EXPECT_EQ(estimateConversionBytes(c.Script), c.Want) << c.Script;
  }
}

}  // namespace
}  // namespace skill
