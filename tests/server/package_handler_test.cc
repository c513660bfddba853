// GET /api/package: what a package folder holds, read from real files in
// temporary folders through the handler, the request errors, the memory
// budget, and over loopback HTTP the host and origin checks every API path
// gets.
#include "server/package_handler.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/byte_budget.h"
#include "core/json.h"
#include "generate/package_io.h"
#include "support/http_client.h"
#include "support/service_process.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::HttpResponse;
using testing::ScopedChdir;
using testing::ScopedTempDir;

// The package the real writer puts in "pkg"; "<" and the Chinese text come
// back unchanged through the reply's escapes.
const std::map<std::string, std::string>& writtenPackage() {
  // Built once on first use; these are the files and contents the writer puts in "pkg", with
  // assets/notes.md empty.
  static const std::map<std::string, std::string> files = {
      {"SKILL.toml", "name = \"demo\"\n"},
      {"SKILL.md", "# 演示 <demo>\n"},
      {"scripts/demo.js", "return rows;\n"},
      {"references/implementation-notes.md", "notes\n"},
      {"assets/notes.md", ""},
  };
  return files;
}

// Written to secret.txt outside every package. scripts/out.js in odd/ links to it, and no reply
// may ever contain this text.
constexpr char kSecret[] = "secret outside the package";

std::string errorBody(const std::string& message) {
  return "{\n  \"error\": \"" + message + "\"\n}";
}

// nullopt leaves the key out of the query entirely, which differs from an empty value: an absent
// tool drops the script entry, while "" is refused as invalid.
HttpRequest packageRequest(const std::string& method,
                           const std::optional<std::string>& path,
                           const std::optional<std::string>& tool = {}) {
  HttpRequest r;
  r.Method = method;
  r.Path = "/api/package";
  if (path) {
    r.Query.emplace("path", *path);
  }
  if (tool) {
    r.Query.emplace("tool", *tool);
  }
  return r;
}

// One files[] item. size is present only when given, so missing files carry none.
JsonValue entry(const std::string& path, const std::string& state,
                std::optional<uint64_t> size = std::nullopt) {
  JsonValue e = JsonValue::object();
  e["path"] = path;
  e["state"] = state;
  if (size) {
    e["size"] = *size;
  }
  return e;
}

// A readable text file. size counts bytes, not characters, so the Chinese line in SKILL.md counts
// in UTF-8 bytes.
JsonValue textEntry(const std::string& path, const std::string& content) {
  JsonValue e = entry(path, "file", content.size());
  e["content"] = content;
  return e;
}

JsonValue packageReply(const std::string& dir, bool exists,
                       const std::vector<JsonValue>& files) {
  JsonValue obj = JsonValue::object();
  obj["package_dir"] = dir;
  obj["exists"] = exists;
  obj["files"] = files;
  return obj;
}

// A temporary folder (by its physical path) holding:
//   pkg/      a package written by writePackage
//   odd/      a SKILL.toml over the cap, a SKILL.md that is not UTF-8,
//             scripts that are a FIFO, a folder and a link leading out,
//             notes reached through a link that stays inside, no assets
//   file.txt  a regular file
//   work/     an empty folder to resolve relative paths from
class PackageHandlerTest : public ::testing::Test {
 protected:
  // Builds the odd/ cases. SKILL.toml is one byte over the view cap, and SKILL.md has two bytes
  // that are not UTF-8 plus "abc", which is why its size is 5.
  void SetUp() override {
    ASSERT_TRUE(writePackage(root_ + "/pkg", writtenPackage()).ok());
    tmp_.write("secret.txt", kSecret);
    tmp_.write("file.txt", "not a folder");
    tmp_.write("work/keep", "");
    tmp_.write("odd/SKILL.toml",
               std::string(kMaxPackageViewFileBytes + 1, 'a'));
    tmp_.write("odd/SKILL.md",
               "\xff\xfe"
               "abc");
    tmp_.write("odd/inside.txt", "kept inside\n");
    tmp_.write("odd/scripts/dir.js/keep", "");
    // Opening a FIFO for reading blocks until a writer appears, so the handler has to reject it
    // without opening it.
    ASSERT_EQ(mkfifo((root_ + "/odd/scripts/fifo.js").c_str(), 0644), 0);
    ASSERT_EQ(symlink((root_ + "/secret.txt").c_str(),
                      (root_ + "/odd/scripts/out.js").c_str()),
              0);
    ASSERT_EQ(mkdir((root_ + "/odd/references").c_str(), 0755), 0);
    // The relative link resolves to odd/inside.txt, which stays inside the folder, so it is read
    // like a plain file.
    ASSERT_EQ(
        symlink("../inside.txt",
                (root_ + "/odd/references/implementation-notes.md").c_str()),
        0);
  }

  ScopedTempDir tmp_;
  // Declared after tmp_, so it is built from an existing folder. The canonical form matches the
  // resolved paths the handler reports.
  const std::string root_ = std::filesystem::canonical(tmp_.path()).string();
};

// Entries always come in the order SKILL.toml, SKILL.md, the script (only when a tool is given),
// the notes and then the assets. An absent folder still lists every file as missing, with exists
// false.
TEST_F(PackageHandlerTest, DescribesFiles) {
  ScopedChdir inWork(root_ + "/work");
  const auto& pkg = writtenPackage();
  const std::vector<JsonValue> pkgFiles = {
      textEntry("SKILL.toml", pkg.at("SKILL.toml")),
      textEntry("SKILL.md", pkg.at("SKILL.md")),
      textEntry("references/implementation-notes.md",
                pkg.at("references/implementation-notes.md")),
      textEntry("assets/notes.md", ""),
  };
  std::vector<JsonValue> pkgWithScript = pkgFiles;
  // Inserting at index 2 puts the script third, between SKILL.md and the notes.
  pkgWithScript.insert(pkgWithScript.begin() + 2,
                       textEntry("scripts/demo.js", pkg.at("scripts/demo.js")));
  // The odd folder's files around its script entry.
  const auto oddFiles = [](const JsonValue& script) {
    return std::vector<JsonValue>{
        entry("SKILL.toml", "too_large", kMaxPackageViewFileBytes + 1),
        entry("SKILL.md", "not_text", 5),
        script,
        textEntry("references/implementation-notes.md", "kept inside\n"),
        entry("assets/notes.md", "missing"),
    };
  };
  struct Case {
    const char* comment;
    std::string path;
    std::optional<std::string> tool;
    JsonValue want;
  } cases[] = {
      {"no folder: every file missing", root_ + "/none", "demo",
       packageReply(
           root_ + "/none", false,
           {entry("SKILL.toml", "missing"), entry("SKILL.md", "missing"),
            entry("scripts/demo.js", "missing"),
            entry("references/implementation-notes.md", "missing"),
            entry("assets/notes.md", "missing")})},
      {"written package without a tool: no script entry", root_ + "/pkg",
       std::nullopt, packageReply(root_ + "/pkg", true, pkgFiles)},
      {"written package with its tool", root_ + "/pkg", "demo",
       packageReply(root_ + "/pkg", true, pkgWithScript)},
      {"relative with '..', resolved lexically", " ../work/../pkg/./ ", "demo",
       packageReply(root_ + "/pkg", true, pkgWithScript)},
      {"another tool's script is missing", root_ + "/pkg", "other",
       packageReply(root_ + "/pkg", true,
                    {pkgWithScript[0], pkgWithScript[1],
                     entry("scripts/other.js", "missing"), pkgWithScript[3],
                     pkgWithScript[4]})},
      {"script is a FIFO, never opened", "../odd", "fifo",
       packageReply(root_ + "/odd", true,
                    oddFiles(entry("scripts/fifo.js", "unreadable")))},
      {"script is a folder", "../odd", "dir",
       packageReply(root_ + "/odd", true,
                    oddFiles(entry("scripts/dir.js", "unreadable")))},
      {"script links out of the folder", "../odd", "out",
       packageReply(root_ + "/odd", true,
                    oddFiles(entry("scripts/out.js", "unreadable")))},
  };
  for (const Case& c : cases) {
    // No budget is passed, and every read in these cases still goes ahead.
    const HttpReply w =
        packageHandler(packageRequest("GET", c.path, c.tool), nullptr);
    ASSERT_EQ(w.Status, 200) << c.comment << "\n" << w.Body;
    Result<JsonValue> got = parseJson(w.Body);
    ASSERT_TRUE(got.ok()) << c.comment;
    EXPECT_EQ(*got, c.want) << c.comment << "\n" << w.Body;
    EXPECT_EQ(w.Body.find(kSecret), std::string::npos) << c.comment;
    EXPECT_NE(w.header("Access-Control-Allow-Origin"), nullptr) << c.comment;
  }
}

// The body must match text for text: keys in ascending order ("exists", "files", "package_dir")
// with two-space indents. Tools that are empty, contain a dot or slash, or exceed 128 bytes are
// refused.
TEST_F(PackageHandlerTest, Replies) {
  // 128 bytes is the longest accepted tool name; adding one more 't' makes 129, which is refused.
  const std::string longTool(128, 't');
  struct Case {
    const char* comment;
    std::string method;
    std::optional<std::string> path;
    std::optional<std::string> tool;
    int status;
    std::string body;  // whole body
  } cases[] = {
      {"no folder, indented with keys ascending", "GET", root_ + "/none", "t",
       200,
       "{\n  \"exists\": false,\n  \"files\": [\n"
       "    {\n      \"path\": \"SKILL.toml\",\n      \"state\": \"missing\"\n"
       "    },\n"
       "    {\n      \"path\": \"SKILL.md\",\n      \"state\": \"missing\"\n"
       "    },\n"
       "    {\n      \"path\": \"scripts/t.js\",\n"
       "      \"state\": \"missing\"\n    },\n"
       "    {\n      \"path\": \"references/implementation-notes.md\",\n"
       "      \"state\": \"missing\"\n    },\n"
       "    {\n      \"path\": \"assets/notes.md\",\n"
       "      \"state\": \"missing\"\n    }\n"
       "  ],\n  \"package_dir\": \"" +
           root_ + "/none\"\n}"},
      {"no path", "GET", std::nullopt, std::nullopt, 400,
       errorBody("missing path")},
      {"blank path", "GET", " \t", "demo", 400, errorBody("missing path")},
      {"NUL byte", "GET", root_ + std::string("/pkg\0x", 6), std::nullopt, 400,
       errorBody("invalid path")},
      {"a regular file", "GET", root_ + "/file.txt", std::nullopt, 400,
       errorBody("not a directory")},
      {"tool leaving scripts/", "GET", root_ + "/pkg", "../SKILL", 400,
       errorBody("invalid tool")},
      {"empty tool", "GET", root_ + "/pkg", "", 400, errorBody("invalid tool")},
      {"tool with a dot", "GET", root_ + "/pkg", "demo.js", 400,
       errorBody("invalid tool")},
      {"tool of 129 bytes", "GET", root_ + "/pkg", longTool + "t", 400,
       errorBody("invalid tool")},
      {"POST", "POST", root_ + "/pkg", std::nullopt, 405,
       errorBody("method not allowed")},
      {"preflight", "OPTIONS", std::nullopt, std::nullopt, 204, ""},
  };
  for (const Case& c : cases) {
    const HttpReply w =
        packageHandler(packageRequest(c.method, c.path, c.tool), nullptr);
    EXPECT_EQ(w.Status, c.status) << c.comment;
    EXPECT_EQ(w.Body, c.body) << c.comment;
    const std::string* origin = w.header("Access-Control-Allow-Origin");
    ASSERT_NE(origin, nullptr) << c.comment;
    EXPECT_EQ(*origin, "*") << c.comment;
  }
  // The longest tool name is taken.
  const HttpReply w =
      packageHandler(packageRequest("GET", root_ + "/pkg", longTool), nullptr);
  EXPECT_EQ(w.Status, 200);
  EXPECT_NE(w.Body.find("\"scripts/" + longTool + ".js\""), std::string::npos);
}

// Reading files needs the budget; a folder that is not there reads nothing.
TEST_F(PackageHandlerTest, SpentBudgetIsBusy) {
  // A 1024-byte budget with no wait. Reserving all of it leaves nothing, so reading pkg gets 503
  // at once, while the absent folder needs no reads and still gets 200.
  const auto budget = ByteBudget::create(1024, std::chrono::milliseconds(0));
  std::optional<ByteReservation> other = budget->reserve(1024);
  ASSERT_TRUE(other);
  HttpReply w = packageHandler(packageRequest("GET", root_ + "/pkg", "demo"),
                               budget.get());
  EXPECT_EQ(w.Status, 503);
  EXPECT_EQ(w.Body, errorBody("server busy"));
  w = packageHandler(packageRequest("GET", root_ + "/none", "demo"),
                     budget.get());
  EXPECT_EQ(w.Status, 200) << w.Body;
  // Releasing the other reservation frees the budget, so the same request now succeeds.
  other.reset();
  w = packageHandler(packageRequest("GET", root_ + "/pkg", "demo"),
                     budget.get());
  EXPECT_EQ(w.Status, 200) << w.Body;
}

// Through the built binary's service: a normal request is answered, and a
// foreign Host or a cross-site page is refused exactly as for /api/check.
TEST(PackageHandlerHttpTest, GuardedLikeOtherApiPaths) {
  // The relative path=pkg comes back as the canonical work/pkg, so the service resolves it from
  // the folder it was started with.
  ScopedTempDir work;
  ASSERT_TRUE(writePackage(work.path() + "/pkg", writtenPackage()).ok());
  const std::string pkg =
      std::filesystem::canonical(work.path()).string() + "/pkg";
  testing::ServiceProcess service(work.path());
  ASSERT_TRUE(service.running());

  HttpResponse r = testing::request(service.port(), "GET",
                                    "/api/package?path=pkg&tool=demo");
  ASSERT_EQ(r.Status, 200) << r.Raw;
  EXPECT_EQ(r.Headers["content-type"], "application/json; charset=utf-8");
  Result<JsonValue> got = parseJson(r.Body);
  ASSERT_TRUE(got.ok()) << r.Body;
  EXPECT_EQ((*got)["package_dir"], pkg);
  EXPECT_EQ((*got)["exists"], true);
  // Index 2 is the script entry, because a tool is given.
  EXPECT_EQ((*got)["files"][2], textEntry("scripts/demo.js", "return rows;\n"));

  const std::string port = std::to_string(service.port());
  struct Case {
    const char* comment;
    std::string host;
    std::string headers;
    std::string error;
  } cases[] = {
      {"foreign host", "evil.example", "", "forbidden host"},
      {"foreign host with the port", "evil.example:" + port, "",
       "forbidden host"},
      {"foreign origin", "127.0.0.1:" + port, "Origin: http://evil.example\r\n",
       "forbidden origin"},
      {"cross-site fetch", "127.0.0.1:" + port,
       "Sec-Fetch-Site: cross-site\r\n", "forbidden origin"},
  };
  // Each guard case sends the same raw request to /api/check and /api/package and requires
  // identical status, body and headers, so the package path gets the same host and origin refusal.
  for (const Case& c : cases) {
    // sendRaw writes the HTTP text directly, so Host and extra headers can take any value;
    // Connection: close ends each exchange.
    const auto send = [&](const std::string& path) {
      return testing::sendRaw(
          service.port(), "GET " + path +
                              "?path=pkg HTTP/1.1\r\nHost: " + c.host + "\r\n" +
                              c.headers + "Connection: close\r\n\r\n");
    };
    HttpResponse check = send("/api/check");
    HttpResponse package = send("/api/package");
    // The two replies may straddle a second.
    check.Headers.erase("date");
    package.Headers.erase("date");
    EXPECT_EQ(package.Status, 403) << c.comment << "\n" << package.Raw;
    EXPECT_EQ(package.Body, errorBody(c.error)) << c.comment;
    EXPECT_EQ(package.Status, check.Status) << c.comment;
    EXPECT_EQ(package.Body, check.Body) << c.comment;
    EXPECT_EQ(package.Headers, check.Headers) << c.comment;
  }
}

}  // namespace
}  // namespace skill
