// The built binary with a real HTTP model on 127.0.0.1: where its AI
// settings come from, the time-out, keeping the key out of its output, and
// -no-ai.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/text.h"
#include "support/fake_model_server.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::FakeReply;
using testing::RecordedRequest;
using testing::RunResult;
using testing::ScopedTempDir;

// The two keys differ so that run() can look for each one separately in the output; each case
// decides which of them reaches the request.
const std::string kSettingsKey = "k-settings-123";
const std::string kEnvKey = "k-env-456";
// An inline script with the skill name "orders", so the package's file names are derived from
// "orders", for example scripts/extract_orders.js in the time-out test.
const std::vector<std::string> kScript = {"-js-script-code", "return rows",
                                          "-skill-name", "orders"};

// A chat-completions reply proposing the tool name "list_rows".
FakeReply proposalReply() {
  // The proposal sits inside a fenced json block in the message content, so the binary has to take
  // tool_name out of the fence; the tests then expect "list_rows" under metadata.skill_contract.
  JsonValue choice = JsonValue::object();
  choice["message"]["content"] = "```json\n{\"tool_name\": \"list_rows\"}\n```";
  JsonValue body = JsonValue::object();
  body["choices"] = JsonValue::array({choice});
  FakeReply reply;
  reply.Body = writeJson(body, JsonStyle::Compact);
  return reply;
}

// A header sent once gives its value; a missing or repeated one gives "(0 values)", "(2 values)"
// and so on, which never equals a real key, so such a request fails the comparison instead of
// passing.
std::string header(const RecordedRequest& req, const char* name) {
  const std::vector<std::string> v = req.headerValues(name);
  return v.size() == 1 ? v[0] : "(" + std::to_string(v.size()) + " values)";
}

class CliAITest : public ::testing::Test {
 protected:
  // Runs the binary in an environment of HOME, the proxy exemption for
  // loopback and `vars` only; no key may ever reach its output.
  RunResult run(const std::vector<std::string>& args,
                const std::vector<std::string>& vars, const std::string& home) {
    // The environment is built from nothing, so no variable of the machine running the tests
    // reaches the binary; the exemption is given in both spellings because programs differ in
    // which one they read.
    std::vector<std::string> env = {"HOME=" + home, "no_proxy=127.0.0.1",
                                    "NO_PROXY=127.0.0.1"};
    env.insert(env.end(), vars.begin(), vars.end());
    RunResult r = testing::runBinary(args, work_.path(), env);
    // Every run, successful or not, is checked for both keys on both streams, so each test also
    // covers keeping the key out of the output.
    for (const std::string& key : {kSettingsKey, kEnvKey}) {
      EXPECT_EQ(r.Stdout.find(key), std::string::npos) << r.Stdout;
      EXPECT_EQ(r.Stderr.find(key), std::string::npos) << r.Stderr;
    }
    return r;
  }

  // The printed result of a successful conversion.
  static JsonValue result(const RunResult& r) {
    // A model failure still counts as a successful conversion here: the status must be 0 and
    // stderr empty even when the AI falls back.
    EXPECT_EQ(r.Status, 0) << r.Stderr;
    EXPECT_EQ(r.Stderr, "");
    Result<JsonValue> json = parseJson(r.Stdout);
    EXPECT_TRUE(json.ok()) << r.Stdout;
    // On unparsable output an empty object is returned, so later lookups fail as expectations
    // rather than stopping the test.
    return json.ok() ? *json : JsonValue::object();
  }

  // The assistant's settings file pointing at the fake model.
  void writeSettings(const ScopedTempDir& home) const {
    // The base URL ends in "/v1" with no slash, while envSettings uses "/v1/"; both must lead to
    // the same /v1/chat/completions path, which is checked below.
    const JsonValue settings = {{"env",
                                 {{"ANTHROPIC_BASE_URL", server_.url("/v1")},
                                  {"ANTHROPIC_AUTH_TOKEN", kSettingsKey}}}};
    home.write(".claude/settings.json",
               writeJson(settings, JsonStyle::Indented));
  }

  // GLM_TIMEOUT is given in whole seconds as text, for example "1" in the time-out test and "5"
  // elsewhere.
  std::vector<std::string> envSettings(const std::string& timeout) const {
    return {"GLM_BASE_URL=" + server_.url("/v1/"), "GLM_API_KEY=" + kEnvKey,
            "GLM_MODEL=m-env", "GLM_TIMEOUT=" + timeout};
  }

  // work_ is the working folder of every run; server_ lives for the whole test, so its recorded
  // requests pile up across cases.
  ScopedTempDir work_;
  testing::FakeModelServer server_;
};

TEST_F(CliAITest, SettingsReachTheRequest) {
  // Each case picks one source of settings; "glm-5.1" is the model used when the settings file
  // names none.
  struct Case {
    const char* comment;
    bool settingsFile;
    std::vector<std::string> vars;
    std::string wantKey;
    std::string wantModel;
  } cases[] = {
      {"assistant's settings file, default model",
       true,
       {},
       kSettingsKey,
       "glm-5.1"},
      {"GLM_ environment variables", false, envSettings("5"), kEnvKey, "m-env"},
  };
  // A fresh HOME per case keeps the first case's settings file away from the second.
  for (const Case& c : cases) {
    ScopedTempDir home;
    if (c.settingsFile) {
      writeSettings(home);
    }
    server_.setReply(proposalReply());
    // The count before the run is kept because server_ keeps the earlier cases' requests.
    const size_t before = server_.requests().size();
    const JsonValue got = result(run(kScript, c.vars, home.path()));
    EXPECT_EQ(got["ai_used"], true) << c.comment;
    EXPECT_EQ(got["ai_attempted"], true) << c.comment;
    EXPECT_FALSE(got.contains("ai_fallback_reason")) << c.comment;
    EXPECT_EQ(got["metadata"]["skill_contract"]["tool_name"], "list_rows")
        << c.comment;

    const std::vector<RecordedRequest> reqs = server_.requests();
    // Exactly one new request: the conversion asks the model once.
    ASSERT_EQ(reqs.size(), before + 1) << c.comment;
    const RecordedRequest& req = reqs.back();
    EXPECT_EQ(req.Method, "POST") << c.comment;
    EXPECT_EQ(req.Path, "/v1/chat/completions") << c.comment;
    // The key is sent twice, as a Bearer token and as X-Api-Key, and both must carry the key of
    // the chosen source.
    EXPECT_EQ(header(req, "Authorization"), "Bearer " + c.wantKey) << c.comment;
    EXPECT_EQ(header(req, "X-Api-Key"), c.wantKey) << c.comment;
    Result<JsonValue> body = parseJson(req.Body);
    ASSERT_TRUE(body.ok()) << c.comment;
    EXPECT_EQ((*body)["model"], c.wantModel) << c.comment;
  }
}

TEST_F(CliAITest, TimeoutEndsAStalledModel) {
  // A proposal that would arrive after four seconds: only GLM_TIMEOUT's one
  // second makes the conversion go on without it.
  FakeReply late = proposalReply();
  // The four-second delay is well beyond the one-second GLM_TIMEOUT passed below, so the request
  // must be cut off.
  late.Delay = std::chrono::milliseconds(4000);
  server_.setReply(late);
  ScopedTempDir home;
  const RunResult r = run(kScript, envSettings("1"), home.path());
  const JsonValue got = result(r);
  EXPECT_EQ(got["ai_used"], false);
  EXPECT_EQ(got["ai_attempted"], true);
  // A missing reason reads as "", which fails the startsWith check.
  const std::string reason = got.value("ai_fallback_reason", "");
  EXPECT_TRUE(startsWith(reason, "request failed: ")) << reason;
  // The fallback still yields the five package files, named after the skill "orders".
  EXPECT_EQ(got["files"].size(), 5u);
  EXPECT_TRUE(got["files"].contains("scripts/extract_orders.js"));
}

TEST_F(CliAITest, KeyNeverInOutput) {
  // The provider echoes the request's credentials in its error body.
  server_.setHandler([](const RecordedRequest& req) {
    FakeReply reply;
    reply.Status = 500;
    reply.Body = "denied: Authorization: " + header(req, "Authorization") +
                 "; X-Api-Key: " + header(req, "X-Api-Key");
    return reply;
  });
  struct Case {
    const char* comment;
    bool settingsFile;
    std::vector<std::string> vars;
  } cases[] = {
      {"key from the settings file", true, {}},
      {"key from the environment", false, envSettings("5")},
  };
  for (const Case& c : cases) {
    ScopedTempDir home;
    if (c.settingsFile) {
      writeSettings(home);
    }
    const JsonValue got = result(run(kScript, c.vars, home.path()));
    EXPECT_EQ(got["ai_used"], false) << c.comment;
    EXPECT_EQ(got["ai_attempted"], true) << c.comment;
    // Both the Bearer form and the bare key are replaced by "***", behind the "http 500: " prefix.
    EXPECT_EQ(got["ai_fallback_reason"],
              "http 500: denied: Authorization: Bearer ***; X-Api-Key: ***")
        << c.comment;
  }
  // Two requests in all, one per case: a 500 answer is not retried.
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(CliAITest, NoAISendsNothing) {
  server_.setReply(proposalReply());
  ScopedTempDir home;
  // Both sources of settings are present, the file and the GLM_ variables, yet -no-ai must keep
  // every request from being sent.
  writeSettings(home);
  const JsonValue got = result(run({"-js-script-code", "return rows", "-no-ai"},
                                   envSettings("5"), home.path()));
  EXPECT_EQ(got["ai_used"], false);
  EXPECT_EQ(got["ai_attempted"], false);
  EXPECT_EQ(got["ai_fallback_reason"], "AI disabled by request");
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace skill
