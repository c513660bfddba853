// The exchange with the model: settings checks, the chat-completions
// request over libcurl, and the reading of the reply into a proposal.
// Every failure becomes a short fallback reason.
#include "ai/chat_exchange.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "ai/curl_loader.h"
#include "ai/prompts.h"
#include "ai/reply_reader.h"
#include "core/text.h"
#include "core/utf8.h"

namespace skill {
namespace {

constexpr size_t kCompactLimit = 180;

// How far one HTTP exchange got.
enum class SendOutcome {
  NotBuilt,   // the request could not be formed; nothing reached the client
  NotLoaded,  // the HTTP client library could not be loaded
  Failed,     // no usable reply
  Cancelled,  // the caller's check said stop while the request was open
  Replied,    // a status line arrived; Body holds what was read
};

struct HttpExchange {
  SendOutcome Outcome = SendOutcome::Failed;
  std::string Error;  // for NotBuilt and Failed
  long Status = 0;
  std::string Body;
};

struct BodySink {
  std::string Data;
  bool Overflow = false;
};

// libcurl write callback: collects the body and stops the transfer (by
// taking fewer bytes than offered) once it would pass kMaxReplyBytes.
size_t collectBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
  auto* sink = static_cast<BodySink*>(userdata);
  const size_t n = size * nmemb;
  if (n > kMaxReplyBytes - sink->Data.size()) {
    sink->Overflow = true;
    return 0;
  }
  try {
    sink->Data.append(ptr, n);
  } catch (...) {
    return 0;  // nothing may unwind through libcurl
  }
  return n;
}

// The caller's check as the progress callback sees it, and whether it
// said stop, which tells a cancellation from libcurl's other aborts.
struct CancelWatch {
  const CancelCheck* Check = nullptr;
  bool Cancelled = false;
};

// libcurl progress callback: a non-zero return ends the transfer with
// CURLE_ABORTED_BY_CALLBACK. libcurl calls it about once a second even
// while nothing arrives, which bounds how long a cancelled request lingers.
int watchCancel(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* watch = static_cast<CancelWatch*>(clientp);
  try {
    watch->Cancelled = (*watch->Check)();
  } catch (...) {
    return 0;  // nothing may unwind through libcurl
  }
  return watch->Cancelled ? 1 : 0;
}

// `text` with the key, and the header value that carries it, as "***".
std::string redactKey(const std::string& text, const std::string& key) {
  if (key.empty() || text.find(key) == std::string::npos) {
    return text;
  }
  return replaceAll(replaceAll(text, "Bearer " + key, "***"), key, "***");
}

// Why `url` cannot be requested, or "" when it can: an http or https URL
// with a host, an optional numeric port and no control characters or
// spaces. The URL is quoted with `key` masked in it.
std::string urlProblem(const std::string& url, const std::string& key) {
  const std::string quoted = "invalid URL \"" + redactKey(url, key) + "\": ";
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) {
      return quoted + "control character or space";
    }
  }
  const size_t sep = url.find("://");
  const std::string scheme =
      sep == std::string::npos ? "" : toLowerUnicode(url.substr(0, sep));
  if (scheme != "http" && scheme != "https") {
    return quoted + "scheme must be http or https";
  }
  std::string authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  std::string hostPort = authority.substr(authority.rfind('@') + 1);
  std::string port;
  if (startsWith(hostPort, "[")) {
    const size_t close = hostPort.find(']');
    if (close == std::string::npos) {
      return quoted + "unclosed bracket in host";
    }
    port = hostPort.substr(close + 1);
    hostPort = hostPort.substr(0, close + 1);
  } else if (const size_t colon = hostPort.rfind(':');
             colon != std::string::npos) {
    port = hostPort.substr(colon);
    hostPort = hostPort.substr(0, colon);
  }
  if (hostPort.empty() || hostPort == "[]") {
    return quoted + "missing host";
  }
  if (!port.empty() &&
      (port[0] != ':' ||
       port.find_first_not_of("0123456789", 1) != std::string::npos)) {
    return quoted + "invalid port";
  }
  return "";
}

// Header values may not carry control characters other than tab; a key
// with a line break would otherwise add headers of its own.
bool isValidHeaderValue(std::string_view v) {
  for (unsigned char c : v) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) {
      return false;
    }
  }
  return true;
}

// Sends one POST and reads the whole reply. Owns every libcurl resource
// for the duration of the call.
HttpExchange postJson(const std::string& url, const std::string& body,
                      const std::string& key, int64_t timeoutSecond,
                      const CancelCheck& cancelled) {
  HttpExchange ex;
  if (std::string problem = urlProblem(url, key); !problem.empty()) {
    ex.Outcome = SendOutcome::NotBuilt;
    ex.Error = std::move(problem);
    return ex;
  }
  Result<const CurlApi*> loaded = loadCurl();
  if (!loaded) {
    ex.Outcome = SendOutcome::NotLoaded;
    ex.Error = loaded.error().Message;
    return ex;
  }
  const CurlApi& api = **loaded;
  if (!isValidHeaderValue(key)) {
    ex.Error = "invalid header field value for \"Authorization\"";
    return ex;
  }
  CURL* h = api.EasyInit();
  if (h == nullptr) {
    ex.Error = "cannot create a libcurl handle";
    return ex;
  }
  curl_slist* headers = nullptr;
  for (const std::string& line :
       {std::string("Content-Type: application/json"),
        "Authorization: Bearer " + key, "X-Api-Key: " + key,
        // No "Expect: 100-continue" round trip before large bodies.
        std::string("Expect:")}) {
    curl_slist* grown = api.SlistAppend(headers, line.c_str());
    if (grown == nullptr) {
      api.SlistFreeAll(headers);
      api.EasyCleanup(h);
      ex.Error = "cannot build the request headers";
      return ex;
    }
    headers = grown;
  }
  const int64_t seconds = timeoutSecond < 1
                              ? defaultAITimeout
                              : std::min(timeoutSecond, kMaxAiTimeout);
  BodySink sink;
  char errbuf[CURL_ERROR_SIZE] = {};
  api.EasySetopt(h, CURLOPT_URL, url.c_str());
  api.EasySetopt(h, CURLOPT_HTTPHEADER, headers);
  api.EasySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                 static_cast<curl_off_t>(body.size()));
  api.EasySetopt(h, CURLOPT_POSTFIELDS, body.data());
  api.EasySetopt(h, CURLOPT_WRITEFUNCTION, &collectBody);
  api.EasySetopt(h, CURLOPT_WRITEDATA, &sink);
  api.EasySetopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Request threads must not receive libcurl's SIGALRM-based time-outs.
  api.EasySetopt(h, CURLOPT_NOSIGNAL, 1L);
  api.EasySetopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(seconds * 1000));
  api.EasySetopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  api.EasySetopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api.EasySetopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  CancelWatch watch{&cancelled};
  if (cancelled) {
    api.EasySetopt(h, CURLOPT_XFERINFOFUNCTION, &watchCancel);
    api.EasySetopt(h, CURLOPT_XFERINFODATA, &watch);
    api.EasySetopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode rc = api.EasyPerform(h);
  long status = 0;
  api.EasyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
  api.EasyCleanup(h);
  api.SlistFreeAll(headers);

  // libcurl's own wording (its error buffer, else the code's text) is the
  // cause shown in "request failed: %v"; it may quote the URL.
  const std::string cause =
      redactKey(errbuf[0] != '\0' ? std::string(errbuf)
                                  : std::string(api.EasyStrerror(rc)),
                key);
  if (rc == CURLE_ABORTED_BY_CALLBACK && watch.Cancelled) {
    ex.Outcome = SendOutcome::Cancelled;
    return ex;
  }
  if (sink.Overflow) {
    ex.Error = "reply exceeded 64 MiB";
    return ex;
  }
  if (rc == CURLE_URL_MALFORMAT) {
    ex.Outcome = SendOutcome::NotBuilt;
    ex.Error = cause;
    return ex;
  }
  // A connection lost in the middle of the body still leaves a reply: the
  // bytes read so far count as the body. A time-out never does.
  const bool cutShort =
      (rc == CURLE_RECV_ERROR || rc == CURLE_PARTIAL_FILE) && status > 0;
  if (rc != CURLE_OK && !cutShort) {
    ex.Error = cause;
    return ex;
  }
  ex.Outcome = SendOutcome::Replied;
  ex.Status = status;
  ex.Body = std::move(sink.Data);
  return ex;
}

// The request body as compact JSON: both messages, the model and the
// temperature 0.2.
std::string buildRequestBody(const std::string& systemText,
                             const std::string& userText,
                             const std::string& model) {
  JsonValue messages = JsonValue::array();
  messages.push_back({{"content", systemText}, {"role", "system"}});
  messages.push_back({{"content", userText}, {"role", "user"}});
  JsonValue request = JsonValue::object();
  request["messages"] = std::move(messages);
  request["model"] = model;
  request["temperature"] = 0.2;
  return writeJson(request, JsonStyle::Compact);
}

AiCallResult failWith(std::string reason, bool attempted) {
  AiCallResult r;
  r.FallbackReason = std::move(reason);
  r.Attempted = attempted;
  return r;
}

// A reason made of the program's own `fixed` words and `outside` text (a
// reply, a transport error, a URL quoted back) that may echo the key: only
// the outside part is masked, so a short key never mangles the fixed words.
AiCallResult failWithEcho(std::string_view fixed, const std::string& outside,
                          const std::string& key, bool attempted) {
  return failWith(std::string(fixed) + redactKey(outside, key), attempted);
}

// renderValue of member `key`, "<nil>" when it is missing.
std::string renderMember(const JsonValue& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? renderValue(JsonValue()) : renderValue(*it);
}

// The text that should hold the proposal: the first choice's message
// content, else its completion text, else the whole body.
std::string contentText(const JsonValue& parsed, const std::string& body) {
  std::string text;
  const auto choices = parsed.find("choices");
  if (choices != parsed.end() && choices->is_array() && !choices->empty() &&
      (*choices)[0].is_object()) {
    const JsonValue& first = (*choices)[0];
    const auto msg = first.find("message");
    if (msg != first.end() && msg->is_object()) {
      text = renderMember(*msg, "content");
    }
    if (text.empty()) {
      text = renderMember(first, "text");
    }
  }
  if (text.empty()) {
    text = body;
  }
  return text;
}

// Turns a reply that arrived into the proposal or a fallback reason.
AiCallResult readReply(long status, const std::string& body,
                       const std::string& key) {
  if (status < 200 || status > 299) {
    // The body may echo the request's headers: the key goes before the
    // cut so that no part of it survives.
    return failWithEcho("http " + std::to_string(status) + ": ",
                        compactErrorText(replaceAll(body, key, "***")), key,
                        true);
  }
  Result<JsonValue> parsed = parseJsonObject(body);
  if (!parsed) {
    return failWithEcho("response json parse failed: ", parsed.error().Message,
                        key, true);
  }
  const auto err = parsed->find("error");
  if (err != parsed->end() && !err->is_null()) {
    return failWithEcho("provider error: ", renderValue(*err), key, true);
  }
  const std::optional<std::string> jsonText =
      extractJSONFromText(contentText(*parsed, body));
  if (!jsonText) {
    return failWith("response missing valid JSON payload", true);
  }
  Result<AIGenerated> out = parseAIGenerated(*jsonText);
  if (!out) {
    return failWithEcho("response schema parse failed: ", out.error().Message,
                        key, true);
  }
  std::optional<AIGenerated> generated(std::move(out).value());
  if (!hasUsableAIOutput(generated)) {
    return failWith("response did not contain usable AI fields", true);
  }
  AiCallResult ok;
  ok.Generated = std::move(generated);
  ok.Attempted = true;
  return ok;
}

AiCallResult exchange(const JsonValue& ctx, const AiConfig& settings,
                      const CancelCheck& cancelled) {
  if (settings.BaseURL.empty()) {
    return failWith("missing AI base_url", false);
  }
  if (settings.APIKey.empty()) {
    return failWith("missing AI api_key", false);
  }
  if (!settings.Enabled) {
    return failWith("AI disabled by resolved config", false);
  }
  const std::string body = buildRequestBody(
      std::string(systemPrompt()),
      buildUserPrompt(writeJson(ctx, JsonStyle::Compact)), settings.Model);
  std::string base = settings.BaseURL;
  while (endsWith(base, "/")) {
    base.pop_back();
  }
  HttpExchange ex = postJson(base + "/chat/completions", body, settings.APIKey,
                             settings.TimeoutSecond, cancelled);
  switch (ex.Outcome) {
    case SendOutcome::NotBuilt:
      return failWith("build request failed: " + ex.Error, false);
    case SendOutcome::NotLoaded:
      // Without the HTTP client nothing was sent, so nothing was attempted.
      return failWith("request failed: " + ex.Error, false);
    case SendOutcome::Failed:
      return failWith("request failed: " + ex.Error, true);
    case SendOutcome::Cancelled:
      return failWith("request cancelled", true);
    case SendOutcome::Replied:
      break;
  }
  return readReply(ex.Status, ex.Body, settings.APIKey);
}

}  // namespace

AiCallResult callAI(const JsonValue& ctx, const std::optional<AiConfig>& cfg,
                    const CancelCheck& cancelled) {
  const AiConfig settings = cfg ? *cfg : resolveAIConfig(std::nullopt);
  AiCallResult result = exchange(ctx, settings, cancelled);
  // A model may repeat its request, key included, in any field of a
  // proposal; the reasons were masked where outside text entered them.
  const std::string& key = settings.APIKey;
  if (key.empty()) {
    return result;
  }
  if (result.Generated) {
    AIGenerated& g = *result.Generated;
    for (std::string* text :
         {&g.ToolName, &g.ToolDescription, &g.SkillDescription, &g.SkillToml,
          &g.SkillMd, &g.ImplementationNote, &g.AssetNote}) {
      *text = redactKey(*text, key);
    }
    for (StringList* list :
         {&g.ArtifactFields, &g.FailureModes, &g.RiskCheck}) {
      for (std::string& item : *list) {
        item = redactKey(item, key);
      }
    }
  }
  return result;
}

std::string compactErrorText(std::string_view raw) {
  const std::string_view text = trimView(raw);
  if (text.empty()) {
    return "empty response";
  }
  if (text.size() <= kCompactLimit) {
    return std::string(text);
  }
  return std::string(text.substr(0, kCompactLimit)) + "...";
}

}  // namespace skill
