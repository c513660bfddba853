// `cmake --install` of this build into a temporary DESTDIR, the way
// `make install` and the Debian package lay it out: the installed program
// converts, and its service serves the installed page from any folder.
#include <filesystem>
#include <set>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json.h"
#include "support/http_client.h"
#include "support/service_process.h"
#include "test_util.h"

namespace skill {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::request;
using testing::ScopedTempDir;

// Regular files under `root`, as paths relative to it.
std::set<std::string> filesUnder(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files.insert(fs::relative(entry.path(), root).string());
    }
  }
  return files;
}

// The page files of the source tree that an install must carry: all of
// web/ (with the libraries in vendor/) but for hidden files, editor
// leftovers and the npm project the libraries are bundled from.
std::set<std::string> pageFiles() {
  std::set<std::string> files;
  for (const std::string& f : filesUnder(SKILL_WEB)) {
    const std::string name = fs::path(f).filename().string();
    if (name.front() != '.' && name.back() != '~' &&
        fs::path(f).extension() != ".swp" &&
        f.find("node_modules") == std::string::npos && name != "package.json" &&
        name != "package-lock.json" && f.rfind("bundles/", 0) != 0) {
      files.insert(f);
    }
  }
  return files;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto r = testing::runProgram(
        SKILL_CMAKE, {"--install", SKILL_BUILD_DIR, "--prefix", "/usr"},
        dest_.path(), {"DESTDIR=" + dest_.path()});
    ASSERT_EQ(r.Status, 0) << r.Stdout << r.Stderr;
    binary_ = dest_.path() + "/usr/bin/skill-convertor";
  }

  ScopedTempDir dest_;
  ScopedTempDir empty_;  // a working folder without web/
  std::string binary_;
};

// The install holds the executable and exactly the page's files, byte for
// byte: nothing of the tests or benchmarks, nothing of the page missing.
TEST_F(InstallTest, InstallsProgramAndPageOnly) {
  std::set<std::string> expected = {"usr/bin/skill-convertor"};
  for (const std::string& f : pageFiles()) {
    expected.insert("usr/share/skill-convertor/web/" + f);
    EXPECT_EQ(readFile(dest_.path() + "/usr/share/skill-convertor/web/" + f),
              readFile(std::string(SKILL_WEB) + "/" + f))
        << f;
  }
  ASSERT_TRUE(expected.count("usr/share/skill-convertor/web/index.html"));
  ASSERT_TRUE(expected.count("usr/share/skill-convertor/web/vendor/fflate.js"));
  EXPECT_EQ(filesUnder(dest_.path()), expected);
  EXPECT_EQ(access(binary_.c_str(), X_OK), 0);
}

TEST_F(InstallTest, InstalledProgramConverts) {
  const auto r = testing::runProgram(
      binary_,
      {"-js-script-path", SKILL_EXAMPLES "/product-list.js", "-skill-domain",
       "https://shop.example/list", "-no-ai"},
      empty_.path(), {"HOME=" + empty_.path()});
  ASSERT_EQ(r.Status, 0) << r.Stderr;
  Result<JsonValue> json = parseJson(r.Stdout);
  ASSERT_TRUE(json.ok()) << r.Stdout;
  EXPECT_EQ((*json)["skill_name"], "product-list");
}

// Started from a folder without web/, the installed service finds the page
// beside itself, also when reached through a symbolic link elsewhere (as
// from a PATH folder); a web/ folder in the working directory still wins.
TEST_F(InstallTest, InstalledServiceServesItsPageFromAnyFolder) {
  const std::string index = readFile(std::string(SKILL_WEB) + "/index.html");
  const std::string mainJs = readFile(std::string(SKILL_WEB) + "/js/main.js");
  {
    testing::ServiceProcess service(empty_.path(), {}, binary_);
    ASSERT_TRUE(service.running()) << service.stderrText();
    const auto page = request(service.port(), "GET", "/");
    EXPECT_EQ(page.Status, 200);
    EXPECT_EQ(page.Body, index);
    EXPECT_EQ(request(service.port(), "GET", "/js/main.js").Body, mainJs);
    EXPECT_EQ(request(service.port(), "GET", "/api/config").Status, 200);
  }
  {
    ScopedTempDir links;
    const std::string link = links.path() + "/skill-convertor";
    fs::create_symlink(binary_, link);
    testing::ServiceProcess service(empty_.path(), {}, link);
    ASSERT_TRUE(service.running()) << service.stderrText();
    EXPECT_EQ(request(service.port(), "GET", "/").Body, index);
  }
  {
    ScopedTempDir work;
    work.write("web/index.html", "<p>local</p>\n");
    testing::ServiceProcess service(work.path(), {}, binary_);
    ASSERT_TRUE(service.running()) << service.stderrText();
    EXPECT_EQ(request(service.port(), "GET", "/").Body, "<p>local</p>\n");
    // Only the local folder counts now: the installed script is not mixed in.
    EXPECT_EQ(request(service.port(), "GET", "/js/main.js").Status, 404);
  }
}

}  // namespace
}  // namespace skill
