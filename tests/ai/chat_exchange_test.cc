// Tests for the model exchange against a real HTTP server on 127.0.0.1:
// the request sent, every way a reply can fail, transport failures and
// keeping the key out of every fallback reason.
#include "ai/chat_exchange.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ai/prompts.h"
#include "ai/reply_reader.h"
#include "support/fake_model_server.h"
#include "test_util.h"

namespace skill {
namespace {

using testing::FakeModelServer;
using testing::FakeReply;
using testing::ReplyMode;
using testing::ScopedEnv;

// The key every fixture config sends. Later cases check that no fallback reason and no proposal
// field ever contains it, nor even its first five characters.
const std::string kKey = "sk-test-7f3a9c";
// A minimal proposal holding the two fields the success cases read back. The non-ASCII description
// checks that UTF-8 text survives being escaped into message content and parsed out again.
const std::string kProposal =
    R"({"tool_name":"extract_items","skill_description":"读取列表"})";

// A chat-completions reply whose first choice's message holds `content`.
std::string chatReply(const std::string& content) {
  // The reply has a single choice whose message.content holds `content` as a JSON string. The
  // proposal therefore arrives escaped inside the body, as a chat-completions server would send
  // it.
  JsonValue choice = JsonValue::object();
  choice["message"]["content"] = content;
  JsonValue reply = JsonValue::object();
  reply["choices"] = JsonValue::array({choice});
  return writeJson(reply, JsonStyle::Compact);
}

// Only status and body are set; every other FakeReply field keeps its default.
FakeReply respond(int status, std::string body) {
  FakeReply r;
  r.Status = status;
  r.Body = std::move(body);
  return r;
}

// Returns the parser's own message for a body that parseJsonObject rejects, so expected reasons
// follow the parser's wording instead of copying it. "(decodes)" marks a body that unexpectedly
// parses, which then fails the comparison.
std::string parseError(const std::string& body) {
  Result<JsonValue> v = parseJsonObject(body);
  return v.ok() ? "(decodes)" : v.error().Message;
}

// Each test gets a fresh FakeModelServer and fresh proxy settings, both undone when the test ends.
class ChatExchangeTest : public ::testing::Test {
 protected:
  // Points at the fake server's "/v1/" with the test key and model "m-1". The trailing "/" checks
  // that the path is joined without a doubled slash. timeoutSecond lets the time-out cases shorten
  // the wait, and the last field true enables the call, as the "AI disabled by resolved config"
  // case shows.
  AiConfig settings(int64_t timeoutSecond = 5) const {
    return AiConfig{server_.url("/v1/"), kKey, "m-1", timeoutSecond, true};
  }

  // Loopback requests must not be sent to a proxy from the environment.
  ScopedEnv noProxy_{"no_proxy", "127.0.0.1"};
  // libcurl honours both spellings, so both are set. The server is declared after them, so it
  // starts after they apply and stops before they are undone.
  ScopedEnv noProxyUpper_{"NO_PROXY", "127.0.0.1"};
  FakeModelServer server_;
};

// One successful exchange is checked end to end: first the result fields, then the exact request
// the server recorded.
TEST_F(ChatExchangeTest, SendsOneChatCompletionsRequest) {
  server_.setReply(respond(200, chatReply(kProposal)));
  // The snippet holds <, > and &, so the escaping can be followed from the context into the user
  // prompt and then into the request body.
  const JsonValue ctx = {{"skill_name", "demo"},
                         {"script_snippet", "return $('<div>&</div>');"},
                         {"inferred_args", JsonValue::object()}};
  // Success is an empty FallbackReason together with Attempted and a filled Generated.
  const AiCallResult r = callAI(ctx, settings());
  EXPECT_EQ(r.FallbackReason, "");
  EXPECT_TRUE(r.Attempted);
  ASSERT_TRUE(r.Generated.has_value());
  // ToolName and SkillDescription come from the proposal's tool_name and skill_description
  // members.
  EXPECT_EQ(r.Generated->ToolName, "extract_items");
  EXPECT_EQ(r.Generated->SkillDescription, "读取列表");

  const std::vector<testing::RecordedRequest> reqs = server_.requests();
  // Exactly one request must arrive: no retry and no preliminary call.
  ASSERT_EQ(reqs.size(), 1u);
  const testing::RecordedRequest& req = reqs[0];
  EXPECT_EQ(req.Method, "POST");
  EXPECT_EQ(req.Path, "/v1/chat/completions");  // trailing "/" removed
  using Values = std::vector<std::string>;
  // headerValues yields every value of a header, so comparing against one-element vectors also
  // rules out duplicate headers.
  EXPECT_EQ(req.headerValues("Content-Type"), Values{"application/json"});
  EXPECT_EQ(req.headerValues("Authorization"), Values{"Bearer " + kKey});
  EXPECT_EQ(req.headerValues("X-Api-Key"), Values{kKey});
  // libcurl may add "Expect: 100-continue" to a POST body. An empty list shows the request
  // suppresses it.
  EXPECT_EQ(req.headerValues("Expect"), Values{});
  // Recorded names are compared exactly here, so the header must have been sent spelled
  // "X-Api-Key" and not merely in some other letter case.
  bool canonical = false;
  for (const auto& [name, value] : req.Headers) {
    canonical = canonical || name == "X-Api-Key";
  }
  EXPECT_TRUE(canonical) << "X-Api-Key not sent in canonical form";

  const std::string rawCtx = writeJson(ctx, JsonStyle::Compact);
  EXPECT_NE(rawCtx.find(R"(\u003cdiv\u003e\u0026)"), std::string::npos);
  // The expected body lists the system message before the user message, followed by model and
  // temperature 0.2, with keys in ascending order.
  const JsonValue want = {
      {"messages",
       {{{"content", std::string(systemPrompt())}, {"role", "system"}},
        {{"content", buildUserPrompt(rawCtx)}, {"role", "user"}}}},
      {"model", "m-1"},
      {"temperature", 0.2}};
  // Comparing parsed values first gives a structural mismatch. The byte comparison below then pins
  // down the formatting.
  Result<JsonValue> sent = parseJson(req.Body);
  ASSERT_TRUE(sent.ok()) << sent.error().Message;
  EXPECT_EQ(*sent, want);
  // Compact, HTML-safe, keys ascending, 0.2 written as 0.2.
  EXPECT_EQ(req.Body, writeJson(want, JsonStyle::Compact));
  // rfind at position 0 is a prefix test: the body must open with the messages key and the start
  // of the system prompt.
  EXPECT_EQ(req.Body.rfind(R"({"messages":[{"content":"你是 Tamrok)", 0), 0u);
  // Angle brackets in the system prompt's own text are escaped too.
  EXPECT_NE(req.Body.find(R"(scripts/\u003ctool\u003e.js)"), std::string::npos);
  EXPECT_NE(req.Body.find(R"(\\u003cdiv\\u003e\\u0026)"), std::string::npos);
  // The suffix also proves 0.2 is written as "0.2" and not as a long binary expansion. On failure,
  // the last 60 bytes are printed.
  EXPECT_TRUE(endsWith(req.Body, R"(],"model":"m-1","temperature":0.2})"))
      << req.Body.substr(req.Body.size() - 60);
}

// Every case is refused before any bytes reach the server, so the server must record nothing.
TEST_F(ChatExchangeTest, StopsBeforeSending) {
  // ok only supplies a valid BaseURL for the cases that need one.
  const AiConfig ok = settings();
  // A missing base_url is reported even when the key is empty and AI is disabled, so the base URL
  // is checked first.
  struct Case {
    // The fields are, in order: BaseURL, APIKey, Model, TimeoutSecond and the enable flag.
    AiConfig Cfg;
    std::string Want;
    // Only the header-injection case counts as attempted: its request was built, but it fails on
    // the Authorization value.
    bool Attempted;
  } cases[] = {
      {{"", kKey, "m", 5, true}, "missing AI base_url", false},
      {{"", "", "m", 5, false}, "missing AI base_url", false},
      {{ok.BaseURL, "", "m", 5, true}, "missing AI api_key", false},
      {{ok.BaseURL, kKey, "m", 5, false},
       "AI disabled by resolved config",
       false},
      // A key that is also a letter of the program's own words leaves them
      // alone; only quoted outside text is masked.
      {{"", "e", "m", 5, true}, "missing AI base_url", false},
      {{ok.BaseURL, "e", "m", 5, false},
       "AI disabled by resolved config",
       false},
      {{"ftp://e.test", "e", "m", 5, true},
       "build request failed: invalid URL "
       "\"ftp://***.t***st/chat/compl***tions\": "
       "scheme must be http or https",
       false},
      {{"127.0.0.1:1/v1", kKey, "m", 5, true},
       "build request failed: invalid URL \"127.0.0.1:1/v1/chat/completions\": "
       "scheme must be http or https",
       false},
      {{"http:///v1", kKey, "m", 5, true},
       "build request failed: invalid URL \"http:///v1/chat/completions\": "
       "missing host",
       false},
      // Every trailing "/" goes, the scheme's own included.
      {{"http://", kKey, "m", 5, true},
       "build request failed: invalid URL \"http:/chat/completions\": "
       "scheme must be http or https",
       false},
      {{"https://exa mple.com", kKey, "m", 5, true},
       "build request failed: invalid URL "
       "\"https://exa mple.com/chat/completions\": control character or space",
       false},
      {{"http://127.0.0.1:8o/v1", kKey, "m", 5, true},
       "build request failed: invalid URL "
       "\"http://127.0.0.1:8o/v1/chat/completions\": invalid port",
       false},
      // The key never shows, even inside the URL of a reason.
      {{"ftp://" + kKey, kKey, "m", 5, true},
       "build request failed: invalid URL \"ftp://***/chat/completions\": "
       "scheme must be http or https",
       false},
      // A key with a line break would smuggle in a header of its own.
      {{ok.BaseURL, "k\r\nX-Evil: 1", "m", 5, true},
       "request failed: invalid header field value for \"Authorization\"",
       true},
  };
  for (const Case& c : cases) {
    const AiCallResult r = callAI(JsonValue::object(), c.Cfg);
    EXPECT_EQ(r.FallbackReason, c.Want) << c.Cfg.BaseURL;
    EXPECT_EQ(r.Attempted, c.Attempted) << c.Cfg.BaseURL;
    EXPECT_FALSE(r.Generated.has_value()) << c.Cfg.BaseURL;
  }
  // Even the attempted header-injection case must leave the server with no recorded request.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ChatExchangeTest, ReadsReplies) {
  // 300 bytes exceed the 180-byte limit, so the reason shows the first 180 bytes followed by
  // "...".
  const std::string x300(300, 'x');
  // 179 ASCII bytes are followed by a 3-byte character, so the cut at 180 bytes keeps only the
  // character's first byte.
  const std::string cutUtf8 = std::string(179, 'a') + "中文";
  // With the object around it, 10000 levels: the reader's limit.
  const std::string deepArray = std::string(9999, '[') + std::string(9999, ']');
  const std::string tooDeep = "{\"error\":[" + deepArray + "]}";
  struct Case {
    FakeReply Reply;
    std::string Want;      // fallback reason
    std::string ToolName;  // expected on success
  } cases[] = {
      {respond(201, chatReply(kProposal)), "", "extract_items"},
      {respond(299, chatReply(kProposal)), "", "extract_items"},
      {respond(300, "multiple"), "http 300: multiple", ""},
      {[] {
         // A redirect that carries a Location: the reason must come from this 302 body, which
         // shows the client did not follow it.
         FakeReply r = respond(302, "moved");
         r.Headers = {{"Location", "/v1/elsewhere"}};
         return r;
       }(),
       "http 302: moved", ""},  // redirects are not followed
      {respond(500, ""), "http 500: empty response", ""},
      {respond(500, " \r\n\t "), "http 500: empty response", ""},
      {respond(503, "  busy \n"), "http 503: busy", ""},
      {respond(500, x300), "http 500: " + x300.substr(0, 180) + "...", ""},
      // The cut counts bytes and may split a character.
      {respond(502, cutUtf8), "http 502: " + cutUtf8.substr(0, 180) + "...",
       ""},
      {respond(200, "not json"),
       "response json parse failed: " + parseError("not json"), ""},
      {respond(200, "[1,2]"),
       "response json parse failed: json: cannot unmarshal array into an "
       "object",
       ""},
      {respond(200, "\xEF\xBB\xBF{}"),
       "response json parse failed: " + parseError("\xEF\xBB\xBF{}"), ""},
      {respond(200, "\xFF\xFE{"),
       "response json parse failed: " + parseError("\xFF\xFE{"), ""},
      {respond(200, R"({"error":null,"choices":[{"message":{"content":)" +
                        writeJson(kProposal, JsonStyle::Compact) + "}}]}"),
       "", "extract_items"},
      {respond(200, R"({"error":false})"), "provider error: false", ""},
      {respond(200, R"({"error":""})"), "provider error: ", ""},
      {respond(200, R"({"error":{"message":"quota","code":429}})"),
       "provider error: map[code:429 message:quota]", ""},
      // Nesting at the reader's limit is rendered; one more level is not read.
      {respond(200, "{\"error\":" + deepArray + "}"),
       "provider error: " + deepArray, ""},
      {respond(200, tooDeep),
       "response json parse failed: " + parseError(tooDeep), ""},
      {respond(200, chatReply("没有 JSON")),
       "response missing valid JSON payload", ""},
      {respond(200, chatReply("{not json}")),
       "response schema parse failed: " +
           parseAIGenerated("{not json}").error().Message,
       ""},
      {respond(200, chatReply(R"({"risk_check":["eval"]})")),
       "response did not contain usable AI fields", ""},
      {respond(200,
               chatReply("说明 {\n```json\n" + kProposal + "\n```\n完毕 }")),
       "", "extract_items"},
      // Invalid UTF-8 inside a string reads as U+FFFD.
      {respond(200, R"({"choices":[{"text":"{\"tool_name\":\"a)"
                    "\xFF"
                    R"(b\"}"}]})"),
       "",
       "a\xEF\xBF\xBD"
       "b"},
      // A message without content is "<nil>": "text" is not consulted.
      {respond(200, R"({"choices":[{"message":{"role":"assistant"},"text":)" +
                        writeJson(kProposal, JsonStyle::Compact) + "}]}"),
       "response missing valid JSON payload", ""},
      {respond(200, R"({"choices":[{"message":{"content":null},"text":)" +
                        writeJson(kProposal, JsonStyle::Compact) + "}]}"),
       "response missing valid JSON payload", ""},
      // Completion style: no message, the proposal in "text".
      {respond(200, R"({"choices":[{"text":)" +
                        writeJson(kProposal, JsonStyle::Compact) + "}]}"),
       "", "extract_items"},
      // Empty content, no "text": "<nil>".
      {respond(200, R"({"choices":[{"message":{"content":""}}]})"),
       "response missing valid JSON payload", ""},
      // Empty content and empty "text": the whole body is the payload.
      {respond(200, R"({"choices":[{"message":{"content":""},"text":""}]})"),
       "response did not contain usable AI fields", ""},
      // No choices: the body itself is the proposal.
      {respond(200, kProposal), "", "extract_items"},
      {respond(200, R"({"choices":[],"tool_name":"from_body"})"), "",
       "from_body"},
      {respond(200, R"({"choices":["x"],"tool_name":"from_body"})"), "",
       "from_body"},
      // An array content is rendered; its braces still hold the payload.
      {respond(200,
               R"({"choices":[{"message":{"content":[{"type":"text","text":)" +
                   writeJson(kProposal, JsonStyle::Compact) + "}]}}]}"),
       "", "extract_items"},
  };
  for (const Case& c : cases) {
    server_.setReply(c.Reply);
    // Recording the count before each call requires every case to add exactly one request.
    const size_t before = server_.requests().size();
    const AiCallResult r = callAI(JsonValue::object(), settings());
    // The label is cut to 120 bytes so the deep-nesting bodies do not flood the failure output.
    const std::string label =
        std::to_string(c.Reply.Status) + " " + c.Reply.Body.substr(0, 120);
    EXPECT_EQ(r.FallbackReason, c.Want) << label;
    EXPECT_TRUE(r.Attempted) << label;
    EXPECT_EQ(server_.requests().size(), before + 1) << label;
    // ASSERT, because Generated is dereferenced next. An empty Want means success is expected.
    ASSERT_EQ(r.Generated.has_value(), c.Want.empty()) << label;
    if (r.Generated) {
      EXPECT_EQ(r.Generated->ToolName, c.ToolName) << label;
    }
  }
}

// Transport failures are checked by prefix only, since libcurl words the rest.
TEST_F(ChatExchangeTest, EndsWithoutReply) {
  FakeReply stall;
  stall.Mode = ReplyMode::Stall;
  FakeReply hangUp;
  hangUp.Mode = ReplyMode::CloseWithoutReply;
  FakeReply flood;
  flood.Mode = ReplyMode::EndlessBody;
  FakeReply lateHeaders = respond(200, chatReply(kProposal));
  // The headers come 3 s late against a 1 s time-out, so the limit must cover the wait for headers
  // and not just idle body time.
  lateHeaders.Delay = std::chrono::milliseconds(3000);
  struct Case {
    const char* Name;
    FakeReply Reply;
    int64_t TimeoutSecond;
    std::string WantPrefix;  // the rest is libcurl's wording
  } cases[] = {
      {"stall", stall, 1, "request failed: Operation timed out after "},
      {"late headers", lateHeaders, 1,
       "request failed: Operation timed out after "},
      {"hang up", hangUp, 5, "request failed: Empty reply from server"},
      // An informational status is not the reply; none follows it here.
      {"informational only", respond(199, ""), 5,
       "request failed: Empty reply from server"},
      // Time enough for 64 MiB; the size limit ends it, not the clock.
      {"flood", flood, 60, "request failed: reply exceeded 64 MiB"},
  };
  for (const Case& c : cases) {
    server_.setReply(c.Reply);
    // The steady clock is immune to wall-clock changes while the time is measured.
    const auto start = std::chrono::steady_clock::now();
    const AiCallResult r =
        callAI(JsonValue::object(), settings(c.TimeoutSecond));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(startsWith(r.FallbackReason, c.WantPrefix))
        << c.Name << ": " << r.FallbackReason;
    EXPECT_TRUE(r.Attempted) << c.Name;
    EXPECT_FALSE(r.Generated.has_value()) << c.Name;
    // Staying under 3 s also proves the exchange gave up before the late headers' 3-second delay
    // ran out.
    if (c.TimeoutSecond == 1) {
      // The time-out bounds the whole exchange.
      EXPECT_LT(elapsed, std::chrono::seconds(3)) << c.Name;
    }
  }
}

// A server is bound and then destroyed, leaving a port where nothing listens, so the connection is
// expected to be refused.
TEST_F(ChatExchangeTest, NothingListening) {
  int port = 0;
  {
    FakeModelServer closed;
    port = closed.port();
  }
  const AiConfig cfg{"http://127.0.0.1:" + std::to_string(port) + "/v1", kKey,
                     "m", 5, true};
  const AiCallResult r = callAI(JsonValue::object(), cfg);
  EXPECT_TRUE(startsWith(r.FallbackReason, "request failed: "))
      << r.FallbackReason;
  // The reason must name the port, which shows it carries libcurl's connection message for that
  // address.
  EXPECT_NE(r.FallbackReason.find(std::to_string(port)), std::string::npos)
      << r.FallbackReason;
  EXPECT_TRUE(r.Attempted);
  EXPECT_FALSE(r.Generated.has_value());
}

// A caller that no longer wants the answer ends the wait long before the
// time-out; a check that never says stop changes nothing.
TEST_F(ChatExchangeTest, CancelCheck) {
  FakeReply stall;
  stall.Mode = ReplyMode::Stall;
  struct Case {
    const char* Name;
    FakeReply Reply;
    bool CallerLeaves;  // once the model holds the request
    std::string Want;
  } cases[] = {
      {"stalled model, caller gone", stall, true, "request cancelled"},
      {"answering model, caller still there",
       respond(200, chatReply(kProposal)), false, ""},
  };
  for (const Case& c : cases) {
    server_.setReply(c.Reply);
    const size_t before = server_.requests().size();
    // The check turns true only after the server has recorded this case's request, so cancelling
    // happens while the model holds the request and not before sending. When CallerLeaves is
    // false, it never fires.
    const CancelCheck check = [&] {
      return c.CallerLeaves && server_.requests().size() > before;
    };
    // The 60-second time-out means a "request cancelled" reason can only come from the check, not
    // from the clock.
    const AiCallResult r = callAI(JsonValue::object(), settings(60), check);
    EXPECT_EQ(r.FallbackReason, c.Want) << c.Name;
    EXPECT_TRUE(r.Attempted) << c.Name;
    EXPECT_EQ(r.Generated.has_value(), c.Want.empty()) << c.Name;
  }
}

TEST_F(ChatExchangeTest, BodyCutShortCountsWhatArrived) {
  const std::string whole = chatReply(kProposal);
  // Each case is the status, the bytes that arrive, whether the stream is reset or closed, and the
  // expected reason. A 20-byte prefix fails as unparsable JSON rather than as a transport error. A
  // cut 500 body still yields an http reason built from the bytes that arrived.
  struct Case {
    int Status;
    std::string Sent;  // what arrives of a longer announced body
    bool Reset;        // TCP reset, else a plain close
    std::string Want;
  } cases[] = {
      {200, whole, true, ""},
      {200, whole, false, ""},
      {200, whole.substr(0, 20), true,
       "response json parse failed: " + parseError(whole.substr(0, 20))},
      {500, "upstream bro", true, "http 500: upstream bro"},
      {500, "upstream bro", false, "http 500: upstream bro"},
  };
  for (const Case& c : cases) {
    // 4096 spaces pad the announced body, so the cut always falls short of it. A complete JSON
    // prefix would still parse, because only spaces are missing.
    FakeReply cut = respond(c.Status, c.Sent + std::string(4096, ' '));
    cut.Mode = ReplyMode::CutBody;
    // PartialBytes equals Sent's size, so exactly Sent arrives before the reset or close.
    cut.PartialBytes = c.Sent.size();
    cut.Reset = c.Reset;
    server_.setReply(cut);
    const AiCallResult r = callAI(JsonValue::object(), settings());
    const std::string label = std::to_string(c.Status) + " " + c.Sent +
                              (c.Reset ? " reset" : " closed");
    EXPECT_EQ(r.FallbackReason, c.Want) << label;
    EXPECT_TRUE(r.Attempted) << label;
    EXPECT_EQ(r.Generated.has_value(), c.Want.empty()) << label;
  }
}

TEST_F(ChatExchangeTest, KeyNeverInReason) {
  // Each handler builds an error reply from the request's own headers.
  const auto header = [](const testing::RecordedRequest& req,
                         const char* name) {
    // Returns the header's first value, or an empty string when the request lacks it.
    const std::vector<std::string> v = req.headerValues(name);
    return v.empty() ? std::string() : v[0];
  };
  struct Case {
    const char* Name;
    FakeModelServer::Handler Handler;
    std::string Want;
  } cases[] = {
      {"echoed headers",
       [&](const testing::RecordedRequest& req) {
         // The echoed "Bearer" plus key, and the bare key, must both show as "***" in the reason.
         return respond(401, "Authorization: " + header(req, "Authorization") +
                                 "; X-Api-Key: " + header(req, "X-Api-Key"));
       },
       "http 401: Authorization: Bearer ***; X-Api-Key: ***"},
      {"key across the cut",
       [&](const testing::RecordedRequest& req) {
         // Masking happens before the cut. Masked, the body is 165 dots, "Bearer ***" (10 bytes)
         // and 50 dots. Cut at 180, that leaves 165 dots, "Bearer ***", 5 dots and then "...".
         // Cutting first would have kept "Bearer " and part of the key.
         return respond(401, std::string(165, '.') +
                                 header(req, "Authorization") +
                                 std::string(50, '.'));
       },
       "http 401: " + std::string(165, '.') + "Bearer ***" +
           std::string(180 - 165 - 10, '.') + "..."},
      {"provider error",
       [&](const testing::RecordedRequest& req) {
         // An object error is rendered as map[...] with sorted keys, and each echoed value is
         // masked.
         JsonValue err = {{"error",
                           {{"echo", header(req, "Authorization")},
                            {"key", header(req, "X-Api-Key")}}}};
         return respond(200, writeJson(err, JsonStyle::Compact));
       },
       "provider error: map[echo:*** key:***]"},
  };
  for (const Case& c : cases) {
    server_.setHandler(c.Handler);
    const AiCallResult r = callAI(JsonValue::object(), settings());
    EXPECT_EQ(r.FallbackReason, c.Want) << c.Name;
    // The key's first five characters must appear nowhere in the reason.
    EXPECT_EQ(r.FallbackReason.find(kKey.substr(0, 5)), std::string::npos)
        << c.Name;
  }
}

// A one-letter key masks only what the model sent back, never the
// program's own words around it.
TEST_F(ChatExchangeTest, ShortKeyMasksOnlyOutsideText) {
  AiConfig cfg = settings();
  cfg.APIKey = "e";
  server_.setReply(respond(200, "{}"));
  // The program's own message contains e's yet stays unmasked.
  EXPECT_EQ(callAI(JsonValue::object(), cfg).FallbackReason,
            "response did not contain usable AI fields");
  server_.setReply(respond(500, "server error"));
  // In the server's text every e is masked, while the "http 500: " prefix stays whole.
  EXPECT_EQ(callAI(JsonValue::object(), cfg).FallbackReason,
            "http 500: s***rv***r ***rror");
  server_.setReply(respond(200, R"({"error": "bad key e"})"));
  // The provider's message is masked, down to the lone "e" at its end, while "provider error: "
  // stays whole.
  EXPECT_EQ(callAI(JsonValue::object(), cfg).FallbackReason,
            "provider error: bad k***y ***");
}

// A model that repeats its request's key in a usable proposal: the key is
// replaced in every field, the rest of the proposal is kept.
TEST_F(ChatExchangeTest, KeyNeverInProposal) {
  // The handler reads both headers, so the key placed in the proposal is exactly the one sent.
  server_.setHandler([](const testing::RecordedRequest& req) {
    const std::string auth = req.headerValues("Authorization").at(0);
    const std::string key = req.headerValues("X-Api-Key").at(0);
    // The key is placed in every proposal field, both in strings and in lists.
    JsonValue proposal = {{"tool_name", "extract_" + key},
                          {"skill_description", "uses " + auth},
                          {"artifact_fields", {"title", key}},
                          {"failure_modes", {"auth: " + key}},
                          {"skill_md", "# Notes\nkey=" + key + "\n"},
                          {"implementation_notes", "header " + auth},
                          {"risk_check", {key}}};
    return respond(200, chatReply(writeJson(proposal, JsonStyle::Compact)));
  });
  const AiCallResult r = callAI(JsonValue::object(), settings());
  ASSERT_TRUE(r.Generated.has_value()) << r.FallbackReason;
  const AIGenerated& g = *r.Generated;
  EXPECT_EQ(g.ToolName, "extract_***");
  EXPECT_EQ(g.SkillDescription, "uses ***");
  EXPECT_EQ(g.ArtifactFields, (StringList{"title", "***"}));
  EXPECT_EQ(g.FailureModes, (StringList{"auth: ***"}));
  // The trailing "\n" of skill_md is missing from the expected value, so that field is also
  // trimmed.
  EXPECT_EQ(g.SkillMd, "# Notes\nkey=***");
  EXPECT_EQ(g.ImplementationNote, "header ***");
  EXPECT_EQ(g.RiskCheck, (StringList{"***"}));
}

TEST_F(ChatExchangeTest, ResolvesSettingsWhenNoneGiven) {
  // HOME points at an empty directory, so any real assistant settings file stays out of the
  // resolution.
  testing::ScopedTempDir home;  // no assistant settings file in it
  ScopedEnv homeVar("HOME", home.path());
  // The GLM_* variables supply the base URL, key and model once no config is passed.
  ScopedEnv baseURL("GLM_BASE_URL", server_.url("/v1/"));
  ScopedEnv key("GLM_API_KEY", kKey);
  ScopedEnv model("GLM_MODEL", "m-env");
  server_.setReply(respond(200, chatReply(kProposal)));
  const AiCallResult r = callAI(JsonValue::object(), std::nullopt);
  EXPECT_EQ(r.FallbackReason, "");
  const std::vector<testing::RecordedRequest> reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Path, "/v1/chat/completions");
  Result<JsonValue> sent = parseJson(reqs[0].Body);
  ASSERT_TRUE(sent.ok());
  // "m-env" in the body proves the model came from the environment.
  EXPECT_EQ((*sent)["model"], "m-env");
}

// Four calls run at once. Each thread writes only its own slot and holds its own copy of the
// config, so only the server is shared.
TEST_F(ChatExchangeTest, ConcurrentCallsShareNothing) {
  server_.setReply(respond(200, chatReply(kProposal)));
  std::vector<AiCallResult> results(4);
  std::vector<std::thread> threads;
  for (AiCallResult& slot : results) {
    threads.emplace_back(
        [&slot, cfg = settings()] { slot = callAI(JsonValue::object(), cfg); });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  for (const AiCallResult& r : results) {
    EXPECT_EQ(r.FallbackReason, "");
    ASSERT_TRUE(r.Generated.has_value());
    EXPECT_EQ(r.Generated->ToolName, "extract_items");
  }
  EXPECT_EQ(server_.requests().size(), 4u);
}

TEST(CompactErrorTextTest, Cases) {
  // 180 bytes is exactly the limit, so the "x180" cases sit on either side of it.
  const std::string x180(180, 'x');
  struct Case {
    std::string In;
    std::string Want;
  } cases[] = {
      {"", "empty response"},
      {" \r\n\t\xE3\x80\x80", "empty response"},  // Unicode blank too
      {"  bad gateway\n", "bad gateway"},
      {x180, x180},                // at the limit: unchanged
      {x180 + "y", x180 + "..."},  // one byte over: cut
      {"  " + x180 + "  ", x180},  // trimmed before measuring
  };
  // Each input is printed on failure so a bad case can be told apart from its neighbours.
  for (const Case& c : cases) {
    EXPECT_EQ(compactErrorText(c.In), c.Want) << c.In;
  }
}

}  // namespace
}  // namespace skill
