// skill-convertor -batch through the built binary: every *.js in a folder,
// in name order, failures in place, clashing package names under -write.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::readFile;
using testing::runBinary;
using testing::ScopedTempDir;

class BatchCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.write("in/b.js",
                "const rows = [...document.querySelectorAll(args.sel)];\n"
                "return rows;\n");
    work_.write("in/a.js", "return 1");
    work_.write("in/blank.js", "  \n");
    work_.write("in/My Script.js", "return 2");
    work_.write("in/my-script.js", "return 3");
    // Not scripts of the folder: a folder, a hidden file, another kind.
    work_.write("in/dir.js/x.js", "return 4");
    work_.write("in/.hidden.js", "return 5");
    work_.write("in/notes.txt", "return 6");
  }

  // An empty HOME and no AI variables: the machine's own settings stay out.
  testing::RunResult run(const std::vector<std::string>& args) {
    return runBinary(args, work_.path(), {"HOME=" + home_.path()});
  }

  ScopedTempDir home_;
  ScopedTempDir work_;
};

// Each element is what converting that one script gives, in name order;
// a failure takes its place and the status is 1. The pool's size changes
// nothing in the output.
TEST_F(BatchCliTest, ResultsInNameOrder) {
  const auto r = run({"-batch", "in", "-no-ai", "-jobs", "3"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Stderr, "");  // no progress line off a terminal
  Result<JsonValue> got = parseJson(r.Stdout);
  ASSERT_TRUE(got.ok()) << r.Stdout;
  ASSERT_EQ(got->size(), 5u) << r.Stdout;
  const char* scripts[] = {"My Script.js", "a.js", "b.js", "blank.js",
                           "my-script.js"};
  for (size_t i = 0; i < 5; ++i) {
    const JsonValue& element = (*got)[i];
    if (std::string(scripts[i]) == "blank.js") {
      EXPECT_EQ(element, JsonValue({{"script", "in/blank.js"},
                                    {"error", "脚本内容为空"}}));
      continue;
    }
    const auto one =
        run({"-js-script-path", std::string("in/") + scripts[i], "-no-ai"});
    ASSERT_EQ(one.Status, 0) << scripts[i];
    EXPECT_EQ(element, *parseJson(one.Stdout)) << scripts[i];
  }
  EXPECT_EQ(run({"-batch", "in", "-no-ai", "-jobs", "1"}).Stdout, r.Stdout);
  EXPECT_EQ(run({"-batch", "./in/", "-no-ai"}).Stdout, r.Stdout);
}

// Under -write the first script of a package name takes the folder; a later
// one fails without touching it. Without -write nothing clashes.
TEST_F(BatchCliTest, ClashingNamesUnderWrite) {
  const auto r =
      run({"-batch", "in", "-no-ai", "-write", "-skill-root", "out"});
  EXPECT_EQ(r.Status, 1);
  Result<JsonValue> got = parseJson(r.Stdout);
  ASSERT_TRUE(got.ok()) << r.Stdout;
  EXPECT_EQ((*got)[4],
            JsonValue({{"script", "in/my-script.js"},
                       {"error",
                        "技能包名 my-script 与 My Script.js 相同，未写入"}}));
  EXPECT_EQ(readFile(work_.path() + "/out/my-script/scripts/"
                                    "extract_my_script.js"),
            "return 2\n");
  for (const char* name : {"a", "b", "my-script"}) {
    EXPECT_EQ(testing::listFiles(work_.path() + "/out/" + name).size(), 5u)
        << name;
  }

  const auto dry = run({"-batch", "in", "-no-ai"});
  Result<JsonValue> dryGot = parseJson(dry.Stdout);
  ASSERT_TRUE(dryGot.ok());
  EXPECT_EQ((*dryGot)[4]["skill_name"], "my-script");
}

TEST_F(BatchCliTest, AllConvertedAndEmptyFolder) {
  work_.write("good/one.js", "return args.page;");
  const auto r = run({"-batch", "good", "-no-ai", "-preferred-mode", "full",
                      "-artifact-fields", "title"});
  EXPECT_EQ(r.Status, 0) << r.Stderr;
  Result<JsonValue> got = parseJson(r.Stdout);
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->size(), 1u);
  // The other options apply to every script.
  EXPECT_EQ((*got)[0]["metadata"]["skill_contract"]["artifact_fields"],
            JsonValue({"title"}));

  work_.write("empty/readme.txt", "no scripts");
  const auto none = run({"-batch", "empty"});
  EXPECT_EQ(none.Status, 0);
  EXPECT_EQ(none.Stdout, "[]\n");
}

// On a terminal, standard error shows one line that each step rewrites and
// that is cleared at the end; standard output holds the results as before.
TEST_F(BatchCliTest, ProgressLineOnATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const std::string out = work_.path() + "/out.json";
  std::string program = SKILL_BINARY;
  std::vector<std::string> args = {program,  "-batch", "in",
                                   "-no-ai", "-jobs",  "2"};
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::string home = "HOME=" + home_.path();
  char* envp[] = {home.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR, 0);
  posix_spawn_file_actions_addchdir_np(&actions, work_.path().c_str());
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(),
                          envp),
            0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string shown(4096, '\0');
  const ssize_t n = ::read(master, shown.data(), shown.size());
  ::close(master);
  ASSERT_GT(n, 0);
  shown.resize(static_cast<size_t>(n));
  EXPECT_EQ(shown,
            "\r\033[K[0/5] My Script.js\r\033[K[1/5] a.js\r\033[K[2/5] b.js"
            "\r\033[K[3/5] blank.js\r\033[K[4/5] my-script.js\r\033[K");
  EXPECT_EQ(readFile(out), run({"-batch", "in", "-no-ai"}).Stdout);
}

TEST_F(BatchCliTest, UsageErrors) {
  struct Case {
    std::vector<std::string> Args;
    std::string Stderr;
  } cases[] = {
      {{"-batch", "missing"},
       "读取 -batch 目录失败: open missing: no such file or directory\n"},
      {{"-batch", "in", "-js-script-code", "return 1"},
       "-batch 不能与 -js-script-path 或 -js-script-code 同时使用\n"},
      {{"-batch", "in", "-skill-name", "x"},
       "-batch 不能与 -skill-name 同时使用：每个技能包以脚本文件命名\n"},
      {{"-batch", "in", "-jobs", "-2"}, "-jobs 不能为负数\n"},
      {{"-batch", "in", "-arg-spec", "@missing.json"},
       "arg-spec 解析失败: open missing.json: no such file or directory\n"},
      {{"-batch", "in", "-check", "in"}, "-check 与 -batch 不能同时使用\n"},
  };
  for (const Case& c : cases) {
    const auto r = run(c.Args);
    EXPECT_EQ(r.Status, 2) << c.Args[2];
    EXPECT_EQ(r.Stdout, "") << c.Args[2];
    EXPECT_EQ(r.Stderr, c.Stderr) << c.Args[2];
  }
}

}  // namespace
}  // namespace skill
