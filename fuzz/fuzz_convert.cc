// Fuzzes the whole conversion (no model, nothing written) on arbitrary
// names and script bytes: the first input line is the skill name, the
// second the tool name, the rest the script. The result's JSON reads back,
// SKILL.toml loads with toml++, the slug and the tool name are safe path
// elements, and the script file is the script with its trailing line feeds
// replaced by exactly one.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "core/json.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fuzz_check.h"
#include "generate/pipeline.h"
#include "generate/skill_result.h"

namespace {

using skill::fuzz::check;

// Takes the text up to the next line feed off the front of `rest`.
std::string_view takeLine(std::string_view& rest) {
  const size_t lf = rest.find('\n');
  const std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  return line;
}

// True when `name` is not empty and every byte of it is in `allowed`.
bool isNameOf(std::string_view name, std::string_view allowed) {
  return !name.empty() &&
         name.find_first_not_of(allowed) == std::string_view::npos;
}

bool tomlLoads(const std::string& text, std::string* message) {
  try {
    (void)toml::parse(text);
    return true;
  } catch (const std::exception& ex) {
    *message = ex.what();
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  skill::ConversionInput request;
  request.SkillName = std::string(takeLine(rest));
  request.ToolName = std::string(takeLine(rest));
  request.ScriptCode = std::string(rest);
  request.UseAi = false;
  const std::string script(rest);

  const skill::Result<skill::SkillResult> result = skill::generateSkillPackage(
      std::move(request), [](const skill::JsonValue&, const skill::AiConfig&) {
        check(false, "the model is not asked when AI use is off");
        return skill::AiCallResult{};
      });
  if (skill::isBlank(script)) {
    check(!result.ok(), "a blank script is refused");
    return 0;
  }
  check(result.ok(), "a non-blank script converts",
        result.ok() ? "" : result.error().Message);

  for (const skill::JsonStyle style :
       {skill::JsonStyle::Indented, skill::JsonStyle::Compact}) {
    const std::string json = skill::writeSkillResultJson(*result, style);
    check(skill::isValidUtf8(json), "the SkillResult JSON is valid UTF-8");
    const skill::Result<skill::JsonValue> back = skill::parseJson(json);
    check(back.ok(), "the SkillResult JSON reads back", json);
    check(back->is_object() && back->contains("files"),
          "the SkillResult JSON is an object with its files", json);
  }

  // The package folder and the script file are single safe path elements,
  // so a written package never lands outside the skill root.
  check(isNameOf(result->SkillName, "abcdefghijklmnopqrstuvwxyz0123456789_-"),
        "the skill slug is a non-empty run of [a-z0-9_-]", result->SkillName);
  check(result->TargetDir == result->SkillName,
        "without a skill root the package folder is the slug",
        result->TargetDir);

  const auto& files = result->Files;
  check(files.size() == 5, "a package has five files");
  const auto toml = files.find("SKILL.toml");
  check(toml != files.end(), "the package has SKILL.toml");
  std::string tomlError;
  check(tomlLoads(toml->second, &tomlError), "SKILL.toml loads with toml++",
        tomlError + "\n" + toml->second);

  const skill::JsonValue& metadata = result->Metadata;
  check(metadata.is_object() && metadata.contains("skill_contract") &&
            metadata.at("skill_contract").contains("tool_name") &&
            metadata.at("skill_contract").at("tool_name").is_string(),
        "the contract names the tool");
  const std::string scriptKey =
      "scripts/" +
      metadata.at("skill_contract").at("tool_name").get<std::string>() + ".js";
  check(
      isNameOf(metadata.at("skill_contract").at("tool_name").get<std::string>(),
               "abcdefghijklmnopqrstuvwxyz0123456789_"),
      "the tool name is a non-empty run of [a-z0-9_]", scriptKey);
  const auto scriptFile = files.find(scriptKey);
  check(scriptFile != files.end(), "the script file is named after the tool",
        scriptKey);
  std::string expected = script;
  while (!expected.empty() && expected.back() == '\n') {
    expected.pop_back();
  }
  expected.push_back('\n');
  check(scriptFile->second == expected,
        "the script file is the script with one trailing line feed");
  return 0;
}
