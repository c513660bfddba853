// Hostile and broken clients against the service on loopback: slow and
// stalled requests, oversized heads and bodies, hostile JSON and a crowd of
// idle connections. The service answers each as documented and keeps
// serving everyone else.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/text.h"
#include "core/utf8.h"
#include "http/http_server.h"
#include "server/server.h"
#include "support/http_client.h"
#include "support/in_process_service.h"
#include "support/raw_client.h"
#include "test_util.h"

namespace skill {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::Client;
using testing::HttpResponse;

const std::string kConvertBody =
    R"({"js_script_code": "return rows", "skill_name": "demo", "use_ai": false})";
const std::string kInvalidBody = "{\n  \"error\": \"invalid body\"\n}";
const std::string kTooLarge = "{\n  \"error\": \"request body too large\"\n}";
const std::string kBadJson = "{\n  \"error\": \"bad json\"\n}";

std::string header(const HttpResponse& r, const std::string& name) {
  const auto it = r.Headers.find(name);
  return it == r.Headers.end() ? "" : it->second;
}

bool hasCors(const HttpResponse& r) {
  const auto is = [&](const char* name, const char* value) {
    const auto it = r.Headers.find(name);
    return it != r.Headers.end() && it->second == value;
  };
  return is("access-control-allow-origin", "*") &&
         is("access-control-allow-methods", "GET,POST,OPTIONS") &&
         is("access-control-allow-headers", "Content-Type");
}

std::string head(const std::string& method, const std::string& target,
                 const std::string& extra = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
         "\r\n";
}

std::string postConvert(const std::string& body) {
  return head("POST", "/api/convert",
              "Connection: close\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n") +
         body;
}

// Runs the service's route table on a kernel-chosen port inside the test
// process, from a temporary working folder holding `web/`.
class HttpFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.write("web/index.html", "<h1>UI</h1>\n");
    work_.write("web/app.css", "body{}\n");
    cwd_ = std::make_unique<testing::ScopedChdir>(work_.path());
    start({});
  }

  void TearDown() override { stop(); }

  void start(HttpServerOptions options) {
    service_.start(std::move(options), work_.path() + "/skills");
    port_ = service_.port();
  }

  void stop() { service_.stop(); }

  void restart(HttpServerOptions options) {
    stop();
    start(std::move(options));
  }

  HttpResponse get(const std::string& target) {
    return testing::sendRaw(port_, head("GET", target, "Connection: close\r\n"),
                            5s);
  }

  // The service still answers an ordinary request of each kind.
  void expectServing(const std::string& label) {
    EXPECT_EQ(get("/api/config").Status, 200) << label;
    const HttpResponse css = get("/app.css");
    EXPECT_EQ(css.Status, 200) << label;
    EXPECT_EQ(css.Body, "body{}\n") << label;
    EXPECT_EQ(testing::sendRaw(port_, postConvert(kConvertBody), 5s).Status,
              200)
        << label;
  }

  testing::ScopedAIEnv ai_;  // no key or settings of the machine leak in
  testing::ScopedTempDir work_;
  std::unique_ptr<testing::ScopedChdir> cwd_;
  testing::InProcessService service_;
  int port_ = 0;
};

// A request whose bytes arrive one at a time is served like any other as
// long as it is whole within the read deadline; past it the connection is
// closed without a reply.
TEST_F(HttpFaultTest, RequestByteByByte) {
  const std::string slowHeader = "X-Slow: " + std::string(40, 'a') + "\r\n";
  struct Case {
    const char* Name;
    std::chrono::milliseconds ReadTimeout;
    std::chrono::milliseconds Pause;  // after each byte
    std::string Request;
    bool Answered;  // else closed at the deadline without a reply
  } cases[] = {
      {"config, headers within the deadline", 5s, 1ms,
       head("GET", "/api/config", "Connection: close\r\n"), true},
      {"convert, head and body within the deadline", 5s, 1ms,
       postConvert(kConvertBody), true},
      {"headers past the deadline", 300ms, 40ms,
       head("GET", "/app.css", slowHeader), false},
  };
  for (const Case& c : cases) {
    HttpServerOptions options;
    options.ReadTimeout = c.ReadTimeout;
    restart(options);
    // The same request sent in one piece gives the reply to expect.
    const HttpResponse whole = testing::sendRaw(port_, c.Request, 5s);
    // Taken before connecting: the server's deadline cannot start earlier.
    const auto began = Clock::now();
    Client client(port_);
    ASSERT_TRUE(client.connected()) << c.Name;
    const bool sentAll = client.trickle(c.Request, c.Pause);
    const Client::Reply r = client.read(5s);
    EXPECT_TRUE(r.Ended) << c.Name;
    if (c.Answered) {
      EXPECT_TRUE(sentAll) << c.Name;
      EXPECT_EQ(r.Response.Status, 200) << c.Name << "\n" << r.Response.Raw;
      EXPECT_EQ(r.Response.Body, whole.Body) << c.Name;
    } else {
      EXPECT_FALSE(sentAll) << c.Name;
      EXPECT_EQ(r.Response.Raw, "") << c.Name;
      EXPECT_GE(Clock::now() - began, c.ReadTimeout) << c.Name;
    }
    expectServing(c.Name);
  }
}

// A body that stops half-way: held open it is answered "invalid body" once
// the read deadline passes; a client that hangs up or resets does not
// disturb the service.
TEST_F(HttpFaultTest, BodyStopsHalfWay) {
  HttpServerOptions options;
  options.ReadTimeout = 300ms;
  restart(options);
  const std::string partial =
      head("POST", "/api/convert", "Content-Length: 100\r\n") +
      R"({"js_script_code": ")";
  enum class End { Hold, HalfClose, Reset };
  struct Case {
    const char* Name;
    End How;
  } cases[] = {
      {"held open", End::Hold},
      {"half-closed", End::HalfClose},
      {"reset", End::Reset},
  };
  for (const Case& c : cases) {
    // Taken before connecting: the server's deadline cannot start earlier.
    const auto began = Clock::now();
    Client client(port_);
    ASSERT_TRUE(client.connected()) << c.Name;
    ASSERT_TRUE(client.send(partial)) << c.Name;
    if (c.How == End::Reset) {
      client.reset();
      expectServing(c.Name);
      continue;
    }
    if (c.How == End::HalfClose) {
      client.shutdownWrite();
    }
    const Client::Reply r = client.read(5s);
    EXPECT_TRUE(r.Ended) << c.Name;
    EXPECT_EQ(r.Response.Status, 400) << c.Name << "\n" << r.Response.Raw;
    EXPECT_EQ(r.Response.Body, kInvalidBody) << c.Name;
    EXPECT_TRUE(hasCors(r.Response)) << c.Name;
    EXPECT_EQ(header(r.Response, "connection"), "close") << c.Name;
    if (c.How == End::Hold) {
      EXPECT_GE(Clock::now() - began, options.ReadTimeout) << c.Name;
    }
    expectServing(c.Name);
  }
}

// Framing through a real socket: heads whose body length is ambiguous are
// refused before any handler runs; a body that cannot be read on an API
// path gets the handler's JSON "invalid body" with the cross-origin headers.
TEST_F(HttpFaultTest, FramingOutcomes) {
  const std::string chunkedConvert =
      head("POST", "/api/convert",
           "Connection: close\r\nTransfer-Encoding: chunked\r\n");
  const std::string body = kConvertBody;
  std::string chunked;
  for (size_t at = 0; at < body.size(); at += 16) {
    const std::string piece = body.substr(at, 16);
    char size[8];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    chunked += std::string(size) + "\r\n" + piece + "\r\n";
  }
  struct Case {
    const char* Name;
    std::string Request;
    int Status;
    std::string Body;  // "" to skip the check
    bool Cors;
  } cases[] = {
      {"two different lengths",
       head("POST", "/api/convert",
            "Content-Length: 5\r\nContent-Length: 6\r\n") +
           "hello!",
       400, "400 Bad Request\n", false},
      {"signed length",
       head("POST", "/api/convert", "Content-Length: +5\r\n") + "hello", 400,
       "400 Bad Request\n", false},
      {"coding that only contains chunked",
       head("POST", "/api/convert", "Transfer-Encoding: xchunked\r\n") +
           "0\r\n\r\n",
       501, "501 Not Implemented\n", false},
      {"gzip coding",
       head("POST", "/api/convert", "Transfer-Encoding: gzip\r\n"), 501,
       "501 Not Implemented\n", false},
      {"chunked beside a length: the length is ignored",
       head("POST", "/api/convert",
            "Connection: close\r\nContent-Length: 3\r\n"
            "Transfer-Encoding: chunked\r\n") +
           chunked + "0\r\n\r\n",
       200, "", true},
      {"broken chunk size", chunkedConvert + "zz\r\n", 400, kInvalidBody, true},
      {"chunk longer than announced", chunkedConvert + "2\r\nabc\r\n0\r\n\r\n",
       400, kInvalidBody, true},
      {"closed inside a chunk", chunkedConvert + "10\r\nabc", 400, kInvalidBody,
       true},
  };
  for (const Case& c : cases) {
    Client client(port_);
    ASSERT_TRUE(client.connected()) << c.Name;
    ASSERT_TRUE(client.send(c.Request)) << c.Name;
    client.shutdownWrite();
    const Client::Reply r = client.read(5s);
    EXPECT_TRUE(r.Ended) << c.Name;
    EXPECT_EQ(r.Response.Status, c.Status) << c.Name << "\n" << r.Response.Raw;
    if (!c.Body.empty()) {
      EXPECT_EQ(r.Response.Body, c.Body) << c.Name;
    }
    EXPECT_EQ(hasCors(r.Response), c.Cors) << c.Name;
  }
  expectServing("after framing faults");
}

// A head beyond the 1 MiB limit is refused with 431 and the connection is
// closed, while the client is still sending.
TEST_F(HttpFaultTest, HeadBeyondLimit) {
  struct Case {
    const char* Name;
    std::string Head;  // never ends
  } cases[] = {
      {"one long header line", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " +
                                   std::string((1 << 20) + (256 << 10), 'a')},
      {"many headers",
       [] {
         std::string h = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
         while (h.size() < (1 << 20) + (256 << 10)) {
           h += "X-Many: " + std::string(100, 'b') + "\r\n";
         }
         return h;
       }()},
  };
  for (const Case& c : cases) {
    Client client(port_);
    ASSERT_TRUE(client.connected()) << c.Name;
    std::thread sender([&] { client.send(c.Head); });
    const Client::Reply r = client.read(5s);
    sender.join();
    EXPECT_TRUE(r.Ended) << c.Name;
    EXPECT_EQ(r.Response.Status, 431) << c.Name << "\n"
                                      << r.Response.Raw.substr(0, 300);
    EXPECT_EQ(r.Response.Body, "431 Request Header Fields Too Large\n")
        << c.Name;
    EXPECT_EQ(header(r.Response, "connection"), "close") << c.Name;
    expectServing(c.Name);
  }
}

// Bodies over the 32 MiB limit get 413: one announced by Content-Length is
// refused before it is read, a chunked one once it grows past the limit.
TEST_F(HttpFaultTest, BodyTooLarge) {
  const size_t announced = (64u << 20) + 1;
  const std::string chunk = std::string(1 << 20, ' ');
  std::string chunked;
  for (int i = 0; i < 4; ++i) {
    chunked += "100000\r\n" + chunk + "\r\n";
  }
  struct Case {
    const char* Name;
    std::string Head;
    std::string Piece;  // sent again and again after the head
    size_t Total;       // bytes of body sent at most
  } cases[] = {
      // Nothing but the head arrives: a server waiting for the body would
      // not answer before its 30 s read deadline.
      {"announced, body withheld",
       head("POST", "/api/convert",
            "Content-Length: " + std::to_string(announced) + "\r\n"),
       "", 0},
      {"announced, body streamed",
       head("POST", "/api/convert",
            "Content-Length: " + std::to_string(announced) + "\r\n"),
       chunk, announced},
      {"chunked, growing",
       head("POST", "/api/convert", "Transfer-Encoding: chunked\r\n"), chunked,
       40u << 20},
  };
  for (const Case& c : cases) {
    Client client(port_);
    ASSERT_TRUE(client.connected()) << c.Name;
    ASSERT_TRUE(client.send(c.Head)) << c.Name;
    std::thread sender([&] {
      for (size_t sent = 0; !c.Piece.empty() && sent < c.Total;
           sent += c.Piece.size()) {
        if (!client.send(c.Piece)) {
          break;
        }
      }
    });
    const Client::Reply r = client.read(5s);
    client.shutdownWrite();  // ends a sender still blocked in send
    sender.join();
    EXPECT_TRUE(r.Ended) << c.Name;
    EXPECT_EQ(r.Response.Status, 413) << c.Name << "\n"
                                      << r.Response.Raw.substr(0, 300);
    EXPECT_EQ(r.Response.Body, kTooLarge) << c.Name;
    EXPECT_TRUE(hasCors(r.Response)) << c.Name;
    EXPECT_EQ(header(r.Response, "connection"), "close") << c.Name;
    expectServing(c.Name);
  }
}

// Hostile JSON bodies: nesting far beyond the reader's depth limit is "bad
// json"; invalid UTF-8 is never a server error, and every reply is valid
// UTF-8.
TEST_F(HttpFaultTest, HostileJsonBodies) {
  const size_t deep = 100000;
  std::string deepObject;
  for (size_t i = 0; i < deep; ++i) {
    deepObject += "{\"a\":";
  }
  deepObject += "1" + std::string(deep, '}');
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* Name;
    std::string Body;
    int Status;
    std::string Want;       // 400: the whole body; 200: the package's script
    std::string SkillName;  // 200: the name the package got
  } cases[] = {
      {"100,000 nested arrays", std::string(deep, '[') + std::string(deep, ']'),
       400, kBadJson, ""},
      {"100,000 nested objects", deepObject, 400, kBadJson, ""},
      {"deep nesting in a member",
       R"({"js_script_code": "return rows", "skill_name": )" +
           std::string(deep, '[') + std::string(deep, ']') + "}",
       400, kBadJson, ""},
      {"unclosed deep nesting", std::string(deep, '['), 400, kBadJson, ""},
      // At the reader's limit of 10,000 levels the member is read, and
      // rendered as text, on the connection's own thread.
      {"deepest accepted nesting in the name",
       R"({"js_script_code": "return rows", "use_ai": false, "skill_name": )" +
           std::string(kMaxJsonDepth - 2, '[') + R"({"a": 1})" +
           std::string(kMaxJsonDepth - 2, ']') + "}",
       200, "return rows\n", "map-a-1"},
      // Invalid bytes inside strings read as U+FFFD, one for each byte.
      {"invalid byte in the script",
       "{\"js_script_code\": \"return \xFF rows\", \"use_ai\": false}", 200,
       "return " + fffd + " rows\n", "converted-skill"},
      {"invalid bytes in the name",
       "{\"js_script_code\": \"return rows\", \"skill_name\": "
       "\"\xC0\xAF\xED\xA0\x80\", "
       "\"use_ai\": false}",
       200, "return rows\n", "skill"},
      {"cut sequence at the end of a string",
       "{\"js_script_code\": \"return rows\xE4\xB8\", \"use_ai\": false}", 200,
       "return rows" + fffd + fffd + "\n", "converted-skill"},
      // An escape of half a surrogate pair names no character: U+FFFD.
      {"lone surrogate escape",
       R"({"js_script_code": "return rows\ud800", "use_ai": false})", 200,
       "return rows" + fffd + "\n", "converted-skill"},
      {"invalid byte outside strings",
       "{\"js_script_code\": \"return rows\"\xFF}", 400, kBadJson, ""},
  };
  for (const Case& c : cases) {
    const HttpResponse r = testing::sendRaw(port_, postConvert(c.Body), 5s);
    EXPECT_EQ(r.Status, c.Status) << c.Name << "\n" << r.Raw.substr(0, 300);
    EXPECT_TRUE(hasCors(r)) << c.Name;
    EXPECT_TRUE(isValidUtf8(r.Body)) << c.Name;
    if (c.Status != 200) {
      EXPECT_EQ(r.Body, c.Want) << c.Name;
      continue;
    }
    Result<JsonValue> reply = parseJsonObject(r.Body);
    ASSERT_TRUE(reply.ok()) << c.Name << "\n" << r.Body.substr(0, 300);
    std::string tool = c.SkillName;
    std::replace(tool.begin(), tool.end(), '-', '_');
    EXPECT_EQ((*reply)["skill_name"], c.SkillName) << c.Name;
    EXPECT_EQ((*reply)["files"]["scripts/extract_" + tool + ".js"], c.Want)
        << c.Name;
  }
  expectServing("after hostile bodies");
}

// 200 connections that each send part of a request and wait do not keep
// the service from answering others, promptly; it serves on once they go.
TEST_F(HttpFaultTest, TwoHundredIdleConnections) {
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 200; ++i) {
    auto client = std::make_unique<Client>(port_);
    ASSERT_TRUE(client->connected()) << i;
    ASSERT_TRUE(client->send(
        i % 2 == 0 ? "GET /api/config HTTP/1.1\r\nHost: 127"
                   : "POST /api/convert HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Length: 500\r\n\r\n{\"js_"))
        << i;
    idle.push_back(std::move(client));
  }
  for (int round = 0; round < 3; ++round) {
    const auto began = Clock::now();
    expectServing("round " + std::to_string(round));
    EXPECT_LT(Clock::now() - began, 2s) << round;
  }
  // None of the waiting connections was answered or dropped meanwhile.
  for (size_t i = 0; i < idle.size(); ++i) {
    EXPECT_FALSE(idle[i]->read(0ms).Ended) << i;
  }
  idle.clear();
  expectServing("after closing them");
}

}  // namespace
}  // namespace skill
