// lookAtFile on real files in a temporary folder: kinds, sizes, links that
// stay inside or lead out, the read cap, and files never opened.
#include "core/file_look.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_util.h"

namespace skill {
namespace {

using testing::ScopedTempDir;

TEST(FileLookTest, Cases) {
  ScopedTempDir tmp;
  ScopedTempDir outside;
  const std::string root = tmp.path() + "/pkg";
  tmp.write("pkg/a.txt", "hello");
  tmp.write("pkg/sub/empty.txt", "");
  // Eleven bytes is one more than the read cap of 10 passed to lookAtFile below, so this file is
  // sized but its text is not returned.
  tmp.write("pkg/big.txt", std::string(11, 'x'));
  outside.write("secret.txt", "secret");
  // The relative target is resolved from sub, so the link lands on pkg/a.txt and stays inside the
  // folder.
  ASSERT_EQ(symlink("../a.txt", (root + "/sub/link.txt").c_str()), 0);
  // An absolute target in the second temporary folder, expected to be reported as Outside rather
  // than followed.
  ASSERT_EQ(symlink((outside.path() + "/secret.txt").c_str(),
                    (root + "/out.txt").c_str()),
            0);
  // Points at a name that does not exist, so it is expected as Missing like an absent file.
  ASSERT_EQ(symlink("none.txt", (root + "/dangling.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);

  // An empty wantError means no error is expected, and a nullopt wantText means no text was read.
  struct Case {
    std::string relative;
    FileRead read;
    FileKind wantKind;
    uint64_t wantSize;
    std::optional<std::string> wantText;
    std::string wantError;
  } cases[] = {
      {"a.txt", FileRead::Text, FileKind::Regular, 5, "hello", ""},
      // Only looked at: no text.
      {"a.txt", FileRead::Stat, FileKind::Regular, 5, std::nullopt, ""},
      {"sub/empty.txt", FileRead::Text, FileKind::Regular, 0, "", ""},
      {"sub/link.txt", FileRead::Text, FileKind::Regular, 5, "hello", ""},
      {"out.txt", FileRead::Text, FileKind::Outside, 0, std::nullopt,
       "leads outside the folder"},
      {"sub/../../pkg-other", FileRead::Stat, FileKind::Missing, 0,
       std::nullopt, ""},
      {"none.txt", FileRead::Text, FileKind::Missing, 0, std::nullopt, ""},
      {"dangling.txt", FileRead::Text, FileKind::Missing, 0, std::nullopt, ""},
      {"a.txt/x", FileRead::Stat, FileKind::Missing, 0, std::nullopt, ""},
      {std::string("a.txt\0x", 7), FileRead::Text, FileKind::Missing, 0,
       std::nullopt, ""},
      {"sub", FileRead::Text, FileKind::Other, 0, std::nullopt,
       "is a directory"},
      // Never opened, so the look does not wait for a writer.
      {"fifo", FileRead::Text, FileKind::Other, 0, std::nullopt,
       "not a regular file"},
      {"big.txt", FileRead::Text, FileKind::Regular, 11, std::nullopt,
       "exceeds 0 MiB"},
  };
  for (const Case& c : cases) {
    // The last argument is the read cap in bytes; the big.txt case shows it written as 0 MiB in
    // the error.
    const FileLook look = lookAtFile(root, c.relative, c.read, 10);
    // Each check streams the relative path so that a failure names its case.
    EXPECT_EQ(look.Kind, c.wantKind) << c.relative;
    EXPECT_EQ(look.Size, c.wantSize) << c.relative;
    EXPECT_EQ(look.Text, c.wantText) << c.relative;
    EXPECT_EQ(look.Error, c.wantError) << c.relative;
  }
}

}  // namespace
}  // namespace skill
