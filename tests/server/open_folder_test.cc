// Tests for running the desktop opener: a fake xdg-open first on PATH
// records what it receives, so the tests see exactly one argument per call,
// discarded standard streams, and the failures of a missing or failing
// opener.
#include "server/open_folder.h"

#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_util.h"

namespace skill {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;

using testing::ScopedChdir;

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A descriptor the service holds without close-on-exec, at a number no
// shell uses for itself.
constexpr int kServiceFd = 200;

class OpenFolderTest : public ::testing::Test {
 protected:
  OpenFolderTest() { EXPECT_EQ(mkdir(bin_.c_str(), 0755), 0); }

  // Installs bin/xdg-open running `body` under /bin/sh.
  void installOpener(const std::string& body, mode_t mode = 0755) {
    const std::string path = bin_ + "/xdg-open";
    ScopedTempDir::writeAbsolute(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  // An opener that logs its argument count, each argument, where its three
  // standard streams lead and whether it inherited kServiceFd.
  void installRecordingOpener() {
    installOpener(
        "log=" + log_ +
        "\n"
        "printf 'argc=%s\\n' \"$#\" >> \"$log\"\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
        // Read into variables first: a command with its own
        // redirection may run with the shell's streams moved.
        "in=$(readlink /proc/$$/fd/0)\n"
        "out=$(readlink /proc/$$/fd/1)\n"
        "err=$(readlink /proc/$$/fd/2)\n"
        "printf '%s\\n%s\\n%s\\n' \"$in\" \"$out\" \"$err\" >> \"$log\"\n"
        "[ -e /proc/$$/fd/200 ] && echo inherited >> \"$log\"\n"
        "echo noise; echo noise >&2\n"
        "exit 0\n");
  }

  ScopedTempDir tmp_;
  const std::string bin_ = tmp_.path() + "/bin";
  const std::string log_ = tmp_.path() + "/args.log";
  ScopedEnv path_{"PATH", bin_ + ":/usr/bin:/bin"};
};

TEST_F(OpenFolderTest, PassesThePathAsOneLiteralArgument) {
  installRecordingOpener();
  const std::string work = tmp_.path() + "/work";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  ScopedChdir inWork(work);
  const int held = fcntl(STDERR_FILENO, F_DUPFD, kServiceFd);
  ASSERT_EQ(held, kServiceFd);

  const char* const names[] = {
      "plain",
      "two  spaces and trailing ",
      // Everything a shell or the Windows command interpreter would act on.
      "q\"uo'te; $(touch pwned) `touch pwned` & | % ! ( ) ^ < > * ? ~ \\ #",
      "%PATH%!PATH!$PATH${HOME}",
      "line\nbreak\ttab",
      "中文 目录",
  };
  for (const char* name : names) {
    const std::string dir = work + "/" + name;
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << name;
    unlink(log_.c_str());
    const OpenFolderResult got = openFolder(dir);
    EXPECT_TRUE(got.ok()) << name << ": " << got.Message;
    EXPECT_EQ(testing::readFile(log_),
              "argc=1\n" + dir + "\n/dev/null\n/dev/null\n/dev/null\n")
        << name;
  }
  close(held);
  EXPECT_FALSE(exists(work + "/pwned"));
  EXPECT_FALSE(exists(tmp_.path() + "/pwned"));
}

TEST_F(OpenFolderTest, Failures) {
  struct Case {
    const char* comment;
    const char* opener;  // script body; nullptr installs none
    mode_t mode;
    OpenFolderFailure wantFailure;
    std::string wantMessage;
  } cases[] = {
      {"no opener on PATH", nullptr, 0755, OpenFolderFailure::ProgramNotFound,
       "program not found"},
      {"non-zero exit", "exit 3\n", 0755, OpenFolderFailure::Other,
       "exit status 3"},
      {"killed", "kill -9 $$\n", 0755, OpenFolderFailure::Other,
       "terminated by signal 9"},
      {"found but not executable", "exit 0\n", 0644, OpenFolderFailure::Other,
       "start xdg-open: permission denied"},
  };
  // Only the fake's folder, so an opener installed on this machine never
  // stands in for a missing one.
  ScopedEnv onlyBin("PATH", bin_);
  for (const Case& c : cases) {
    unlink((bin_ + "/xdg-open").c_str());
    if (c.opener != nullptr) {
      installOpener(c.opener, c.mode);
    }
    const OpenFolderResult got = openFolder(tmp_.path());
    EXPECT_EQ(got.Failure, c.wantFailure) << c.comment;
    EXPECT_EQ(got.Message, c.wantMessage) << c.comment;
  }
}

}  // namespace
}  // namespace skill
