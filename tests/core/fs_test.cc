// Tests for the file and path helpers and for wrapping their errors.
#include "core/fs.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/staged_files.h"
#include "test_util.h"

namespace skill {
namespace {

using skill::testing::ScopedEnv;
using skill::testing::ScopedTempDir;

// Sets the process umask and restores the previous one on destruction.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The names in `dir`, sorted.
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Permission bits of `path`, or -1 when it cannot be read.
int modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return -1;
  }
  return static_cast<int>(st.st_mode & 07777);
}

TEST(FsTest, ReadWholeFile) {
  ScopedTempDir tmp;
  const std::string binary("a\0b\xFF\r\n", 6);
  const std::string file = tmp.write("data.bin", binary);
  const Result<std::string> got = readWholeFile(file);
  ASSERT_TRUE(got.ok()) << got.error().Message;
  EXPECT_EQ(*got, binary);

  const std::string big(200000, 'x');  // several read chunks
  const Result<std::string> gotBig = readWholeFile(tmp.write("big.txt", big));
  ASSERT_TRUE(gotBig.ok());
  EXPECT_EQ(*gotBig, big);

  const Result<std::string> empty = readWholeFile(tmp.write("empty", ""));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");

  struct Case {
    std::string Path;
    std::string Want;
  };
  const Case cases[] = {
      {tmp.path() + "/missing.js",
       "open " + tmp.path() + "/missing.js: no such file or directory"},
      {tmp.path(), "read " + tmp.path() + ": is a directory"},
      {file + "/x", "open " + file + "/x: not a directory"},
  };
  for (const Case& c : cases) {
    const Result<std::string> r = readWholeFile(c.Path);
    ASSERT_FALSE(r.ok()) << c.Path;
    EXPECT_EQ(r.error().Message, c.Want) << c.Path;
  }
}

TEST(FsTest, MakeDirAll) {
  ScopedUmask mask(022);
  ScopedTempDir tmp;
  const std::string top = tmp.path() + "/out";
  const std::string deep = top + "/pkgs//demo/";
  ASSERT_TRUE(makeDirAll(deep, 0755).ok());
  for (const std::string& dir : {top, top + "/pkgs", top + "/pkgs/demo"}) {
    EXPECT_EQ(modeOf(dir), 0755) << dir;
  }
  // Existing directories are fine, and the umask applies to a wider mode.
  EXPECT_TRUE(makeDirAll(deep, 0755).ok());
  ASSERT_TRUE(makeDirAll(top + "/wide", 0777).ok());
  EXPECT_EQ(modeOf(top + "/wide"), 0755);

  const std::string file = tmp.write("out/file", "x");
  struct Case {
    std::string Path;
    std::string Want;
  };
  const Case cases[] = {
      {file + "/a/b",
       "mkdir " + file + ": not a directory"},        // file in the way
      {file, "mkdir " + file + ": not a directory"},  // the path is a file
  };
  for (const Case& c : cases) {
    const Status s = makeDirAll(c.Path, 0755);
    ASSERT_FALSE(s.ok()) << c.Path;
    EXPECT_EQ(s.error().Message, c.Want) << c.Path;
  }
  EXPECT_EQ(listDir(top), (std::vector<std::string>{"file", "pkgs", "wide"}));
}

TEST(FsTest, WriteFileAtomic) {
  ScopedUmask mask(022);
  ScopedTempDir tmp;
  const std::string target = tmp.path() + "/SKILL.md";

  ASSERT_TRUE(writeFileAtomic(target, "第一版\n", 0644).ok());
  EXPECT_EQ(skill::testing::readFile(target), "第一版\n");
  EXPECT_EQ(modeOf(target), 0644);

  ASSERT_TRUE(writeFileAtomic(target, "v2", 0644).ok());
  EXPECT_EQ(skill::testing::readFile(target), "v2");
  ASSERT_TRUE(writeFileAtomic(target, "", 0644).ok());
  EXPECT_EQ(skill::testing::readFile(target), "");
  EXPECT_EQ(listDir(tmp.path()), (std::vector<std::string>{"SKILL.md"}));

  // Failures leave the directory as it was: no temporary files, the old
  // content intact.
  ASSERT_TRUE(writeFileAtomic(target, "keep", 0644).ok());
  std::filesystem::create_directory(tmp.path() + "/assets");
  struct Case {
    std::string Path;
    std::string Want;
  };
  const Case cases[] = {
      {tmp.path() + "/assets",
       "open " + tmp.path() +
           "/assets: is a directory"},  // target is a directory
      {tmp.path() + "/missing/notes.md",
       "open " + tmp.path() + "/missing/notes.md: no such file or directory"},
  };
  for (const Case& c : cases) {
    const Status s = writeFileAtomic(c.Path, "new", 0644);
    ASSERT_FALSE(s.ok()) << c.Path;
    EXPECT_EQ(s.error().Message, c.Want) << c.Path;
    EXPECT_EQ(listDir(tmp.path()),
              (std::vector<std::string>{"SKILL.md", "assets"}))
        << c.Path;
    EXPECT_TRUE(listDir(tmp.path() + "/assets").empty()) << c.Path;
    EXPECT_EQ(skill::testing::readFile(target), "keep") << c.Path;
  }
}

TEST(FsTest, LastPathElement) {
  struct Case {
    std::string Input;
    std::string Want;
  };
  const Case cases[] = {
      {"", "."},                                   // empty
      {"x", "x"},                                  // no separator
      {"a/b", "b"},                                // slash
      {"a\\b", "b"},                               // backslash
      {"a/b/", "b"},                               // trailing separator
      {"a/b\\//", "b"},                            // mixed trailing separators
      {"C:\\work\\grab.page.js", "grab.page.js"},  // drive and backslashes
      {"C:grab.js", "grab.js"},                    // drive without separator
      {"C:", "\\"},                                // drive only
      {"C:\\", "\\"},                              // drive and root
      {"///", "\\"},                               // separators only
      {"/", "\\"},                                 // root
      {"ab:c", "ab:c"},             // colon not after one character
      {"dir/.js", ".js"},           // extension only
      {"目录/脚本.js", "脚本.js"},  // non-ASCII names
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lastPathElement(c.Input), c.Want) << c.Input;
  }
}

TEST(FsTest, ParentDir) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/b/c", "a/b"}, {"c", "."}, {"/c", "/"}, {"/a/c", "/a"}, {"", "."}};
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(parentDir(path), want) << path;
  }
}

TEST(FsTest, CleanAndJoinPath) {
  struct Case {
    std::string Input;
    std::string Want;
  };
  const Case cleanCases[] = {
      {"", "."},                              // empty
      {"./", "."},                            // current directory
      {"out/./pkgs//demo", "out/pkgs/demo"},  // "." and repeated "/"
      {"a/b/../c", "a/c"},                    // ".." drops one element
      {"a/..", "."},                          // nothing left
      {"a/../..", ".."},                      // ".." past the start stays
      {"../../x/..", "../.."},                // leading ".." kept
      {"../a/..", ".."},                      // ".." after ".." element
      {"/../a", "/a"},                        // no ".." above the root
      {"/a/..", "/"},                         // back to the root
      {"//a//b/", "/a/b"},                    // rooted, trailing "/"
      {"/", "/"},                             // root
      {"a/./b/.", "a/b"},                     // "." everywhere
      {"..a/b", "..a/b"},                     // "..a" is a name
  };
  for (const Case& c : cleanCases) {
    EXPECT_EQ(cleanPath(c.Input), c.Want) << c.Input;
  }

  struct JoinCase {
    std::string A;
    std::string B;
    std::string Want;
  };
  const JoinCase joinCases[] = {
      {"", "", ""},                              // both empty
      {"", "demo", "demo"},                      // first empty
      {"out", "", "out"},                        // second empty
      {"out/./pkgs/", "demo", "out/pkgs/demo"},  // cleaned
      {"/skills", "../x", "/x"},  // ".." resolved across the join
      {"a", "/b", "a/b"},         // rooted second part appended
  };
  for (const JoinCase& c : joinCases) {
    EXPECT_EQ(joinPath(c.A, c.B), c.Want) << c.A << " + " << c.B;
  }
}

TEST(FsTest, HomeDirAndErrnoText) {
  {
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(homeDir(), "/home/someone");
  }
  EXPECT_EQ(errnoText(EACCES), "permission denied");
  EXPECT_EQ(errnoText(ENOENT), "no such file or directory");
}

TEST(FsTest, WrapErrorPutsContextFirst) {
  const Result<std::string> read = readWholeFile("/nonexistent-dir/x.js");
  ASSERT_FALSE(read.ok());
  const Error wrapped = wrapError("读取 js_script_path 失败: ", read.error());
  EXPECT_EQ(
      wrapped.Message,
      "读取 js_script_path 失败: open /nonexistent-dir/x.js: no such file "
      "or directory");

  const Result<int> value = 7;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 7);
  const Status done = okStatus();
  EXPECT_TRUE(done.ok());
}

}  // namespace
}  // namespace skill
