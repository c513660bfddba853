// Reads a convert request leniently, member by member, runs the conversion
// and turns its outcome into a JSON reply.
#include "server/convert_handler.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/ai_config.h"
#include "core/fs.h"
#include "core/text.h"
#include "generate/arg_spec.h"
#include "generate/pipeline.h"
#include "server/api_reply.h"

namespace skill {
namespace {

const JsonValue* member(const JsonValue& payload, const char* name) {
  if (!payload.is_object()) {
    return nullptr;
  }
  const auto it = payload.find(name);
  return it == payload.end() ? nullptr : &*it;
}

std::string memberText(const JsonValue& payload, const char* name) {
  return strValue(member(payload, name));
}

// memberText, moving a string member out of `payload` rather than copying
// it: the script is most of a request body, tens of megabytes at most.
std::string takeMemberText(JsonValue& payload, const char* name) {
  if (payload.is_object()) {
    const auto it = payload.find(name);
    if (it != payload.end() && it->is_string()) {
      return std::move(it->get_ref<std::string&>());
    }
  }
  return memberText(payload, name);
}

// True when memberText would be "", without making the text.
bool memberTextEmpty(const JsonValue& payload, const char* name) {
  const JsonValue* v = member(payload, name);
  if (v != nullptr && v->is_string()) {
    return v->get_ref<const std::string&>().empty();
  }
  return strValue(v).empty();
}

bool memberBool(const JsonValue& payload, const char* name, bool fallback) {
  const JsonValue* v = member(payload, name);
  return v != nullptr && v->is_boolean() ? v->get<bool>() : fallback;
}

// Only the string elements of an array count, each trimmed; a single
// string with commas is not split here (that is what the raw member is for).
StringList artifactFieldsOf(const JsonValue& payload) {
  StringList fields;
  const JsonValue* list = member(payload, "artifact_fields");
  if (list != nullptr && list->is_array()) {
    for (const JsonValue& item : *list) {
      if (item.is_string()) {
        fields.push_back(trim(item.get_ref<const std::string&>()));
      }
    }
  }
  const std::string raw = memberText(payload, "artifact_fields_raw");
  if (!raw.empty()) {
    for (std::string& field : parseCommaValues(raw)) {
      fields.push_back(std::move(field));
    }
  }
  return dedupeStrings(fields);
}

// A string goes through the declared-arguments reader and is dropped silently
// when it does not parse; an object's members become descriptions through
// the "%v" rendering, so numbers read 1e+06 here, unlike strValue.
ArgMap argSpecOf(const JsonValue& payload, const ArgFileLoader& loadArgFile) {
  const JsonValue* argValue = member(payload, "arg_spec");
  if (argValue == nullptr) {
    return {};
  }
  if (argValue->is_string()) {
    Result<ArgMap> parsed =
        parseArgSpec(argValue->get_ref<const std::string&>(), loadArgFile);
    return parsed.ok() ? std::move(parsed).value() : ArgMap{};
  }
  ArgMap args;
  if (argValue->is_object()) {
    for (const auto& [name, value] : argValue->items()) {
      args.set(name, renderValue(value));
    }
  }
  return args;
}

// Takes what the conversion of `req` will hold from `budget` into `held`:
// first room to read a script file (which is read here, so that its
// content can be measured), then the conversion's estimate. `bodyBytes`
// were taken already, for the request's body: with nothing else in flight
// the conversion runs, however large. A reply when it cannot run: 503
// "server busy", or the error of a script file that cannot be read.
std::optional<HttpReply> admitConversion(GenerateRequest& req, size_t bodyBytes,
                                         ByteBudget& budget,
                                         std::vector<ByteReservation>& held) {
  size_t holding = bodyBytes;
  const auto take = [&](size_t bytes) {
    std::optional<ByteReservation> r = budget.reserve(bytes, holding);
    if (!r) {
      return false;
    }
    holding += r->bytes();
    held.push_back(std::move(*r));
    return true;
  };
  if (req.ScriptCode.empty() && !req.ScriptPath.empty()) {
    const std::optional<uint64_t> size = regularFileSize(req.ScriptPath);
    if (!take(size ? static_cast<size_t>(
                         std::min<uint64_t>(*size, kMaxScriptFileBytes))
                   : 0)) {
      return busyReply();
    }
    Result<std::string> code = loadScriptFile(req.ScriptPath, req.Files);
    if (!code) {
      HttpReply w;
      handleCORS(w);
      writeJsonError(w, 500, code.error().Message);
      return w;
    }
    // An empty file is left to the conversion, which reports it as it
    // reports every blank script.
    req.ScriptCode = std::move(code).value();
  }
  if (!take(estimateConversionBytes(req.ScriptCode))) {
    return busyReply();
  }
  return std::nullopt;
}

}  // namespace

std::string strValue(const JsonValue* v) {
  if (v == nullptr || v->is_null()) {
    return "";
  }
  if (v->is_string()) {
    return v->get<std::string>();
  }
  if (v->is_number()) {
    return formatPlainNumber(v->get<double>());
  }
  return renderValue(*v);
}

GenerateRequest readConvertRequest(JsonValue payload,
                                   const std::string& skillRoot,
                                   const ArgFileLoader& loadArgFile,
                                   const CancelCheck& clientGone) {
  GenerateRequest req;
  req.ScriptCode = takeMemberText(payload, "js_script_code");
  req.ScriptPath = memberText(payload, "js_script_path");
  req.SkillName = memberText(payload, "skill_name");
  req.SkillDomain = memberText(payload, "skill_domain");
  req.SkillUseCase = memberText(payload, "skill_use_case");
  req.ToolName = memberText(payload, "tool_name");
  req.ToolDescription = memberText(payload, "tool_description");
  req.PreferredMode = memberText(payload, "preferred_mode");
  if (req.PreferredMode.empty()) {
    req.PreferredMode = "compact";
  }
  req.ArtifactFields = artifactFieldsOf(payload);
  req.ArgSpec = argSpecOf(payload, loadArgFile);
  req.Write = memberBool(payload, "write", false);
  req.UseAi = memberBool(payload, "use_ai", true);
  req.SkillRoot = firstNonEmpty({memberText(payload, "skill_root"), skillRoot});
  const JsonValue* aiConfig = member(payload, "ai_config");
  req.AiOverrides =
      parseAIConfig(aiConfig != nullptr ? *aiConfig : JsonValue());
  req.Files = FileAccess::RegularOnly;
  // Opt-in: a page that gave up on its request wants neither the model's
  // answer nor the package. The error reply that follows reaches nobody.
  if (memberBool(payload, "cancel_on_disconnect", false)) {
    req.Cancelled = clientGone;
  }
  return req;
}

HttpReply convertHandler(const HttpRequest& r, const std::string& skillRoot,
                         ByteBudget* budget) {
  HttpReply w;
  if (answerPreflightOrWrongMethod(r, "POST", w)) {
    return w;
  }
  if (r.BodyReadFailed) {
    writeJsonError(w, 400, "invalid body");
    return w;
  }
  // A body of JSON null reads as an empty object.
  Result<JsonValue> payload = parseJsonObject(r.Body);
  if (!payload) {
    writeJsonError(w, 400, "bad json");
    return w;
  }
  // Checked before any other member is read, so that a request without a
  // script reads no argument file. White space counts as a script here; the
  // conversion rejects a blank one itself.
  if (memberTextEmpty(*payload, "js_script_code") &&
      memberTextEmpty(*payload, "js_script_path")) {
    writeJsonError(w, 400, "missing js_script_code or js_script_path");
    return w;
  }
  GenerateRequest req =
      readConvertRequest(std::move(*payload), skillRoot,
                         argFileLoader(FileAccess::RegularOnly), r.ClientGone);
  std::vector<ByteReservation> held;
  if (budget != nullptr) {
    if (std::optional<HttpReply> refused =
            admitConversion(req, r.Body.size(), *budget, held)) {
      return *refused;
    }
  }
  Result<SkillResult> result = runConversion(std::move(req));
  if (!result) {
    writeJsonError(w, 500, result.error().Message);
    return w;
  }
  writeJSON(w, 200, *result);
  return w;
}

}  // namespace skill
