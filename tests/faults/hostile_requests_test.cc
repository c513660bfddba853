// Requests meant to take the stored key, block or exhaust the service, or
// use it as another user, sent through a real socket. Each is refused or
// bounded, and the service keeps serving its owner.
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/byte_budget.h"
#include "core/json.h"
#include "http/http_server.h"
#include "support/fake_model_server.h"
#include "support/http_client.h"
#include "support/in_process_service.h"
#include "support/raw_client.h"
#include "test_util.h"

namespace skill {
namespace {

using namespace std::chrono_literals;
using testing::HttpResponse;

const std::string kStoredKey = "sk-stored-0123456789";

std::string postConvert(const std::string& body) {
  return "POST /api/convert HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
         "close\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string field(const HttpResponse& r, const char* key) {
  Result<JsonValue> json = parseJson(r.Body);
  if (!json || !json->contains(key)) {
    return "(none)";
  }
  return renderValue((*json)[key]);
}

class HostileRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.write("web/index.html", "<h1>UI</h1>\n");
    work_.write("web/app.css", "body{}\n");
    start({});
  }

  void start(HttpServerOptions options) {
    service_.stop();
    service_.start(std::move(options), work_.path() + "/skills");
    port_ = service_.port();
  }

  HttpResponse convert(const std::string& body) {
    return testing::sendRaw(port_, postConvert(body), 10s);
  }

  testing::ScopedAIEnv ai_;
  testing::ScopedEnv noProxy_{"no_proxy", "127.0.0.1"};
  testing::ScopedTempDir work_;
  testing::ScopedChdir cwd_{work_.path()};
  testing::InProcessService service_;
  int port_ = 0;
};

// A caller that names another address gets the stored key only when that
// address has the stored one's origin; otherwise nothing is sent at all.
TEST_F(HostileRequestTest, StoredKeyStaysWithItsOrigin) {
  testing::FakeModelServer model;
  ai_.set("GLM_API_KEY", kStoredKey);
  struct Case {
    const char* Name;
    std::string StoredBase;  // GLM_BASE_URL
    std::string AiConfig;
    std::string WantReason;  // "" when the model is asked
    std::string WantAuth;    // what the model receives
  } cases[] = {
      {"other origin, no key of its own", "https://stored.example/v1",
       R"({"base_url":")" + model.url("/collect") + R"("})",
       "missing AI api_key", ""},
      {"other origin, other port", model.url("/v1"),
       R"({"base_url":"http://127.0.0.1:1/v1"})", "missing AI api_key", ""},
      {"other origin with its own key", "https://stored.example/v1",
       R"({"base_url":")" + model.url("/v1") +
           R"(","api_key":"sk-own-key-42"})",
       "", "Bearer sk-own-key-42"},
      {"same origin, other path", model.url("/v1"),
       R"({"base_url":")" + model.url("/v2") + R"("})", "",
       "Bearer " + kStoredKey},
  };
  for (const Case& c : cases) {
    ai_.set("GLM_BASE_URL", c.StoredBase);
    const size_t before = model.requests().size();
    const HttpResponse r = convert(
        R"({"js_script_code":"return 1","ai_config":)" + c.AiConfig + "}");
    ASSERT_EQ(r.Status, 200) << c.Name;
    const std::vector<testing::RecordedRequest> seen = model.requests();
    if (c.WantAuth.empty()) {
      EXPECT_EQ(field(r, "ai_fallback_reason"), c.WantReason) << c.Name;
      EXPECT_EQ(field(r, "ai_attempted"), "false") << c.Name;
      EXPECT_EQ(seen.size(), before) << c.Name;
    } else {
      ASSERT_EQ(seen.size(), before + 1) << c.Name;
      EXPECT_EQ(seen.back().headerValues("Authorization"),
                std::vector<std::string>{c.WantAuth})
          << c.Name;
    }
    EXPECT_EQ(r.Body.find(kStoredKey), std::string::npos) << c.Name;
  }
}

// The service reads only regular files for a request: a device or FIFO is
// refused at once instead of filling memory or holding a thread.
TEST_F(HostileRequestTest, OnlyRegularFilesAreRead) {
  const std::string fifo = work_.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string Body;
    int WantStatus;
    std::string WantError;  // "(none)" for a conversion
  } cases[] = {
      {R"({"js_script_path":"/dev/zero"})", 500,
       "读取 js_script_path 失败: open /dev/zero: not a regular file"},
      {R"({"js_script_path":")" + fifo + R"("})", 500,
       "读取 js_script_path 失败: open " + fifo + ": not a regular file"},
      // A declared-arguments file that cannot be used is dropped silently.
      {R"({"js_script_code":"return args.a","arg_spec":"@/dev/zero","use_ai":false})",
       200, "(none)"},
      {R"({"js_script_code":"return args.a","arg_spec":"@)" + fifo +
           R"(","use_ai":false})",
       200, "(none)"},
  };
  for (const Case& c : cases) {
    const HttpResponse r = convert(c.Body);
    EXPECT_EQ(r.Status, c.WantStatus) << c.Body;
    EXPECT_EQ(field(r, "error"), c.WantError) << c.Body;
  }
}

// A reader that takes its reply a trickle at a time is cut off when the
// reply's write deadline passes, which frees its connection slot.
TEST_F(HostileRequestTest, TrickleReaderIsCutOff) {
  work_.write("web/big.bin", std::string(16 << 20, 'x'));
  HttpServerOptions options;
  options.WriteTimeout = 300ms;
  options.MaxConnections = 1;
  start(options);
  testing::Client slow(port_);
  ASSERT_TRUE(slow.send("GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto trickling = std::async(
      std::launch::async, [&slow] { return slow.takeSlowly(1024, 20ms, 2s); });
  std::this_thread::sleep_for(100ms);
  // Served once the only slot is free again; never, if the slow reader
  // kept it.
  const HttpResponse css = testing::sendRaw(
      port_,
      "GET /app.css HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
      3s);
  EXPECT_EQ(css.Status, 200);
  EXPECT_LT(trickling.get().Bytes, size_t{16} << 20);
}

// With the memory budget spent by a conversion in flight, another request
// is refused with 503 and Retry-After; once it is given back, requests run.
TEST_F(HostileRequestTest, SpentBudgetRefusesWithRetryAfter) {
  HttpServerOptions options;
  options.BodyBudget = ByteBudget::create(4096, 200ms);
  start(options);
  testing::FakeModelServer model;
  testing::FakeReply stall;
  stall.Mode = testing::ReplyMode::Stall;
  model.setReply(stall);
  // Six bytes of working memory for each script byte and the body: about
  // 3,000 bytes held, so the second body does not fit beside it.
  const std::string script = "return 1;" + std::string(400, ' ');
  auto holding = std::async(std::launch::async, [&] {
    return convert(R"({"js_script_code":")" + script +
                   R"(","ai_config":{"base_url":")" + model.url("/v1") +
                   R"(","api_key":"sk-own-key-42","timeout":2}})");
  });
  for (int i = 0; i < 200 && model.requests().empty(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(model.requests().size(), 1u);
  const HttpResponse refused =
      convert(R"({"js_script_code":"return 1","pad":")" +
              std::string(1500, 'p') + R"("})");
  EXPECT_EQ(refused.Status, 503);
  EXPECT_EQ(refused.Body, "{\n  \"error\": \"server busy\"\n}");
  EXPECT_EQ(refused.Headers.at("retry-after"), "5");
  EXPECT_EQ(refused.Headers.at("access-control-allow-origin"), "*");
  EXPECT_EQ(holding.get().Status, 200);
  EXPECT_EQ(convert(R"({"js_script_code":"return 1","use_ai":false})").Status,
            200);
}

// Bytes that would change what the reply says are refused before routing:
// a bare line feed in the target (echoed into a redirect's Location) and
// an encoded NUL in a path (which would cut the file name short).
TEST_F(HostileRequestTest, ControlBytesInTheTarget) {
  work_.write("web/a.html", "<p>a</p>\n");
  const char* targets[] = {
      "/x\n/..//y",
      "//x\nSet-Cookie:a=b",
      "/a.html%00.png",
      "/api/config%00",
  };
  for (const char* target : targets) {
    const HttpResponse r = testing::sendRaw(
        port_,
        std::string("GET ") + target +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
        3s);
    EXPECT_EQ(r.Status, 400) << target;
    EXPECT_EQ(r.Headers.count("location"), 0u) << target;
  }
}

// A tag such as <img src="http://127.0.0.1:8787/api/open-dir?path=/"> on any
// site sends no Origin, but the browser marks it cross-site: refused before
// the folder opener runs. The page's own requests are served.
TEST_F(HostileRequestTest, CrossSiteFetchesAreRefusedTheApi) {
  struct Case {
    std::string Target;
    std::string Site;
    int Status;
  } cases[] = {
      {"/api/open-dir?path=" + work_.path(), "cross-site", 403},
      {"/api/config", "same-site", 403},
      {"/api/config", "same-origin", 200},
      {"/api/config", "none", 200},
  };
  for (const Case& c : cases) {
    const HttpResponse r =
        testing::sendRaw(port_,
                         "GET " + c.Target +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Sec-Fetch-Site: " +
                             c.Site + "\r\nConnection: close\r\n\r\n",
                         3s);
    EXPECT_EQ(r.Status, c.Status) << c.Target << " " << c.Site;
    if (c.Status == 403) {
      EXPECT_EQ(r.Body, "{\n  \"error\": \"forbidden origin\"\n}") << c.Site;
    }
  }
}

// The reply another local user gets, through a connection made by a child
// process that runs as `nobody`; the status, or -1 when none arrived.
int statusAsNobody(int port, const std::string& target) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    return -2;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int status = -1;
    if (setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0) {
      status = testing::sendRaw(port,
                                "GET " + target +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Connection: close\r\n\r\n",
                                3s)
                   .Status;
    }
    (void)!write(fds[1], &status, sizeof status);
    _exit(0);
  }
  close(fds[1]);
  int status = -1;
  if (read(fds[0], &status, sizeof status) != sizeof status) {
    status = -1;
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return status;
}

// Another user of the machine reaches the page but not the API, which reads
// and writes files with the owner's rights.
TEST_F(HostileRequestTest, OtherUsersAreRefusedTheApi) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "switching to another user needs root";
  }
  struct Case {
    const char* Target;
    int WantStatus;
  } cases[] = {
      {"/api/config", 403},
      {"/api/open-dir?path=/", 403},
      {"/", 200},
      {"/app.css", 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statusAsNobody(port_, c.Target), c.WantStatus) << c.Target;
  }
  // The owner is served as before.
  const HttpResponse mine = testing::request(port_, "GET", "/api/config");
  EXPECT_EQ(mine.Status, 200);
}

}  // namespace
}  // namespace skill
