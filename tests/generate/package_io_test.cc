// The edges of a conversion: loading the script and argument files a request
// names, resolving the AI settings, and writing the package whole.
#include "generate/package_io.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_util.h"

namespace skill {
namespace {

class PackageIoTest : public ::testing::Test {
 protected:
  // No settings file, so the machine's own configuration cannot leak in.
  testing::ScopedTempDir home_;
  testing::ScopedEnv homeEnv_{"HOME", home_.path()};
};

GenerateRequest codeRequest(std::string code) {
  GenerateRequest r;
  r.ScriptCode = std::move(code);
  r.PreferredMode = "compact";
  r.SkillRoot = "skills";
  return r;
}

TEST_F(PackageIoTest, ScriptLoading) {
  testing::ScopedTempDir dir;
  const std::string script = dir.write("ok.js", "return 1");
  struct Case {
    const char* comment;
    std::string path;
    std::string code;
    std::string want;  // the error, or "" for a conversion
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
      {"the file names the skill", script, "", ""},
  };
  for (const auto& c : cases) {
    GenerateRequest r = codeRequest(c.code);
    r.ScriptPath = c.path;
    r.UseAi = true;
    Result<SkillResult> got = runConversion(r);
    if (c.want.empty()) {
      ASSERT_TRUE(got.ok()) << c.comment << ": " << got.error().Message;
      EXPECT_EQ(got->SkillName, "ok") << c.comment;
      EXPECT_EQ(got->Files.at("scripts/extract_ok.js"), "return 1\n");
      continue;
    }
    ASSERT_FALSE(got.ok()) << c.comment;
    EXPECT_EQ(got.error().Message, c.want) << c.comment;
  }
}

TEST_F(PackageIoTest, ArgumentFiles) {
  testing::ScopedTempDir dir;
  const std::string good = dir.write("args.json", R"({"q": "query"})");
  Result<ArgMap> got =
      parseArgSpec("@" + good, argFileLoader(FileAccess::RegularOnly));
  ASSERT_TRUE(got.ok()) << got.error().Message;
  EXPECT_EQ(got->size(), 1u);

  got = parseArgSpec("@" + dir.path() + "/missing.json",
                     argFileLoader(FileAccess::Any));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Message,
            "open " + dir.path() + "/missing.json: no such file or directory");
  got = parseArgSpec("@" + dir.path(), argFileLoader(FileAccess::Any));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Message, "read " + dir.path() + ": is a directory");
}

// The settings are resolved at the edge: without a key the model is not
// asked and the result says why.
TEST_F(PackageIoTest, AIWithoutKeyFallsBack) {
  testing::ScopedEnv a("GLM_API_KEY"), b("ANTHROPIC_AUTH_TOKEN"),
      c("OPENAI_API_KEY");
  GenerateRequest r = codeRequest("return 1");
  r.UseAi = true;
  Result<SkillResult> got = runConversion(r);
  ASSERT_TRUE(got.ok());
  EXPECT_FALSE(got->AIAttempted);
  EXPECT_FALSE(got->AIUsed);
  EXPECT_EQ(got->AIFallbackReason, "missing AI api_key");
}

TEST_F(PackageIoTest, WritesEveryFileAndNothingElse) {
  testing::ScopedTempDir dir;
  GenerateRequest r = codeRequest("return rows");
  r.SkillName = "demo";
  r.SkillRoot = dir.path();
  r.Write = true;
  const mode_t old = umask(022);
  Result<SkillResult> got = runConversion(r);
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
  EXPECT_EQ(testing::listFiles(dir.path() + "/demo").size(), 5u);

  // Without writing, nothing is made.
  r.SkillRoot = dir.path() + "/dry";
  r.Write = false;
  got = runConversion(r);
  ASSERT_TRUE(got.ok());
  struct stat st {};
  EXPECT_NE(stat((dir.path() + "/dry").c_str(), &st), 0);
}

// A caller that has gone by the time the package would be written gets an
// error and an untouched disk; one still there gets its package.
TEST_F(PackageIoTest, CancelledWriteLeavesNothing) {
  struct Case {
    const char* comment;
    bool callerGone;
    std::string want;  // the error, or "" for a written package
  } cases[] = {
      {"caller gone", true, "已取消：客户端已断开，未写入"},
      {"caller still there", false, ""},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir dir;
    GenerateRequest r = codeRequest("return rows");
    r.SkillName = "demo";
    r.SkillRoot = dir.path();
    r.Write = true;
    r.Cancelled = [gone = c.callerGone] { return gone; };
    Result<SkillResult> got = runConversion(r);
    if (c.want.empty()) {
      ASSERT_TRUE(got.ok()) << c.comment << ": " << got.error().Message;
      EXPECT_EQ(testing::listFiles(dir.path() + "/demo").size(), 5u)
          << c.comment;
      continue;
    }
    ASSERT_FALSE(got.ok()) << c.comment;
    EXPECT_EQ(got.error().Message, c.want) << c.comment;
    struct stat st {};
    EXPECT_NE(stat((dir.path() + "/demo").c_str(), &st), 0) << c.comment;
  }
}

// A write that fails leaves the earlier package whole: no file of the new
// one is renamed into place before every one of them is staged.
TEST_F(PackageIoTest, WriteFailuresKeepTheEarlierPackage) {
  testing::ScopedTempDir dir;
  // A file where the package directory must go.
  dir.write("blocked/demo", "not a directory");
  GenerateRequest r = codeRequest("return rows");
  r.SkillName = "demo";
  r.SkillRoot = dir.path() + "/blocked";
  r.Write = true;
  Result<SkillResult> got = runConversion(r);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Message, "创建目录失败: mkdir " + dir.path() +
                                     "/blocked/demo: not a directory");

  // A directory where a file must go: SKILL.md, staged before it, is not
  // put in place either.
  dir.write("pkg/demo/SKILL.md", "old skill");
  dir.write("pkg/demo/assets/notes.md", "old notes");
  dir.write("pkg/demo/SKILL.toml/keep", "a directory in the way");
  r.SkillRoot = dir.path() + "/pkg";
  got = runConversion(r);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Message, "写入 SKILL.toml 失败: open " + dir.path() +
                                     "/pkg/demo/SKILL.toml: is a directory");
  EXPECT_EQ(testing::readFile(dir.path() + "/pkg/demo/SKILL.md"), "old skill");
  EXPECT_EQ(testing::readFile(dir.path() + "/pkg/demo/assets/notes.md"),
            "old notes");
  EXPECT_EQ(testing::listFiles(dir.path() + "/pkg/demo"),
            (std::vector<std::string>{"SKILL.md", "SKILL.toml/keep",
                                      "assets/notes.md"}));
}

}  // namespace
}  // namespace skill
