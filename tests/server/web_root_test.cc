// The choice of the page folder between the working directory's web/ and
// the copy installed beside the executable, on real folders.
#include "server/web_root.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "test_util.h"

namespace skill {
namespace {

using testing::ScopedChdir;
using testing::ScopedTempDir;

// An installed layout <prefix>/bin/skill-convertor with the page in
// <prefix>/share/skill-convertor/web, and an empty working folder.
class WebRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = prefix_.write("bin/skill-convertor", "");
    prefix_.write("share/skill-convertor/web/index.html", "<p>installed</p>\n");
    installed_ = prefix_.path() + "/share/skill-convertor/web";
  }

  ScopedTempDir prefix_;
  ScopedTempDir work_;
  std::string exe_;
  std::string installed_;
};

TEST_F(WebRootTest, InstalledPageWhenTheWorkingFolderHasNone) {
  ScopedChdir in(work_.path());
  EXPECT_EQ(findWebRoot(exe_), installed_);
  // A file named "web" is not a page folder.
  work_.write("web", "not a folder");
  EXPECT_EQ(findWebRoot(exe_), installed_);
}

TEST_F(WebRootTest, WorkingFolderWebWins) {
  work_.write("web/index.html", "<p>local</p>\n");
  ScopedChdir in(work_.path());
  EXPECT_EQ(findWebRoot(exe_), "web");
}

// Without either folder the service keeps serving "web" (404 until it
// appears), and an executable path it cannot place changes nothing.
TEST_F(WebRootTest, FallsBackToWorkingFolderName) {
  ScopedChdir in(work_.path());
  std::filesystem::remove_all(installed_);
  EXPECT_EQ(findWebRoot(exe_), "web");
  EXPECT_EQ(findWebRoot(""), "web");
  EXPECT_EQ(findWebRoot("skill-convertor"), "web");
}

}  // namespace
}  // namespace skill
