// skill-convertor -check through the built binary: the report on standard
// output, exit statuses, packages the binary itself wrote, and the disk
// reader on links and special files.
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::runBinary;
using testing::ScopedTempDir;

// Each case below names a subfolder here.
const std::string kFixtures = std::string(SKILL_TESTDATA) + "/check";

class CheckCliTest : public ::testing::Test {
 protected:
  testing::RunResult run(const std::vector<std::string>& args) {
    // Runs in the work folder, so relative paths in `args` resolve there, and HOME points at an
    // empty folder.
    return runBinary(args, work_.path(), {"HOME=" + home_.path()});
  }

  // The physical path of the working folder, as the report names it.
  std::string workDir() const {
    // `canonical` resolves any links in the temp path, matching the absolute path the report
    // prints. It throws if the folder does not exist.
    return std::filesystem::canonical(work_.path()).string();
  }

  ScopedTempDir home_;
  ScopedTempDir work_;
};

// The findings of a report that are not PASS lines.
StringList notPassed(const JsonValue& report) {
  StringList out;
  for (const JsonValue& line : report["findings"]) {
    // Each finding must be a string. Only the "PASS: " prefix at position 0 is excluded, so WARN
    // and ERROR lines are kept in report order.
    const std::string& text = line.get_ref<const std::string&>();
    if (text.rfind("PASS: ", 0) != 0) {
      out.push_back(text);
    }
  }
  return out;
}

TEST_F(CheckCliTest, GoodPackageReport) {
  const std::string dir = kFixtures + "/good";
  // The fixture path is passed as built, and the expected `package_dir` below is that same string.
  const auto r = run({"-check", dir});
  EXPECT_EQ(r.Status, 0) << r.Stderr;
  EXPECT_EQ(r.Stderr, "");
  // Keys in report order, two-space indentation, one line feed at the end.
  EXPECT_EQ(r.Stdout,
            "{\n"
            "  \"package_dir\": \"" +
                dir +
                "\",\n"
                "  \"ok\": true,\n"
                "  \"findings\": [\n"
                "    \"PASS: SKILL.toml 可解析为 TOML\",\n"
                "    \"PASS: [skill] 的 name、description、version "
                "均为字符串\",\n"
                "    \"PASS: SKILL.toml 只有一个 [[tools]] 条目\",\n"
                "    \"PASS: kind 为 browser_script\",\n"
                "    \"PASS: command 指向技能包内的脚本 "
                "scripts/extract_demo.js\",\n"
                "    \"PASS: [tools.args] 的参数说明均为字符串\",\n"
                "    \"PASS: SKILL.md 的 front matter 可解析为 YAML\",\n"
                "    \"PASS: SKILL.md 的 name 与 SKILL.toml 一致\",\n"
                "    \"PASS: SKILL.md 的 description 与 SKILL.toml 一致\",\n"
                "    \"PASS: SKILL.md 中的工具名与 SKILL.toml 一致\",\n"
                "    \"PASS: SKILL.md 中的 command 与 SKILL.toml 一致\",\n"
                "    \"PASS: command 即 "
                "scripts/extract_demo.js，技能包不需要五个文件之外的文件\",\n"
                "    \"PASS: references/implementation-notes.md 存在\",\n"
                "    \"PASS: assets/notes.md 存在\"\n"
                "  ]\n"
                "}\n");
}

// One fixture folder per check, each with one fault.
TEST_F(CheckCliTest, FaultFixtures) {
  struct Case {
    std::string fixture;
    int status;
    // Only the non-PASS findings, in report order. Any ERROR gives status 1, while WARN findings
    // alone still give 0.
    StringList want;  // the findings that are not PASS lines
  } cases[] = {
      {"toml-syntax",
       1,
       {"ERROR: SKILL.toml 不是合法的 TOML（第 2 行）: Error while parsing "
        "value: could not determine value type"}},
      {"skill-version-missing", 1, {"ERROR: [skill] 缺少 version"}},
      {"two-tools",
       1,
       {"ERROR: SKILL.toml 有 2 个 [[tools]] 条目，只能有一个"}},
      {"command-escapes",
       1,
       {"ERROR: command 不能用 .. 跳出技能包：../extract_demo.js"}},
      {"arg-not-string", 1, {"ERROR: [tools.args] 的 limit 不是字符串"}},
      {"prompts-in-args",
       1,
       {"ERROR: prompts 位于 [tools.args] 下，会被当作参数读取，应写在 "
        "[tools.args] 之前"}},
      {"md-name-mismatch",
       0,
       {"WARN: SKILL.md 的 name 为 demo-old，与 SKILL.toml 的 demo 不一致"}},
      {"md-tool-mismatch",
       0,
       {"WARN: SKILL.md 中的工具名为 extract_old，与 SKILL.toml 的 "
        "extract_demo 不一致"}},
      {"outside-five",
       0,
       {"WARN: command 指向 scripts/helper.js，不是 "
        "scripts/extract_demo.js，技能包需要五个文件之外的文件",
        "WARN: 缺少 assets/notes.md"}},
  };
  for (const Case& c : cases) {
    const std::string dir = kFixtures + "/" + c.fixture;
    const auto r = run({"-check", dir});
    EXPECT_EQ(r.Status, c.status) << c.fixture << r.Stderr;
    EXPECT_EQ(r.Stderr, "") << c.fixture;
    Result<JsonValue> report = parseJson(r.Stdout);
    ASSERT_TRUE(report.ok()) << c.fixture << r.Stdout;
    EXPECT_EQ((*report)["package_dir"], dir) << c.fixture;
    // `ok` mirrors the status, so a package with only warnings still reports true.
    EXPECT_EQ((*report)["ok"], c.status == 0) << c.fixture;
    EXPECT_EQ(notPassed(*report), c.want) << c.fixture;
  }
}

// What the binary writes, and the expected package of the golden test,
// pass every check; a relative folder is reported absolute.
TEST_F(CheckCliTest, ConvertedPackagesPass) {
  // `-write` without `-skill-root` puts the package under skills/product-list in the work folder.
  // The arg-spec's name holds a space to exercise quoting in the written TOML.
  const auto wrote =
      run({"-js-script-path", std::string(SKILL_EXAMPLES) + "/product-list.js",
           "-preferred-mode", "full", "-arg-spec", "a b=带空格的参数", "-no-ai",
           "-write"});
  ASSERT_EQ(wrote.Status, 0) << wrote.Stderr;
  struct Case {
    std::string dir;
    std::string wantDir;
  } cases[] = {
      {"skills/product-list", workDir() + "/skills/product-list"},
      {"./skills/../skills/product-list/", workDir() + "/skills/product-list"},
      {std::string(SKILL_TESTDATA) + "/product-list",
       std::string(SKILL_TESTDATA) + "/product-list"},
  };
  for (const Case& c : cases) {
    const auto r = run({"-check", c.dir});
    EXPECT_EQ(r.Status, 0) << c.dir << r.Stderr;
    Result<JsonValue> report = parseJson(r.Stdout);
    ASSERT_TRUE(report.ok()) << c.dir;
    EXPECT_EQ((*report)["package_dir"], c.wantDir);
    EXPECT_EQ((*report)["ok"], true) << c.dir;
    EXPECT_EQ(notPassed(*report), StringList()) << c.dir;
    // The good fixture reports 14 PASS lines, so fewer would mean a check was skipped.
    EXPECT_GE((*report)["findings"].size(), 14u) << c.dir;
  }
}

TEST_F(CheckCliTest, UsageErrors) {
  // A regular file in place of a folder gives "not a directory" rather than "no such file".
  work_.write("file.txt", "not a folder");
  struct Case {
    std::string dir;
    std::string wantStderr;
  } cases[] = {
      {"missing", "读取技能包目录失败: missing: no such file or directory\n"},
      {"file.txt", "读取技能包目录失败: file.txt: not a directory\n"},
  };
  for (const Case& c : cases) {
    const auto r = run({"-check", c.dir});
    // Usage errors exit with status 2 and print no report.
    EXPECT_EQ(r.Status, 2) << c.dir;
    EXPECT_EQ(r.Stdout, "") << c.dir;
    EXPECT_EQ(r.Stderr, c.wantStderr) << c.dir;
  }
}

// The disk reader follows links only while they stay in the package, and
// never opens a FIFO.
TEST_F(CheckCliTest, LinksAndSpecialFiles) {
  // A separate temp folder, so a link to it leaves the package.
  ScopedTempDir outside;
  const std::string secret = outside.write("secret.js", "return 1;\n");
  std::filesystem::copy(kFixtures + "/good", work_.path() + "/pkg",
                        std::filesystem::copy_options::recursive);
  const std::string pkg = work_.path() + "/pkg";
  // A link inside the package is fine.
  ASSERT_EQ(rename((pkg + "/assets/notes.md").c_str(),
                   (pkg + "/assets/real.md").c_str()),
            0);
  // A relative link that stays inside assets produces no finding at all.
  ASSERT_EQ(symlink("real.md", (pkg + "/assets/notes.md").c_str()), 0);
  ASSERT_EQ(unlink((pkg + "/scripts/extract_demo.js").c_str()), 0);
  // An absolute link to a file outside the package makes the command check fail, even though the
  // target is readable.
  ASSERT_EQ(symlink(secret.c_str(), (pkg + "/scripts/extract_demo.js").c_str()),
            0);
  ASSERT_EQ(unlink((pkg + "/SKILL.md").c_str()), 0);
  // Opening a FIFO for reading with no writer would block, so the run could only finish if the
  // reader refuses it as "not a regular file".
  ASSERT_EQ(mkfifo((pkg + "/SKILL.md").c_str(), 0644), 0);

  const auto r = run({"-check", "pkg"});
  EXPECT_EQ(r.Status, 1) << r.Stderr;
  Result<JsonValue> report = parseJson(r.Stdout);
  ASSERT_TRUE(report.ok()) << r.Stdout;
  // With SKILL.md unreadable, the checks that compare it with SKILL.toml add no WARN or ERROR
  // lines: exactly these two findings remain.
  EXPECT_EQ(notPassed(*report),
            StringList({"ERROR: command "
                        "经符号链接指向技能包之外：scripts/extract_demo.js",
                        "ERROR: 读取 SKILL.md 失败: not a regular file"}));
}

}  // namespace
}  // namespace skill
