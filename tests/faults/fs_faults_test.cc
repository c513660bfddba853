// File-system faults while a package is written: a skill root that cannot
// be written, a file standing where a directory must go and a full disk.
// Each ends in its message, leaves no temporary or partial file behind and
// keeps an earlier package whole: not one of its files is replaced.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/fs.h"
#include "generate/package_io.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::ScopedTempDir;

const std::string kSmallScript = "return rows;";
// Far larger than the small tmpfs below; it reads an argument, so every
// document of its package differs from the small script's.
const std::string kBigScript =
    "const rows = [...document.querySelectorAll(args.selector)];\n// " +
    std::string(200 * 1024, 'x') + "\nreturn rows;";
const std::string kScriptKey = "scripts/extract_demo.js";

// A tmpfs mounted on `dir` for the life of the guard, unmounted by the
// destructor whatever the test's outcome. Mounting needs CAP_SYS_ADMIN;
// error() says why it failed.
class ScopedTmpfs {
 public:
  ScopedTmpfs(std::string dir, unsigned long flags, const std::string& options)
      : dir_(std::move(dir)) {
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", flags, options.c_str()) != 0) {
      const int err = errno;
      const std::string all =
          (flags & MS_RDONLY) != 0 ? "ro," + options : options;
      error_ =
          "mount -t tmpfs -o " + all + " tmpfs " + dir_ + ": " + errnoText(err);
      return;
    }
    mounted_ = true;
  }
  ~ScopedTmpfs() {
    if (mounted_ && ::umount(dir_.c_str()) != 0) {
      ::umount2(dir_.c_str(), MNT_DETACH);
    }
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  const std::string& error() const { return error_; }

  // Turns the mounted file system read-only; "" or the failure.
  std::string remountReadOnly() const {
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                nullptr) != 0) {
      const int err = errno;
      return "remount,ro " + dir_ + ": " + errnoText(err);
    }
    return "";
  }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

// Restores a directory's permission bits on destruction.
class ScopedChmod {
 public:
  ScopedChmod(std::string path, mode_t mode) : path_(std::move(path)) {
    ::chmod(path_.c_str(), mode);
  }
  ~ScopedChmod() { ::chmod(path_.c_str(), 0755); }
  ScopedChmod(const ScopedChmod&) = delete;
  ScopedChmod& operator=(const ScopedChmod&) = delete;

 private:
  std::string path_;
};

// Every entry below `root`: a file maps to its bytes, a directory to
// "<dir>". Temporary files of an interrupted write show up here too.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel =
        std::filesystem::relative(it->path(), root, ec).string();
    entries[rel] =
        it->is_directory(ec) ? "<dir>" : testing::readFile(it->path().string());
  }
  return entries;
}

std::string describe(const std::map<std::string, std::string>& entries) {
  std::string out;
  for (const auto& [path, content] : entries) {
    out += "  " + path + " (" + std::to_string(content.size()) + " bytes)\n";
  }
  return out;
}

// The earlier package has no domain, the faulty conversion one.
GenerateRequest packageRequest(const std::string& code, const std::string& root,
                               bool write) {
  GenerateRequest r;
  r.ScriptCode = code;
  r.SkillDomain = code == kSmallScript ? "" : "shop.example";
  r.SkillName = "demo";
  r.SkillRoot = root;
  r.Write = write;
  return r;
}

// Where a faulty conversion writes and how it must fail.
struct FaultSetup {
  std::string Root;  // the skill root to write into
  std::string Want;  // the whole error message
};

class FsFaultTest : public ::testing::Test {
 protected:
  // Writes an earlier package of kSmallScript under `root`.
  void writeEarlier(const std::string& root) {
    Result<SkillResult> first =
        runConversion(packageRequest(kSmallScript, root, true));
    ASSERT_TRUE(first.ok()) << first.error().Message;
  }

  // Converts `code` into `root` and checks the message and that the tree
  // under `root` did not change at all.
  void expectFailure(const std::string& label, const std::string& code,
                     const FaultSetup& fault) {
    const std::map<std::string, std::string> before = snapshot(base_.path());
    Result<SkillResult> got =
        runConversion(packageRequest(code, fault.Root, true));
    ASSERT_FALSE(got.ok()) << label;
    EXPECT_EQ(got.error().Message, fault.Want) << label;
    const std::map<std::string, std::string> after = snapshot(base_.path());
    EXPECT_TRUE(after == before) << label << "\nbefore:\n"
                                 << describe(before) << "after:\n"
                                 << describe(after);
  }

  ScopedTempDir base_;
};

// A skill root that cannot be written, with and without an earlier
// package in it. Permission bits do not stop root, so for root a read-only
// tmpfs stands in; other users get a directory without write permission.
TEST_F(FsFaultTest, ReadOnlySkillRoot) {
  const bool root = ::geteuid() == 0;
  const std::string dir = base_.path() + "/skills";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  struct Case {
    const char* Name;
    // An earlier package is there before the root turns read-only.
    bool Earlier;
  } cases[] = {
      {"empty root", false},
      {"root holding an earlier package", true},
  };
  for (const Case& c : cases) {
    std::string reason = "permission denied";
    std::unique_ptr<ScopedTmpfs> mounted;
    std::unique_ptr<ScopedChmod> locked;
    if (root) {
      reason = "read-only file system";
      mounted = std::make_unique<ScopedTmpfs>(dir, c.Earlier ? 0 : MS_RDONLY,
                                              "size=1m");
      if (!mounted->error().empty()) {
        GTEST_SKIP() << "needs a tmpfs mount as root: " << mounted->error();
      }
    }
    if (c.Earlier) {
      writeEarlier(dir);
      if (root) {
        ASSERT_EQ(mounted->remountReadOnly(), "") << c.Name;
      }
    }
    if (!root) {
      locked =
          std::make_unique<ScopedChmod>(c.Earlier ? dir + "/demo" : dir, 0555);
    }
    FaultSetup fault;
    fault.Root = dir;
    fault.Want = c.Earlier ? "写入 SKILL.md 失败: open " + dir +
                                 "/demo/SKILL.md: " + reason
                           : "创建目录失败: mkdir " + dir + "/demo: " + reason;
    expectFailure(c.Name, kBigScript, fault);
  }
}

// A file where a directory must go: an ancestor of the skill root, and a
// sub-directory of an earlier package, which stays as it was.
TEST_F(FsFaultTest, FileWhereDirectoryMustGo) {
  const std::string& b = base_.path();
  struct Case {
    const char* Name;
    std::function<void()> Setup;
    FaultSetup Fault;
  } cases[] = {
      {"ancestor of the skill root",
       [&] { base_.write("plain", "a file\n"); },
       {b + "/plain/skills",
        "创建目录失败: mkdir " + b + "/plain: not a directory"}},
      {"sub-directory of an earlier package",
       [&] {
         writeEarlier(b + "/pkg");
         std::filesystem::remove_all(b + "/pkg/demo/assets");
         base_.write("pkg/demo/assets", "a file\n");
       },
       {b + "/pkg",
        "创建目录失败: mkdir " + b + "/pkg/demo/assets: not a directory"}},
  };
  for (const Case& c : cases) {
    c.Setup();
    expectFailure(c.Name, kBigScript, c.Fault);
  }
}

// A disk that fills up while the script is written: the earlier package is
// kept whole and every temporary file is removed.
TEST_F(FsFaultTest, FullDisk) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a full disk needs a small tmpfs mounted as root";
  }
  const std::string dir = base_.path() + "/skills";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ScopedTmpfs mounted(dir, 0, "size=64k");
  if (!mounted.error().empty()) {
    GTEST_SKIP() << "needs a tmpfs mount as root: " << mounted.error();
  }
  writeEarlier(dir);
  FaultSetup fault;
  fault.Root = dir;
  fault.Want = "写入 " + kScriptKey + " 失败: write " + dir + "/demo/" +
               kScriptKey + ": no space left on device";
  expectFailure("full disk", kBigScript, fault);
}

// The command line reports the fault on standard error with status 2 and
// prints no result.
TEST_F(FsFaultTest, CommandLineReportsReadOnlyRoot) {
  const std::string dir = base_.path() + "/skills";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  std::string reason = "permission denied";
  std::unique_ptr<ScopedTmpfs> mounted;
  std::unique_ptr<ScopedChmod> locked;
  if (::geteuid() == 0) {
    reason = "read-only file system";
    mounted = std::make_unique<ScopedTmpfs>(dir, MS_RDONLY, "size=1m");
    if (!mounted->error().empty()) {
      GTEST_SKIP() << "needs a tmpfs mount as root: " << mounted->error();
    }
  } else {
    locked = std::make_unique<ScopedChmod>(dir, 0555);
  }
  const testing::RunResult r =
      testing::runBinary({"-js-script-code", kSmallScript, "-skill-name",
                          "demo", "-no-ai", "-write", "-skill-root", dir},
                         base_.path());
  EXPECT_EQ(r.Status, 2);
  EXPECT_EQ(r.Stdout, "");
  EXPECT_EQ(r.Stderr, "创建目录失败: mkdir " + dir + "/demo: " + reason + "\n");
  EXPECT_TRUE(snapshot(dir).empty());
}

}  // namespace
}  // namespace skill
