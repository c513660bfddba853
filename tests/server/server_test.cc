// The service over real loopback HTTP: routes, method matrix, safety
// checks, request deadlines, concurrency, and the binary's start-up lines.
#include "server/server.h"

#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json.h"
#include "http/http_server.h"
#include "support/fake_model_server.h"
#include "support/http_client.h"
#include "support/in_process_service.h"
#include "support/raw_client.h"
#include "support/service_process.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::HttpResponse;
using testing::request;
using testing::ScopedTempDir;
using testing::sendRaw;
using namespace std::chrono_literals;

// Runs the service's route table on a kernel-chosen port inside the test
// process, from a temporary working folder holding `web/`.
class ServerTest : public ::testing::Test {
 protected:
  // The old working folder is saved before chdir so that TearDown can restore it. Files are
  // written before the service starts, because static files are served from web/ relative to the
  // working folder.
  void SetUp() override {
    ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
    work_.write("web/index.html", "<h1>UI</h1>\n");
    work_.write("web/app.css", "body{}\n");
    // docs has an index.html and empty does not. These back the directory cases that expect 200
    // and 404.
    work_.write("web/docs/index.html", "<p>docs</p>\n");
    work_.write("web/empty/readme.txt", "no index here\n");
    // chdir must come before start, because the service looks up web/ in the working folder at
    // that point.
    ASSERT_EQ(chdir(work_.path().c_str()), 0);
    start({});
  }

  // start can be called again after a stop with other options. The port is read again because the
  // kernel picks a new one on each start.
  void start(HttpServerOptions options) {
    // The skills root lies inside the temporary work folder, so anything written there is removed
    // along with it.
    service_.start(std::move(options), work_.path() + "/skills");
    port_ = service_.port();
  }

  // The service is stopped before the working folder is restored, so no request is served after
  // the cwd changes.
  void TearDown() override {
    service_.stop();
    EXPECT_EQ(chdir(oldCwd_), 0);
  }

  HttpResponse get(const std::string& target, const std::string& headers = "") {
    return request(port_, "GET", target, "", headers);
  }

  // getcwd fails on a longer path, and the ASSERT in SetUp catches that.
  char oldCwd_[4096];
  ScopedTempDir home_;
  // home_ is declared before homeEnv_ and members are built in declaration order. That ensures
  // home_.path() exists when HOME is pointed at it.
  testing::ScopedEnv homeEnv_{"HOME", home_.path()};
  // The three key variables are held by ScopedEnv for the fixture's lifetime, so the shell's own
  // settings are restored afterwards.
  testing::ScopedEnv keys_[3] = {testing::ScopedEnv("GLM_API_KEY"),
                                 testing::ScopedEnv("ANTHROPIC_AUTH_TOKEN"),
                                 testing::ScopedEnv("OPENAI_API_KEY")};
  ScopedTempDir work_;
  testing::InProcessService service_;
  int port_ = 0;
};

// All three CORS headers must be present with these exact values. Names are looked up in lower
// case, so the client helpers store header names that way.
bool hasCors(const HttpResponse& r) {
  auto origin = r.Headers.find("access-control-allow-origin");
  auto methods = r.Headers.find("access-control-allow-methods");
  auto headers = r.Headers.find("access-control-allow-headers");
  return origin != r.Headers.end() && origin->second == "*" &&
         methods != r.Headers.end() && methods->second == "GET,POST,OPTIONS" &&
         headers != r.Headers.end() && headers->second == "Content-Type";
}

// POST sends a script with use_ai false, so the conversion does not need a model. OPTIONS gets 204
// with CORS on any path. A 404 under /api/ carries no CORS and has the body "not found\n", while
// other 404s have "404 page not found\n".
TEST_F(ServerTest, MethodAndStatusMatrix) {
  const std::string script =
      R"({"js_script_code": "return rows", "use_ai": false})";
  struct Case {
    std::string method;
    std::string path;
    int status;
    bool cors;
    std::string body;  // whole body, or "" to skip the check
  } cases[] = {
      {"OPTIONS", "/api/config", 204, true, ""},
      {"GET", "/api/config", 200, true, ""},
      {"POST", "/api/config", 405, true,
       "{\n  \"error\": \"method not allowed\"\n}"},
      {"OPTIONS", "/api/convert", 204, true, ""},
      {"GET", "/api/convert", 405, true,
       "{\n  \"error\": \"method not allowed\"\n}"},
      {"PUT", "/api/convert", 405, true, ""},
      {"POST", "/api/convert", 200, true, ""},
      {"OPTIONS", "/api/open-dir", 204, true, ""},
      {"GET", "/api/open-dir", 400, true,
       "{\n  \"error\": \"missing path\"\n}"},
      {"DELETE", "/api/open-dir", 405, true, ""},
      {"HEAD", "/api/config", 405, true, ""},
      {"OPTIONS", "/app.css", 204, true, ""},
      {"OPTIONS", "/api/other", 204, true, ""},
      {"GET", "/", 200, true, "<h1>UI</h1>\n"},
      {"POST", "/", 200, true, "<h1>UI</h1>\n"},
      {"HEAD", "/", 200, true, ""},
      {"GET", "/api/other", 404, false, "not found\n"},
      {"GET", "/api/config/", 404, false, "not found\n"},
      {"GET", "/api", 404, false, "404 page not found\n"},
      {"GET", "/missing.js", 404, false, "404 page not found\n"},
      {"GET", "/index.html", 301, true, ""},
      {"GET", "/..%2findex.html", 400, false, "invalid path\n"},
      {"GET", "/..%5capp.css", 400, false, "invalid path\n"},
      {"GET", "/docs", 200, true, "<p>docs</p>\n"},
      {"GET", "/docs/", 200, true, "<p>docs</p>\n"},
      {"GET", "/empty", 404, false, "404 page not found\n"},
      {"GET", "/empty/", 404, false, "404 page not found\n"},
  };
  for (const auto& c : cases) {
    // Only POST carries a body. Every other method sends an empty one.
    const HttpResponse r =
        request(port_, c.method, c.path, c.method == "POST" ? script : "");
    const std::string label = c.method + " " + c.path;
    EXPECT_EQ(r.Status, c.status) << label << "\n" << r.Raw;
    EXPECT_EQ(hasCors(r), c.cors) << label;
    if (!c.body.empty()) {
      EXPECT_EQ(r.Body, c.body) << label;
    }
    // HEAD must never carry a body, even where GET on the same path returns one.
    if (c.method == "HEAD") {
      EXPECT_EQ(r.Body, "") << label;
    }
  }
}

TEST_F(ServerTest, ConvertReplyIsIndentedWithoutTrailingLineFeed) {
  HttpResponse r = request(
      port_, "POST", "/api/convert",
      R"({"js_script_code": "return rows", "use_ai": false, "skill_name": "demo"})");
  ASSERT_EQ(r.Status, 200) << r.Raw;
  EXPECT_EQ(r.Headers["content-type"], "application/json; charset=utf-8");
  ASSERT_FALSE(r.Body.empty());
  // A last byte of '}' means the JSON reply ends without a trailing newline.
  EXPECT_EQ(r.Body.back(), '}');
  Result<JsonValue> json = parseJson(r.Body);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ((*json)["skill_name"], "demo");
  // rfind(..., 0) == 0 is a prefix test: the body must start with exactly this text. That makes
  // skill_name the first key, indented by two spaces.
  EXPECT_EQ(r.Body.rfind("{\n  \"skill_name\": \"demo\",\n", 0), 0u);
}

TEST_F(ServerTest, CanonicalPathsAndStaticResponder) {
  // Worked example: "//a/./b/../app.css?x=1" drops the doubled slash and the "." segment, and
  // "b/.." cancels out. The result is "/a/app.css", with the query kept and sent as a 301.
  HttpResponse r = get("//a/./b/../app.css?x=1");
  EXPECT_EQ(r.Status, 301);
  EXPECT_EQ(r.Headers["location"], "/a/app.css?x=1");

  r = get("/app.css");
  ASSERT_EQ(r.Status, 200);
  EXPECT_EQ(r.Headers["content-type"], "text/css; charset=utf-8");
  const std::string lastModified = r.Headers["last-modified"];
  ASSERT_FALSE(lastModified.empty());

  // Sending back the Last-Modified value just received gives 304 with an empty body.
  r = get("/app.css", "If-Modified-Since: " + lastModified + "\r\n");
  EXPECT_EQ(r.Status, 304);
  EXPECT_EQ(r.Body, "");

  // Byte ranges are inclusive: 0-3 is four bytes, "body", out of the seven-byte "body{}\n". Hence
  // "bytes 0-3/7".
  r = get("/app.css", "Range: bytes=0-3\r\n");
  EXPECT_EQ(r.Status, 206);
  EXPECT_EQ(r.Body, "body");
  EXPECT_EQ(r.Headers["content-range"], "bytes 0-3/7");
}

// request() sends a Host that passes, so only Origin varies in these cases. An Origin from another
// site still gets /app.css, because the origin check covers only the API paths.
TEST_F(ServerTest, HostOriginAndBodyLimit) {
  struct Case {
    std::string headers;
    std::string path;
    int status;
    std::string error;
  } cases[] = {
      {"", "/api/config", 200, ""},
      {"Origin: http://localhost:5173\r\n", "/api/config", 200, ""},
      {"Origin: http://evil.example\r\n", "/api/config", 403,
       "forbidden origin"},
      {"Origin: http://evil.example\r\n", "/app.css", 200, ""},
  };
  for (const auto& c : cases) {
    const HttpResponse r = get(c.path, c.headers);
    EXPECT_EQ(r.Status, c.status) << c.headers;
    // The static file is exempt, because its reply need not carry CORS headers.
    EXPECT_TRUE(hasCors(r) || c.path == "/app.css") << c.headers;
    if (!c.error.empty()) {
      EXPECT_EQ(r.Body, "{\n  \"error\": \"" + c.error + "\"\n}");
    }
  }
  // A DNS name that is not the service's own is refused (DNS rebinding).
  HttpResponse r = sendRaw(port_,
                           "GET /api/config HTTP/1.1\r\nHost: "
                           "evil.example\r\nConnection: close\r\n\r\n");
  // Refused requests still carry the CORS headers, so a browser can read the error.
  EXPECT_EQ(r.Status, 403);
  EXPECT_EQ(r.Body, "{\n  \"error\": \"forbidden host\"\n}");
  EXPECT_TRUE(hasCors(r));

  // A body over the limit is refused before it is read: no body is sent.
  r = sendRaw(
      port_,
      "POST /api/convert HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
          std::to_string((32 << 20) + 1) + "\r\n\r\n",
      3s);
  // The 413 arrives though no body bytes were sent, and within the 3 s bound on sendRaw. The
  // length is (32 << 20) + 1 = 33554433, one byte over 32 MiB.
  EXPECT_EQ(r.Status, 413);
  EXPECT_EQ(r.Body, "{\n  \"error\": \"request body too large\"\n}");
  EXPECT_TRUE(hasCors(r));
}

TEST_F(ServerTest, ChunkedBodyAndExpectContinue) {
  const std::string body =
      R"({"js_script_code": "return rows", "use_ai": false})";
  std::string chunked;
  // The 50-byte body becomes five 10-byte chunks. Each chunk's size is written in hex, so each
  // line reads "a".
  for (size_t i = 0; i < body.size(); i += 10) {
    const std::string piece = body.substr(i, 10);
    char size[16];
    snprintf(size, sizeof size, "%zx", piece.size());
    chunked += std::string(size) + "\r\n" + piece + "\r\n";
  }
  // A zero-size chunk followed by an empty trailer ends the body.
  chunked += "0\r\n\r\n";
  HttpResponse r =
      sendRaw(port_,
              "POST /api/convert HTTP/1.1\r\nHost: 127.0.0.1\r\n"
              "Transfer-Encoding: chunked\r\nExpect: 100-continue\r\n"
              "Connection: close\r\n\r\n" +
                  chunked);
  // "100 Continue" must come right before "200 OK" in the same stream. That shows the interim
  // reply was sent before the body was read.
  EXPECT_NE(r.Raw.find("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"),
            std::string::npos)
      << r.Raw.substr(0, 200);
}

// Three requests are written at once and only the last asks to close. Counting the status lines
// shows all three were answered on one connection.
TEST_F(ServerTest, KeepAliveServesSeveralRequests) {
  const std::string one = "GET /app.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const HttpResponse r =
      sendRaw(port_, one + one +
                         "GET /app.css HTTP/1.1\r\nHost: "
                         "127.0.0.1\r\nConnection: close\r\n\r\n");
  size_t count = 0;
  for (size_t pos = 0;
       (pos = r.Raw.find("HTTP/1.1 200 OK", pos)) != std::string::npos; ++pos) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
}

// The read deadline covers the whole request: trickling bytes does not
// extend it, and a body that stops half-way is answered "invalid body".
TEST_F(ServerTest, RequestDeadline) {
  // TearDown stops the service and restores the old cwd, so the test changes back into the work
  // folder before restarting with a 400 ms read timeout.
  TearDown();
  ASSERT_EQ(chdir(work_.path().c_str()), 0);
  HttpServerOptions options;
  options.ReadTimeout = 400ms;
  start(options);

  // A raw socket is used so that bytes can be sent one at a time.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const auto began = std::chrono::steady_clock::now();
  bool closed = false;
  // The header is never finished. At 50 ms per byte, these fifty-odd bytes would take well over
  // two seconds, far past the 400 ms deadline.
  for (char c : std::string(
           "GET /app.css HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaa")) {
    // A failed send also means the service has closed the connection. MSG_NOSIGNAL keeps a write
    // to a closed socket from raising SIGPIPE in the test.
    if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
      closed = true;
      break;
    }
    std::this_thread::sleep_for(50ms);
    char probe;
    // With MSG_DONTWAIT, recv returns 0 only on an orderly close. A return of -1 means no data
    // yet, and the loop goes on.
    if (recv(fd, &probe, 1, MSG_DONTWAIT) == 0) {
      closed = true;
      break;
    }
  }
  close(fd);
  EXPECT_TRUE(closed);
  // Staying under 1500 ms shows the deadline counts from the first byte and is not reset by each
  // byte that arrives.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1500ms);

  // Content-Length promises 100 bytes but only 5 arrive. When the deadline passes, the reply is
  // 400 with "invalid body" rather than a dropped connection.
  const HttpResponse r =
      sendRaw(port_,
              "POST /api/convert HTTP/1.1\r\nHost: "
              "127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"js_",
              3s);
  EXPECT_EQ(r.Status, 400);
  EXPECT_EQ(r.Body, "{\n  \"error\": \"invalid body\"\n}");
}

// Conversions waiting on a stalled model hold only their own threads.
TEST_F(ServerTest, StalledModelDoesNotBlockOtherRequests) {
  testing::FakeModelServer model;
  testing::FakeReply stall;
  // In Stall mode the fake model never answers. Each conversion waits until its own 3 s timeout
  // ends it.
  stall.Mode = testing::ReplyMode::Stall;
  model.setReply(stall);
  const std::string body =
      R"({"js_script_code": "return rows", "ai_config": {"base_url": ")" +
      model.url("/v1") + R"(", "api_key": "k-123456789", "timeout": 3}})";
  std::vector<std::future<HttpResponse>> waiting;
  for (int i = 0; i < 8; ++i) {
    // Each request runs on its own thread, so all eight can be blocked at the model at the same
    // time.
    waiting.push_back(std::async(std::launch::async, [this, body] {
      return request(port_, "POST", "/api/convert", body);
    }));
  }
  // Give the conversions time to reach the model.
  for (int i = 0; i < 100 && model.requests().size() < 8; ++i) {
    // This polls for up to 100 × 20 ms = 2 s, until all eight conversions have reached the model.
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(model.requests().size(), 8u);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/app.css").Status, 200);
  EXPECT_EQ(get("/api/config").Status, 200);
  // Two plain requests answered within 500 ms show the blocked conversions do not hold up other
  // work.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 500ms);
  for (auto& f : waiting) {
    const HttpResponse r = f.get();
    ASSERT_EQ(r.Status, 200);
    Result<JsonValue> json = parseJson(r.Body);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ((*json)["ai_attempted"], true);
    // The fallback reason only has to start with "request failed: ", because the rest of the text
    // can vary.
    EXPECT_EQ((*json)["ai_fallback_reason"].get<std::string>().rfind(
                  "request failed: ", 0),
              0u);
  }
}

// A client that leaves while the model is awaited. With cancel_on_disconnect
// the service drops the model's request (which would otherwise stall for
// the whole 60 s time-out) and writes nothing; without it the conversion
// runs on and writes the package once the model answers.
TEST_F(ServerTest, ClientLeavingDuringConversion) {
  // One connection at a time: a later request is served only once the
  // conversion's connection is done, which says when to look at the disk.
  service_.stop();
  HttpServerOptions options;
  // With a single connection slot, the /api/config request below is served only after the
  // conversion's connection is done.
  options.MaxConnections = 1;
  start(options);
  // Both spellings are set so that a proxy from the environment does not carry the connection to
  // the local fake model.
  testing::ScopedEnv noProxy{"no_proxy", "127.0.0.1"};
  testing::ScopedEnv noProxyUpper{"NO_PROXY", "127.0.0.1"};
  testing::FakeReply stall;
  stall.Mode = testing::ReplyMode::Stall;
  JsonValue choice = JsonValue::object();
  // The model's content is itself a JSON string, nested inside a chat reply with a choices array.
  choice["message"]["content"] = R"({"tool_name":"extract_rows"})";
  JsonValue chat = JsonValue::object();
  chat["choices"] = JsonValue::array({choice});
  testing::FakeReply answer;
  answer.Body = writeJson(chat, JsonStyle::Compact);
  struct Case {
    const char* comment;
    std::string member;        // added to the request body
    testing::FakeReply reply;  // the model's, once the client has left
    bool wantWritten;
  } cases[] = {
      {"cancel_on_disconnect", R"(,"cancel_on_disconnect":true)", stall, false},
      {"without cancel_on_disconnect", "", answer, true},
  };
  for (const Case& c : cases) {
    ScopedTempDir root;
    testing::FakeModelServer model;
    std::promise<void> leave;
    // Each model request waits until the client has left (or 30 s pass) and then returns the
    // case's reply. The shared future can be copied into the handler.
    model.setHandler([left = leave.get_future().share(),
                      reply = c.reply](const testing::RecordedRequest&) {
      left.wait_for(30s);
      return reply;
    });
    const std::string body =
        R"({"js_script_code":"return rows","skill_name":"demo",)"
        R"("write":true,"use_ai":true,"skill_root":")" +
        root.path() + R"(","ai_config":{"base_url":")" + model.url("/v1") +
        R"(","api_key":"k-123456789","timeout":60})" + c.member + "}";
    {
      testing::Client client(port_);
      ASSERT_TRUE(client.connected());
      ASSERT_TRUE(
          client.send("POST /api/convert HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Content-Type: application/json\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body));
      // This waits up to 10 s for the conversion to reach the model before the client leaves.
      for (int i = 0; i < 500 && model.requests().empty(); ++i) {
        std::this_thread::sleep_for(20ms);
      }
      ASSERT_EQ(model.requests().size(), 1u) << c.comment;
    }  // the client closes its connection here
    // The handler is released only after the client's socket is closed, so the model answers after
    // the disconnect.
    leave.set_value();
    // Bounded well below the model's time-out: a stalled model's
    // connection closes only when the service gives up on it.
    for (int i = 0; i < 1000 && model.closedConnections() == 0; ++i) {
      std::this_thread::sleep_for(20ms);
    }
    // One closed model connection is expected in both cases. In the stall case, only the service
    // giving up on it closes the connection.
    EXPECT_EQ(model.closedConnections(), 1u) << c.comment;
    // With MaxConnections 1, this reply means the conversion's connection has finished, so the
    // stat below sees the final state of the disk.
    EXPECT_EQ(get("/api/config").Status, 200) << c.comment;
    struct stat st {};
    // The demo folder must exist only in the case where the conversion ran on to the end.
    EXPECT_EQ(stat((root.path() + "/demo").c_str(), &st) == 0, c.wantWritten)
        << c.comment;
  }
}

// Once listening, the binary prints its two start-up lines; on loopback it
// warns of nothing.
TEST(ServerBinaryTest, StartupLinesOnceListening) {
  ScopedTempDir work;
  // The real binary is started from an empty work folder.
  testing::ServiceProcess service(work.path());
  ASSERT_TRUE(service.running());
  EXPECT_EQ(request(service.port(), "GET", "/api/config").Status, 200);
  service.stop();
  const std::string addr = "127.0.0.1:" + std::to_string(service.port());
  // stdout must be exactly these two lines, with the same address in both.
  EXPECT_EQ(service.stdoutText(), "Tamrok converter server running on http://" +
                                      addr +
                                      "\n"
                                      "Open http://" +
                                      addr + " in browser\n");
  EXPECT_EQ(service.stderrText(), "");
}

// A service that cannot listen prints only its exit line and ends with
// status 1, so that nobody takes it for running.
TEST(ServerBinaryTest, ListenFailures) {
  // The socket binds to port 0 so the kernel picks a free port. It keeps listening, so the
  // binary's bind on that port fails.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  // getsockname reads back the port the kernel picked.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string port = std::to_string(ntohs(addr.sin_port));
  struct Case {
    std::vector<std::string> Args;
    std::string Stdout;
  } cases[] = {
      {{"-serve", "-port", port, "-arg-spec", "{bad"},
       "server exit: listen tcp 127.0.0.1:" + port +
           ": bind: address already in use\n"},
      {{"-serve", "-port", "99999"},
       "server exit: listen tcp: address 99999: invalid port\n"},
      {{"-serve", "-host", "no-such-host.invalid", "-port", "0"},
       "server exit: listen tcp: lookup no-such-host.invalid: "},
  };
  ScopedTempDir work;
  for (const Case& c : cases) {
    const auto r = testing::runBinary(c.Args, work.path());
    // Args[2] is the port or host value in every case, so it labels the case.
    EXPECT_EQ(r.Status, 1) << c.Args[2];
    EXPECT_EQ(r.Stdout.rfind(c.Stdout, 0), 0u) << r.Stdout;
    EXPECT_EQ(r.Stdout.find("running on"), std::string::npos) << c.Args[2];
    // Exactly one newline means the exit line was the only thing printed.
    EXPECT_EQ(std::count(r.Stdout.begin(), r.Stdout.end(), '\n'), 1)
        << r.Stdout;
  }
  // The socket is closed only after the loop, so the port stays taken for every case.
  close(fd);
}

}  // namespace
}  // namespace skill
