// Tests for the open-folder endpoint: the path checks that come before any
// program runs, relative paths, and the replies for the opener's outcomes.
#include "server/open_dir_handler.h"

#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_util.h"

namespace skill {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;

using testing::ScopedChdir;

// Gives "" if getcwd fails, for instance when the path does not fit 4096 bytes. The physical path
// is needed because the handler reports resolved folders.
std::string currentDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

std::string errorBody(const std::string& message) {
  return "{\n  \"error\": \"" + message + "\"\n}";
}

// The success body: ok true and the cleaned absolute target_dir, in that order.
std::string okBody(const std::string& dir) {
  return "{\n  \"ok\": true,\n  \"target_dir\": \"" + dir + "\"\n}";
}

// One emplace per path, so two paths give two values under the same "path" key, which is what the
// first-value case relies on.
HttpRequest request(const std::string& method,
                    const std::vector<std::string>& paths) {
  HttpRequest r;
  r.Method = method;
  r.Path = "/api/open-dir";
  for (const std::string& p : paths) {
    r.Query.emplace("path", p);
  }
  return r;
}

class OpenDirHandlerTest : public ::testing::Test {
 protected:
  // Lays out bin/ for the fake opener, plus work/rel and the regular file work/file.txt for the
  // path checks.
  OpenDirHandlerTest() {
    EXPECT_EQ(mkdir(bin_.c_str(), 0755), 0);
    EXPECT_EQ(mkdir(work_.c_str(), 0755), 0);
    EXPECT_EQ(mkdir((work_ + "/rel").c_str(), 0755), 0);
    tmp_.write("work/file.txt", "not a folder");
  }

  // Installs a fake xdg-open that logs its arguments and ends with `exit`.
  void installOpener(int exitStatus) {
    // The script appends one line per argument, so the log holds exactly the argument list of each
    // run.
    const std::string path = bin_ + "/xdg-open";
    ScopedTempDir::writeAbsolute(
        path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " +
                  log_ + "; done\nexit " + std::to_string(exitStatus) + "\n");
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  ScopedTempDir tmp_;
  const std::string bin_ = tmp_.path() + "/bin";
  const std::string work_ = tmp_.path() + "/work";
  const std::string log_ = tmp_.path() + "/args.log";
  // Only the fake's folder: an opener installed on this machine never runs.
  ScopedEnv path_{"PATH", bin_};
};

// Each case checks the reply and the log. The cases with an empty wantLog prove that invalid paths
// are refused before the opener ever runs.
TEST_F(OpenDirHandlerTest, Replies) {
  ScopedChdir inWork(work_);
  const std::string cwd = currentDir();  // physical form of work_
  struct Case {
    const char* comment;
    std::string method;
    std::vector<std::string> paths;
    int opener;  // exit status of the fake opener; -1 installs none
    int wantStatus;
    std::string wantBody;
    std::string wantLog;  // the opener's arguments, "" when it must not run
  } cases[] = {
      {"preflight", "OPTIONS", {}, 0, 204, "", ""},
      {"POST", "POST", {cwd}, 0, 405, errorBody("method not allowed"), ""},
      {"no path", "GET", {}, 0, 400, errorBody("missing path"), ""},
      {"blank path",
       "GET",
       {" \t\u3000"},
       0,
       400,
       errorBody("missing path"),
       ""},
      {"a NUL byte",
       "GET",
       {std::string("rel\0x", 5)},
       0,
       400,
       errorBody("invalid path"),
       ""},
      {"a file",
       "GET",
       {"file.txt"},
       0,
       400,
       errorBody("target directory not found"),
       ""},
      {"nothing there",
       "GET",
       {cwd + "/none"},
       0,
       400,
       errorBody("target directory not found"),
       ""},
      {"relative, padded and uncleaned",
       "GET",
       {"  ./rel/../rel/ "},
       0,
       200,
       okBody(cwd + "/rel"),
       cwd + "/rel\n"},
      {"absolute with doubled slashes",
       "GET",
       {cwd + "//rel/."},
       0,
       200,
       okBody(cwd + "/rel"),
       cwd + "/rel\n"},
      {"the first of two values",
       "GET",
       {"rel", "file.txt"},
       0,
       200,
       okBody(cwd + "/rel"),
       cwd + "/rel\n"},
      {"the opener fails",
       "GET",
       {"rel"},
       3,
       500,
       errorBody("exit status 3"),
       cwd + "/rel\n"},
      {"no opener",
       "GET",
       {"rel"},
       -1,
       500,
       errorBody("open command not available"),
       ""},
  };
  for (const Case& c : cases) {
    // Removing the log and the opener before each case keeps one case's run from showing up in the
    // next, and makes the -1 case truly have no opener.
    unlink(log_.c_str());
    unlink((bin_ + "/xdg-open").c_str());
    if (c.opener >= 0) {
      installOpener(c.opener);
    }
    const HttpReply w = openDirHandler(request(c.method, c.paths));
    EXPECT_EQ(w.Status, c.wantStatus) << c.comment;
    EXPECT_EQ(w.Body, c.wantBody) << c.comment;
    // "  ./rel/../rel/ " is trimmed, joined to cwd and cleaned, so the opener receives cwd +
    // "/rel".
    EXPECT_EQ(testing::readFile(log_), c.wantLog) << c.comment;
    // CORS headers come on every reply, errors and preflight included.
    ASSERT_NE(w.header("Access-Control-Allow-Origin"), nullptr) << c.comment;
    EXPECT_EQ(*w.header("Access-Control-Allow-Origin"), "*") << c.comment;
    EXPECT_EQ(*w.header("Access-Control-Allow-Headers"), "Content-Type");
    EXPECT_EQ(*w.header("Access-Control-Allow-Methods"), "GET,POST,OPTIONS");
  }
}

}  // namespace
}  // namespace skill
