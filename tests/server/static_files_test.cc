// Tests for the static file route: the path mapping onto the web folder and
// the file responder's headers, conditional and range requests.
#include "server/static_files.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "http/http_message.h"
#include "test_util.h"

namespace skill {
namespace {

using skill::testing::ScopedTempDir;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Only digits.txt gets this time, plus half a second. kFileDate must stay the HTTP date of this
// same whole second, because the Last-Modified, If-Range and conditional checks compare against
// it.
constexpr int64_t kFileTime = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT
constexpr const char* kFileDate = "Tue, 14 Nov 2023 22:13:20 GMT";

// This is the exact, ordered header list expected on an error reply that carries no CORS headers.
// Because it is compared as a vector, an extra header or a change of order fails the check.
const HeaderList kPlainTextHeaders = {
    {"Content-Type", "text/plain; charset=utf-8"},
    {"X-Content-Type-Options", "nosniff"},
};

std::string headerOrNone(const HttpReply& reply, const std::string& name) {
  const std::string* value = reply.header(name);
  return value == nullptr ? "<none>" : *value;
}

// This is true only when all three CORS headers carry exactly these values. A reply with only some
// of them, or with other values, counts as having no CORS.
bool hasCors(const HttpReply& reply) {
  return headerOrNone(reply, "Access-Control-Allow-Origin") == "*" &&
         headerOrNone(reply, "Access-Control-Allow-Headers") ==
             "Content-Type" &&
         headerOrNone(reply, "Access-Control-Allow-Methods") ==
             "GET,POST,OPTIONS";
}

// Sets the modification time to kFileTime and half a second.
void setFileTime(const std::string& path) {
  // utimensat takes the access time first and the modification time second. Both are set to
  // kFileTime plus 500000000 nanoseconds, which is half a second.
  const struct timespec times[2] = {{kFileTime, 500000000},
                                    {kFileTime, 500000000}};
  // In a void helper, ASSERT_EQ returns only from the helper. SetUp goes on, so a failure here
  // also shows up later as mismatched dates.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The fixture builds a fresh tree for each test. It holds the pages, a nested index, a folder
// without an index, a ten-byte file with a fixed time, an empty file, and secret.txt one level
// above the web folder so that escapes can be tested.
class StaticHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // web_ is the folder handed to staticHandler. The temporary root above it holds secret.txt,
    // which can only be reached by climbing out of web_.
    web_ = tmp_.path() + "/web";
    tmp_.write("web/index.html", "<!doctype html><p>home</p>\n");
    tmp_.write("web/app.js", "console.log(1);\n");
    tmp_.write("web/docs/index.html", "docs page\n");
    tmp_.write("web/empty/other.txt", "not an index\n");
    // This makes web/odd/index.html a folder. That is why "/odd" is expected to redirect to "odd/"
    // instead of serving a file.
    tmp_.write("web/odd/index.html/index.html", "inner\n");
    // write returns the full path of the file, which setFileTime needs to set the time.
    setFileTime(tmp_.write("web/digits.txt", "0123456789"));
    tmp_.write("web/blank.txt", "");
    tmp_.write("secret.txt", "outside the web folder\n");
  }

  // Only the method, the already decoded path and the headers are set. RawQuery stays empty, so
  // redirect locations in these tests carry no query.
  HttpReply serve(const std::string& method, const std::string& path,
                  const HttpHeaderMap& headers = {}) {
    HttpRequest req;
    req.Method = method;
    req.Path = path;
    req.Headers = headers;
    return staticHandler(req, web_);
  }

  ScopedTempDir tmp_;
  std::string web_;
};

TEST_F(StaticHandlerTest, Mapping) {
  struct Case {
    std::string method;
    std::string path;  // as decoded
    int status;
    std::string body;
    // When true, hasCors must hold on the reply. When false, it must fail.
    bool cors;
    std::string location;  // "<none>" when there is no redirect
  } cases[] = {
      {"GET", "/", 200, "<!doctype html><p>home</p>\n", true, "<none>"},
      {"POST", "/", 200, "<!doctype html><p>home</p>\n", true, "<none>"},
      {"PUT", "/app.js", 200, "console.log(1);\n", true, "<none>"},
      {"GET", "/index.html", 301, "", true, "./"},
      {"GET", "/docs/index.html", 301, "", true, "./"},
      // A folder serves its index page directly, with or without "/".
      {"GET", "/docs", 200, "docs page\n", true, "<none>"},
      {"GET", "/docs/", 200, "docs page\n", true, "<none>"},
      {"GET", "/empty", 404, "404 page not found\n", false, "<none>"},
      {"GET", "/empty/", 404, "404 page not found\n", false, "<none>"},
      {"GET", "/missing.js", 404, "404 page not found\n", false, "<none>"},
      {"GET", "/app.js/", 404, "404 page not found\n", false, "<none>"},
      // An index.html that is itself a folder is entered with a "/".
      {"GET", "/odd", 301, "", true, "odd/"},
      // Paths under /api/ never reach the files.
      {"GET", "/api/other", 404, "not found\n", false, "<none>"},
      {"GET", "/api/config/", 404, "not found\n", false, "<none>"},
      {"POST", "/api/", 404, "not found\n", false, "<none>"},
      {"GET", "/api", 404, "404 page not found\n", false, "<none>"},
      // OPTIONS is answered on every path, existing or not.
      {"OPTIONS", "/api/other", 204, "", true, "<none>"},
      {"OPTIONS", "/style.css", 204, "", true, "<none>"},
      {"OPTIONS", "/../secret.txt", 204, "", true, "<none>"},
      // Decoded paths that climb out of the folder, target there or not.
      {"GET", "/../secret.txt", 400, "invalid path\n", false, "<none>"},
      {"GET", "/../missing", 400, "invalid path\n", false, "<none>"},
      {"GET", "/..\\secret.txt", 400, "invalid path\n", false, "<none>"},
      {"GET", "/docs/..\\..\\secret.txt", 400, "invalid path\n", false,
       "<none>"},
      {"POST", "/..", 400, "invalid path\n", false, "<none>"},
      // Paths that stay inside but hold "..": refused by the responder.
      {"GET", "/docs/../app.js", 400, "invalid URL path\n", true, "<none>"},
      {"GET", "/docs\\..\\app.js", 400, "invalid URL path\n", true, "<none>"},
      {"GET", "/docs/../index.html", 400, "invalid URL path\n", true, "<none>"},
      {"GET", "/docs/../nothing", 404, "404 page not found\n", false, "<none>"},
      // Separators doubled or backslashed still stay inside the folder.
      {"GET", "//app.js", 200, "console.log(1);\n", true, "<none>"},
      {"GET", "/docs\\", 200, "docs page\n", true, "<none>"},
      {"GET", "/docs\\index.html", 200, "docs page\n", true, "<none>"},
  };
  // Every row goes through the same request and the same checks. The context string names the
  // method and path, so a failure points to its row.
  for (const Case& c : cases) {
    const HttpReply got = serve(c.method, c.path);
    const std::string context = c.method + " " + c.path;
    EXPECT_EQ(got.Status, c.status) << context;
    EXPECT_EQ(got.Body, c.body) << context;
    EXPECT_EQ(hasCors(got), c.cors) << context;
    EXPECT_EQ(headerOrNone(got, "Location"), c.location) << context;
    // Failing replies without CORS must carry exactly kPlainTextHeaders. Rows with CORS and
    // successful replies skip this check.
    if (!c.cors && c.status >= 400) {
      EXPECT_EQ(got.Headers, kPlainTextHeaders) << context;
    }
  }
}

TEST_F(StaticHandlerTest, WholeHeadersOfServedFilesAndRedirects) {
  const HttpReply file = serve("GET", "/digits.txt");
  // This is the full expected order: the three CORS headers, then Last-Modified, Content-Type and
  // Accept-Ranges. There is no Content-Length on a GET reply.
  const HeaderList fileHeaders = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "Content-Type"},
      {"Access-Control-Allow-Methods", "GET,POST,OPTIONS"},
      {"Last-Modified", kFileDate},
      {"Content-Type", "text/plain; charset=utf-8"},
      {"Accept-Ranges", "bytes"},
  };
  EXPECT_EQ(file.Status, 200);
  EXPECT_EQ(file.Headers, fileHeaders);
  EXPECT_EQ(file.Body, "0123456789");

  // An OPTIONS reply must carry the three CORS headers and nothing else, even on a path with no
  // file behind it.
  const HttpReply options = serve("OPTIONS", "/api/convert/x");
  EXPECT_EQ(options.Headers,
            HeaderList(fileHeaders.begin(), fileHeaders.begin() + 3));

  // This request is built by hand because serve sets no query. The redirect must append the raw
  // query unchanged after "./?", keeping "+" and "%26" as they arrived.
  HttpRequest req;
  req.Method = "GET";
  req.Path = "/docs/index.html";
  req.RawQuery = "b=x+y&a=1%262";
  EXPECT_EQ(headerOrNone(staticHandler(req, web_), "Location"),
            "./?b=x+y&a=1%262");
}

// HEAD returns no body but names the length the GET body would have. app.js holds
// "console.log(1);\n", which is 16 bytes.
TEST_F(StaticHandlerTest, Head) {
  const HttpReply head = serve("HEAD", "/app.js");
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.Body, "");
  EXPECT_EQ(headerOrNone(head, "Content-Length"), "16");
  EXPECT_EQ(headerOrNone(head, "Content-Type"),
            "text/javascript; charset=utf-8");
  EXPECT_TRUE(hasCors(head));

  // With a range, HEAD gives 206 and the length of the slice. Bytes 2 through 4 of the ten are 3
  // bytes.
  const HttpReply range =
      serve("HEAD", "/digits.txt", {{"range", "bytes=2-4"}});
  EXPECT_EQ(range.Status, 206);
  EXPECT_EQ(range.Body, "");
  EXPECT_EQ(headerOrNone(range, "Content-Length"), "3");
  EXPECT_EQ(headerOrNone(range, "Content-Range"), "bytes 2-4/10");

  // Only HEAD names a length; the transport measures the other bodies.
  EXPECT_EQ(headerOrNone(serve("GET", "/app.js"), "Content-Length"), "<none>");
}

// Every row asks for digits.txt, which holds "0123456789". A range a-b therefore yields the
// characters a through b inclusive. For example, "-3" means the last three bytes (7-9), "5-100" is
// clipped to 5-9, and in "20-30,1-2" the unsatisfiable first range is dropped, leaving 1-2.
TEST_F(StaticHandlerTest, Ranges) {
  struct Case {
    std::string method;
    HttpHeaderMap headers;
    int status;
    std::string body;
    std::string contentRange;
  } cases[] = {
      {"GET", {{"range", "bytes=2-4"}}, 206, "234", "bytes 2-4/10"},
      {"GET", {{"range", "bytes=7-"}}, 206, "789", "bytes 7-9/10"},
      {"GET", {{"range", "bytes=-3"}}, 206, "789", "bytes 7-9/10"},
      {"GET", {{"range", "bytes=-20"}}, 206, "0123456789", "bytes 0-9/10"},
      {"GET", {{"range", "bytes=5-100"}}, 206, "56789", "bytes 5-9/10"},
      {"GET", {{"range", "bytes= 1 - 1 "}}, 206, "1", "bytes 1-1/10"},
      {"GET", {{"range", "bytes=20-30,1-2"}}, 206, "12", "bytes 1-2/10"},
      // Several ranges get the whole file.
      {"GET", {{"range", "bytes=0-1,4-5"}}, 200, "0123456789", "<none>"},
      {"GET",
       {{"range", "bytes=10-"}},
       416,
       "invalid range: failed to overlap\n",
       "bytes */10"},
      {"GET",
       {{"range", "bytes=-0"}},
       416,
       "invalid range: failed to overlap\n",
       "bytes */10"},
      {"GET", {{"range", "bytes=5-2"}}, 416, "invalid range\n", "<none>"},
      {"GET", {{"range", "items=0-1"}}, 200, "0123456789", "<none>"},  // unit
      {"GET", {{"range", "bytes=1"}}, 416, "invalid range\n", "<none>"},
      {"GET", {{"range", "bytes=+1-2"}}, 416, "invalid range\n", "<none>"},
      // Ranges hold for GET and HEAD only.
      {"POST", {{"range", "bytes=2-4"}}, 200, "0123456789", "<none>"},
      // If-Range: the range holds only while the file is unchanged.
      {"GET",
       {{"range", "bytes=2-4"}, {"if-range", kFileDate}},
       206,
       "234",
       "bytes 2-4/10"},
      {"GET",
       {{"range", "bytes=2-4"}, {"if-range", "Tue, 14 Nov 2023 22:13:19 GMT"}},
       200,
       "0123456789",
       "<none>"},
      {"GET",
       {{"range", "bytes=2-4"}, {"if-range", "\"etag\""}},
       200,
       "0123456789",
       "<none>"},
  };
  for (const Case& c : cases) {
    const HttpReply got = serve(c.method, "/digits.txt", c.headers);
    // Every row must hold a "range" header, because this lookup uses at().
    const std::string context = c.method + " " + c.headers.at("range");
    EXPECT_EQ(got.Status, c.status) << context;
    EXPECT_EQ(got.Body, c.body) << context;
    EXPECT_EQ(headerOrNone(got, "Content-Range"), c.contentRange) << context;
    // Every reply must carry the CORS headers, whether it is a 206, a 416 or a whole-file 200.
    EXPECT_TRUE(hasCors(got)) << context;
  }

  // An empty file is sent whole whatever range is asked.
  const HttpReply empty = serve("GET", "/blank.txt", {{"range", "bytes=0-10"}});
  // For a zero-byte file, even a range starting at 0 is expected to give a plain 200 with an empty
  // body, not a 206 or a 416.
  EXPECT_EQ(empty.Status, 200);
  EXPECT_EQ(empty.Body, "");
}

// Dates are compared in whole seconds. The file time is kFileTime plus half a second, yet an
// If-Modified-Since of kFileDate gives 304, while one second earlier gives 200. The older RFC 850
// and asctime date forms are accepted too. An unparsable date is ignored, and POST ignores
// If-Modified-Since.
TEST_F(StaticHandlerTest, Conditional) {
  struct Case {
    std::string method;
    HttpHeaderMap headers;
    // The table covers three outcomes: 200 for a full reply, 304 when not modified, and 412 when a
    // precondition fails. An If-Match of "*" passes because the file exists, while a quoted tag
    // does not match.
    int status;
  } cases[] = {
      {"GET", {}, 200},
      // The file's half second does not count.
      {"GET", {{"if-modified-since", kFileDate}}, 304},
      {"HEAD", {{"if-modified-since", kFileDate}}, 304},
      {"GET", {{"if-modified-since", "Wed, 15 Nov 2023 00:00:00 GMT"}}, 304},
      {"GET", {{"if-modified-since", "Tue, 14 Nov 2023 22:13:19 GMT"}}, 200},
      {"GET", {{"if-modified-since", "Tuesday, 14-Nov-23 22:13:20 GMT"}}, 304},
      {"GET", {{"if-modified-since", "Tue Nov 14 22:13:20 2023"}}, 304},
      {"GET", {{"if-modified-since", "yesterday"}}, 200},
      {"POST", {{"if-modified-since", kFileDate}}, 200},
      {"GET", {{"if-none-match", "*"}}, 304},
      {"POST", {{"if-none-match", "*"}}, 412},
      // A tag list that matches nothing overrides the date.
      {"GET",
       {{"if-none-match", "\"x\""}, {"if-modified-since", kFileDate}},
       200},
      {"GET", {{"if-unmodified-since", "Tue, 14 Nov 2023 22:13:19 GMT"}}, 412},
      {"GET", {{"if-unmodified-since", kFileDate}}, 200},
      {"GET", {{"if-match", "\"x\""}}, 412},
      {"GET", {{"if-match", "*"}}, 200},
  };
  for (const Case& c : cases) {
    const HttpReply got = serve(c.method, "/digits.txt", c.headers);
    std::string context = c.method;
    // The context line lists every header of the row, so a failing case can be told apart from
    // others with the same method.
    for (const auto& [name, value] : c.headers) {
      context += " " + name + ": " + value;
    }
    EXPECT_EQ(got.Status, c.status) << context;
    // Last-Modified must appear on every reply, including 304 and 412.
    EXPECT_EQ(headerOrNone(got, "Last-Modified"), kFileDate) << context;
    EXPECT_TRUE(hasCors(got)) << context;
    // A 304 or 412 reply must have an empty body and no Content-Type.
    if (c.status != 200) {
      EXPECT_EQ(got.Body, "") << context;
      EXPECT_EQ(headerOrNone(got, "Content-Type"), "<none>") << context;
    }
  }
}

// This runs once with a web folder that has no index.html and once with a folder that does not
// exist. Both must give the plain 404 without CORS.
TEST(StaticHandlerFolderTest, RootWithoutIndexOrFolder) {
  ScopedTempDir tmp;
  tmp.write("web/app.js", "x\n");
  for (const std::string& web : {tmp.path() + "/web", tmp.path() + "/none"}) {
    HttpRequest req;
    req.Method = "GET";
    req.Path = "/";
    const HttpReply got = staticHandler(req, web);
    EXPECT_EQ(got.Status, 404) << web;
    EXPECT_EQ(got.Body, "404 page not found\n") << web;
    EXPECT_EQ(got.Headers, kPlainTextHeaders) << web;
  }
}

TEST(StaticHandlerFolderTest, UnreadableFile) {
  // With effective uid 0, permission bits do not stop reading, so the file would be served and the
  // 500 case could not arise.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads every file";
  }
  ScopedTempDir tmp;
  const std::string file = tmp.write("web/locked.js", "x\n");
  // Mode 0 removes read permission, but the file still exists. The expected reply is therefore 500
  // with CORS, not 404.
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  HttpRequest req;
  req.Method = "GET";
  req.Path = "/locked.js";
  const HttpReply got = staticHandler(req, tmp.path() + "/web");
  EXPECT_EQ(got.Status, 500);
  EXPECT_EQ(got.Body, "500 Internal Server Error\n");
  EXPECT_TRUE(hasCors(got));
}

// contentTypeFor receives a name and the file's first bytes. A known extension decides, matched
// without regard to case as with PAGE.HTM. Only the last extension counts, so app.js.map is JSON.
// A dot inside a folder name is not an extension. Otherwise the bytes decide: "<abbr>" stays plain
// text, invalid UTF-8 becomes octet-stream, and an empty file counts as text.
TEST(ContentTypeForTest, Cases) {
  struct Case {
    std::string name;
    std::string data;
    std::string want;
  } cases[] = {
      {"web/index.html", "", "text/html; charset=utf-8"},
      {"web/PAGE.HTM", "", "text/html; charset=utf-8"},
      {"web/style.css", "", "text/css; charset=utf-8"},
      {"web/app.js", "", "text/javascript; charset=utf-8"},
      {"web/mod.mjs", "", "text/javascript; charset=utf-8"},
      {"web/app.js.map", "{}", "application/json"},
      {"web/data.json", "{}", "application/json"},
      {"web/logo.svg", "<svg/>", "image/svg+xml"},
      {"web/a.png", "", "image/png"},
      {"web/a.jpg", "", "image/jpeg"},
      {"web/a.jpeg", "", "image/jpeg"},
      {"web/a.gif", "", "image/gif"},
      {"web/a.webp", "", "image/webp"},
      {"web/favicon.ico", "", "image/x-icon"},
      {"web/read.txt", "\x00", "text/plain; charset=utf-8"},
      {"web/m.wasm", "", "application/wasm"},
      {"web/f.woff2", "", "font/woff2"},
      // No known extension: the first bytes decide.
      {"web/page", " \n<HTML><body>", "text/html; charset=utf-8"},
      {"web/page.tpl", "<!-- c -->", "text/html; charset=utf-8"},
      {"web/abbr", "<abbr>x</abbr>", "text/plain; charset=utf-8"},
      {"web/notes", "plain text\n", "text/plain; charset=utf-8"},
      {"web/README", "说明\n", "text/plain; charset=utf-8"},
      {"web/empty", "", "text/plain; charset=utf-8"},
      {"web/blob", std::string("\x00\x01 binary", 9),
       "application/octet-stream"},
      {"web/latin1", "caf\xE9", "application/octet-stream"},
      {"web/image", "\x89PNG\r\n\x1a\n....", "image/png"},
      {"web.d/noext", "a", "text/plain; charset=utf-8"},  // dot in the folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contentTypeFor(c.name, c.data), c.want) << c.name;
  }
}

}  // namespace
}  // namespace skill
