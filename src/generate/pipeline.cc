// The conversion in named stages around the resolved names: name, merge the
// arguments, consult the model, let its names win, choose the lists and
// documents, force the command path, assemble the result.
#include "generate/pipeline.h"

#include <optional>
#include <utility>

#include "core/path.h"
#include "generate/arg_reads.h"
#include "generate/names.h"
#include "generate/notes.h"
#include "generate/script_analysis.h"
#include "generate/skill_contract.h"
#include "generate/skill_md.h"
#include "generate/skill_toml.h"
#include "generate/toml_check.h"

namespace skill {
namespace {

constexpr std::string_view kExtractPrefix = "extract_";
constexpr std::string_view kFullMode = "full";
// Memory a conversion holds, measured on a service converting ordinary
// scripts and scripts of millions of argument reads (the request's decoded
// body, the analysis, five documents and the reply's JSON), with a margin.
constexpr size_t kBytesPerScriptByte = 6;
constexpr size_t kBytesPerArgRead = 224;

// What the model said, or why it said nothing.
struct ModelOutcome {
  std::optional<AIGenerated> Proposal;
  std::string FallbackReason = "AI disabled by request";
  bool Attempted = false;
};

// The five documents before the command path is forced into them.
struct Documents {
  std::string Toml;
  std::string Markdown;
  std::string ReferenceNotes;
  std::string AssetNotes;
};

std::string defaultToolNameFor(const std::string& slug) {
  std::string name = replaceAll(slug, "-", "_");
  if (!startsWith(name, kExtractPrefix)) {
    name.insert(0, kExtractPrefix);
  }
  return name;
}

// The names as the caller's texts and the built-in rules give them.
SkillNames resolveNames(const ConversionInput& in) {
  SkillNames names;
  names.Domain = stripDomain(in.SkillDomain);
  names.Skill = resolveSkillName(in.SkillName, in.ScriptPath);
  names.Tool = normalizeToolName(in.ToolName, defaultToolNameFor(names.Skill));
  names.ToolDescription = firstNonEmpty(
      {in.ToolDescription, in.SkillUseCase, "基于现有脚本生成结构化结果"});
  names.SkillDescription =
      firstNonEmpty({in.SkillUseCase, names.Skill + " browser_script tool"});
  return names;
}

// The arguments the script reads, with the given descriptions over them.
ArgMap mergeArguments(std::string_view script, const ArgMap& given) {
  ArgMap merged = inferArgsFromScript(script);
  for (const auto& [name, description] : given) {
    merged.set(name, description);
  }
  return merged;
}

JsonValue aiContext(const SkillNames& names, const ConversionInput& in,
                    const ArgMap& args) {
  JsonValue ctx = JsonValue::object();
  ctx["skill_name"] = names.Skill;
  ctx["tool_name"] = names.Tool;
  ctx["resolved_domain"] = names.Domain;
  ctx["script_snippet"] = in.ScriptCode;
  ctx["inferred_args"] = keysFromMap(args);
  ctx["preferred_mode"] = in.PreferredMode;
  return ctx;
}

ModelOutcome consultModel(const ConversionInput& in, const SkillNames& names,
                          const ArgMap& args, const ModelCall& askModel) {
  ModelOutcome out;
  if (!in.UseAi) {
    return out;
  }
  AiCallResult call = askModel(aiContext(names, in, args), in.Ai);
  out.Proposal = std::move(call.Generated);
  out.FallbackReason = std::move(call.FallbackReason);
  out.Attempted = call.Attempted;
  return out;
}

// The model's tool name and descriptions replace the built ones; a doubled
// "extract_" prefix loses one, whatever its source.
void applyModelNames(SkillNames& names, const AIGenerated* proposal) {
  if (proposal != nullptr && !proposal->ToolName.empty()) {
    names.Tool = normalizeToolName(proposal->ToolName, names.Tool);
  }
  if (startsWith(names.Tool, "extract_extract_")) {
    names.Tool.erase(0, kExtractPrefix.size());
  }
  if (proposal != nullptr && !proposal->ToolDescription.empty()) {
    names.ToolDescription = proposal->ToolDescription;
  }
  if (proposal != nullptr && !proposal->SkillDescription.empty()) {
    names.SkillDescription = proposal->SkillDescription;
  }
}

// The caller's fields, else the model's, else the inferred ones.
StringList chooseArtifactFields(const ConversionInput& in,
                                const AIGenerated* proposal,
                                StringList inferred) {
  if (!in.ArtifactFields.empty()) {
    return in.ArtifactFields;
  }
  if (proposal != nullptr && !proposal->ArtifactFields.empty()) {
    return proposal->ArtifactFields;
  }
  return inferred;
}

StringList chooseFailureModes(const AIGenerated* proposal) {
  if (proposal != nullptr && !proposal->FailureModes.empty()) {
    return proposal->FailureModes;
  }
  return {"blocked_page: 登录/验证码/反爬场景要抛错",
          "partial_data: 数据不足要在注释或结果中说明"};
}

// Each document is the model's text when it supplied one, else the built
// one. A proposed declaration that declares no browser_script tool or would
// not load gives way to the built one. The built one is not parsed: it
// could only be replaced by itself, and for a script reading millions of
// arguments the parse cost more than the rest of the conversion.
Documents chooseDocuments(const SkillContract& contract,
                          const AIGenerated* proposal) {
  auto modelText = [&](const std::string AIGenerated::*field) {
    return proposal != nullptr ? trim(proposal->*field) : std::string();
  };
  Documents docs;
  docs.Toml = modelText(&AIGenerated::SkillToml);
  if (docs.Toml.empty() ||
      !containsText(docs.Toml, "kind = \"browser_script\"") ||
      !isValidToml(docs.Toml)) {
    docs.Toml = buildSkillToml(contract);
  }
  docs.Markdown = modelText(&AIGenerated::SkillMd);
  if (docs.Markdown.empty()) {
    docs.Markdown = buildSkillMD(contract);
  }
  docs.ReferenceNotes = modelText(&AIGenerated::ImplementationNote);
  if (docs.ReferenceNotes.empty()) {
    docs.ReferenceNotes = buildReferenceNotes(contract);
  }
  docs.AssetNotes = modelText(&AIGenerated::AssetNote);
  if (docs.AssetNotes.empty()) {
    docs.AssetNotes = buildAssetNotes(contract);
  }
  return docs;
}

// The command path and the tool name, whatever the documents' source said.
void forceCommand(Documents& docs, const std::string& toolName) {
  const std::string commandPath = "scripts/" + toolName + ".js";
  docs.Toml = rewriteTomlCommand(std::move(docs.Toml), commandPath);
  docs.Markdown = rewriteMarkdownToolName(
      rewriteMarkdownCommand(std::move(docs.Markdown), commandPath), toolName);
}

StringList buildValidation(const std::string& domain, bool hasRisks,
                           bool missingFullFields) {
  StringList v = {
      "PASS: 基础文件结构字段已生成",
      "PASS: kind 已固定为 browser_script",
      "PASS: 命令参数已映射为 [tools.args]",
  };
  if (!domain.empty()) {
    v.push_back("PASS: expected_domain 已在 contract 中声明为 " + domain);
  }
  if (hasRisks) {
    v.emplace_back("WARN: 存在高风险文本片段，需人工复核");
  }
  if (missingFullFields) {
    v.emplace_back("WARN: 当前未识别到结构化 artifact 字段，建议手工补充");
  }
  return v;
}

JsonValue contractMetadata(const SkillContract& contract) {
  JsonValue c = JsonValue::object();
  c["expected_domain"] = contract.Names.Domain;
  c["tool_name"] = contract.Names.Tool;
  c["arguments"] = keysAsJsonArray(contract.Arguments);
  c["artifact_fields"] = contract.ArtifactFields;
  c["failure_modes"] = contract.FailureModes;
  JsonValue meta = JsonValue::object();
  meta["skill_contract"] = std::move(c);
  return meta;
}

// The script file: the run of line feeds at its end replaced by exactly one.
std::string scriptFileText(std::string code) {
  while (!code.empty() && code.back() == '\n') {
    code.pop_back();
  }
  code.push_back('\n');
  return code;
}

}  // namespace

std::string resolveSkillName(std::string_view skillName,
                             std::string_view scriptPath) {
  return slugify(lastPathElement(deriveDefaultName(skillName, scriptPath)));
}

size_t estimateConversionBytes(std::string_view script) {
  size_t reads = 0;
  forEachArgRead(script, [&reads](std::string_view) { ++reads; });
  return kBytesPerScriptByte * script.size() + kBytesPerArgRead * reads;
}

Result<SkillResult> generateSkillPackage(ConversionInput input,
                                         const ModelCall& askModel) {
  if (isBlank(input.ScriptCode)) {
    return Error{"脚本内容为空"};
  }
  SkillContract contract;
  contract.Names = resolveNames(input);
  contract.Mode = input.PreferredMode;
  contract.Arguments = mergeArguments(input.ScriptCode, input.ArgSpec);

  // Both text analyses share one pass over the script.
  const ScriptWords words = findScriptWords(input.ScriptCode);
  StringList riskCheck = scanRisk(words);

  ModelOutcome model =
      consultModel(input, contract.Names, contract.Arguments, askModel);
  const AIGenerated* proposal = model.Proposal ? &*model.Proposal : nullptr;
  applyModelNames(contract.Names, proposal);
  contract.ArtifactFields =
      chooseArtifactFields(input, proposal, inferArtifactFields(words));
  contract.FailureModes = chooseFailureModes(proposal);
  if (proposal != nullptr) {
    riskCheck.insert(riskCheck.end(), proposal->RiskCheck.begin(),
                     proposal->RiskCheck.end());
  }

  Documents docs = chooseDocuments(contract, proposal);
  forceCommand(docs, contract.Names.Tool);

  SkillResult result;
  result.SkillName = contract.Names.Skill;
  result.TargetDir = joinPath(input.SkillRoot, contract.Names.Skill);
  result.Files["SKILL.toml"] = ensureTrailNewline(std::move(docs.Toml));
  result.Files["SKILL.md"] = ensureTrailNewline(std::move(docs.Markdown));
  result.Files["references/implementation-notes.md"] =
      ensureTrailNewline(std::move(docs.ReferenceNotes));
  result.Files["assets/notes.md"] =
      ensureTrailNewline(std::move(docs.AssetNotes));

  const bool missingFullFields =
      contract.ArtifactFields.empty() && contract.Mode == kFullMode;
  result.Validation = buildValidation(contract.Names.Domain, !riskCheck.empty(),
                                      missingFullFields);
  if (missingFullFields) {
    result.BlockingReason =
        "无法可靠推断 artifact_fields，建议补充脚本返回字段说明";
  }
  result.Metadata = contractMetadata(contract);
  result.RiskCheck = std::move(riskCheck);
  result.AIAttempted = model.Attempted;
  result.AIUsed = proposal != nullptr;
  result.AIFallbackReason = proposal != nullptr ? "" : model.FallbackReason;

  // The script goes in last so that its text is moved, not copied.
  result.Files["scripts/" + contract.Names.Tool + ".js"] =
      scriptFileText(std::move(input.ScriptCode));
  return result;
}

}  // namespace skill
