// GET /api/check on the built binary's service over loopback HTTP: the
// report (the command line's, without its line feed), path errors, the
// method replies, and the origin checks every API path gets.
#include "server/check_handler.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/service_process.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::HttpResponse;
using testing::ScopedTempDir;

std::string errorBody(const std::string& message) {
  return "{\n  \"error\": \"" + message + "\"\n}";
}

TEST(CheckHandlerTest, RepliesOverHttp) {
  ScopedTempDir home;
  ScopedTempDir work;
  std::filesystem::copy(std::string(SKILL_TESTDATA) + "/check/two-tools",
                        work.path() + "/pkg",
                        std::filesystem::copy_options::recursive);
  work.write("file.txt", "not a folder");
  const std::string pkg =
      std::filesystem::canonical(work.path()).string() + "/pkg";
  // The command line's report for the same folder, which fails a check:
  // the reply is still 200.
  const testing::RunResult cli =
      testing::runBinary({"-check", pkg}, work.path(), {"HOME=" + home.path()});
  ASSERT_EQ(cli.Status, 1) << cli.Stderr;
  const std::string report = cli.Stdout.substr(0, cli.Stdout.size() - 1);

  testing::ServiceProcess service(work.path());
  ASSERT_TRUE(service.running());
  struct Case {
    const char* what;
    std::string method;
    std::string target;
    std::string headers;
    int status;
    std::string body;  // whole body, or "" for none
  } cases[] = {
      {"relative path", "GET", "/api/check?path=pkg", "", 200, report},
      {"absolute, padded and uncleaned", "GET",
       "/api/check?path=%20" + pkg + "/./%20", "", 200, report},
      {"no path", "GET", "/api/check", "", 400, errorBody("missing path")},
      {"no such folder", "GET", "/api/check?path=none", "", 404,
       errorBody("target directory not found")},
      {"a file", "GET", "/api/check?path=file.txt", "", 404,
       errorBody("target directory not found")},
      {"preflight", "OPTIONS", "/api/check", "", 204, ""},
      {"POST", "POST", "/api/check?path=pkg", "", 405,
       errorBody("method not allowed")},
      // Refused like /api/open-dir: a page of another site may not read
      // the user's files through the service.
      {"cross-site fetch", "GET", "/api/check?path=pkg",
       "Sec-Fetch-Site: cross-site\r\n", 403, errorBody("forbidden origin")},
      {"foreign origin", "GET", "/api/check?path=pkg",
       "Origin: http://evil.example\r\n", 403, errorBody("forbidden origin")},
      {"same-origin page", "GET", "/api/check?path=pkg",
       "Origin: http://127.0.0.1:" + std::to_string(service.port()) +
           "\r\nSec-Fetch-Site: same-origin\r\n",
       200, report},
  };
  for (const Case& c : cases) {
    HttpResponse r =
        testing::request(service.port(), c.method, c.target, "", c.headers);
    EXPECT_EQ(r.Status, c.status) << c.what << "\n" << r.Raw;
    EXPECT_EQ(r.Body, c.body) << c.what;
    EXPECT_EQ(r.Headers["access-control-allow-origin"], "*") << c.what;
    EXPECT_EQ(r.Headers["access-control-allow-methods"], "GET,POST,OPTIONS")
        << c.what;
    if (c.status == 200) {
      EXPECT_EQ(r.Headers["content-type"], "application/json; charset=utf-8")
          << c.what;
    }
  }
}

}  // namespace
}  // namespace skill
