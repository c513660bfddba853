// The generation pipeline: load, name, merge, consult the model, choose,
// build, force, validate and write.
#include "generate/pipeline.h"

#include <utility>

#include "ai/chat_exchange.h"
#include "core/fs.h"
#include "core/json.h"
#include "generate/arg_reads.h"
#include "generate/names.h"
#include "generate/notes.h"
#include "generate/script_analysis.h"
#include "generate/skill_md.h"
#include "generate/skill_toml.h"
#include "generate/toml_check.h"

namespace skill {
namespace {

constexpr std::string_view kExtractPrefix = "extract_";
constexpr std::string_view kFullMode = "full";
constexpr unsigned kDirMode = 0755;
constexpr unsigned kFileMode = 0644;
// Memory a conversion holds, measured on a service converting ordinary
// scripts and scripts of millions of argument reads (the request's decoded
// body, the analysis, five documents and the reply's JSON), with a margin.
constexpr size_t kBytesPerScriptByte = 6;
constexpr size_t kBytesPerArgRead = 224;
// How long a write waits for another writer of the same package.
constexpr int64_t kPackageLockWaitMs = 60'000;

Result<std::string> loadScript(GenerateRequest& request) {
  std::string code;
  if (!request.JsScriptCode.empty()) {
    code = std::move(request.JsScriptCode);
  } else if (request.JsScriptPath.empty()) {
    return Error{"js_script_path 或 js_script_code 需要提供其一"};
  } else {
    Result<std::string> read =
        loadScriptFile(request.JsScriptPath, request.Files);
    if (!read) {
      return read.error();
    }
    code = std::move(read).value();
  }
  if (isBlank(code)) {
    return Error{"脚本内容为空"};
  }
  return code;
}

std::string defaultToolNameFor(const std::string& slug) {
  std::string name = replaceAll(slug, "-", "_");
  if (!startsWith(name, kExtractPrefix)) {
    name.insert(0, kExtractPrefix);
  }
  return name;
}

// The script file: the run of line feeds at its end replaced by exactly one.
std::string scriptFileText(std::string code) {
  while (!code.empty() && code.back() == '\n') {
    code.pop_back();
  }
  code.push_back('\n');
  return code;
}

JsonValue buildAiContext(const std::string& skillName,
                         const std::string& toolName, const std::string& domain,
                         const std::string& script, const ArgMap& args,
                         const std::string& mode) {
  JsonValue ctx = JsonValue::object();
  ctx["skill_name"] = skillName;
  ctx["tool_name"] = toolName;
  ctx["resolved_domain"] = domain;
  ctx["script_snippet"] = script;
  ctx["inferred_args"] = keysFromMap(args);
  ctx["preferred_mode"] = mode;
  return ctx;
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

// Writes the package's files under `targetDir`, holding the directory's lock
// throughout, so that conversions writing the same package at the same
// time, in this process or another, leave the files of one of them whole.
Status writePackage(const std::string& targetDir,
                    const std::map<std::string, std::string>& files) {
  Status madeRoot = makeDirAll(targetDir, kDirMode);
  if (!madeRoot) {
    return wrapError("创建目录失败: ", madeRoot.error());
  }
  Result<DirLock> lock = lockDirectory(targetDir, kPackageLockWaitMs);
  if (!lock) {
    return wrapError("锁定目录失败: ", lock.error());
  }
  for (const auto& [key, text] : files) {
    const std::string path = joinPath(targetDir, key);
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      Status made = makeDirAll(path.substr(0, slash), kDirMode);
      if (!made) {
        return wrapError("创建目录失败: ", made.error());
      }
    }
    Status written = writeFileAtomic(path, text, kFileMode);
    if (!written) {
      return wrapError("写入 " + key + " 失败: ", written.error());
    }
  }
  return okStatus();
}

}  // namespace

Result<std::string> loadScriptFile(const std::string& path, FileAccess files) {
  Result<std::string> read = readWholeFile(path, {kMaxScriptFileBytes, files});
  if (!read) {
    return wrapError("读取 js_script_path 失败: ", read.error());
  }
  return read;
}

size_t estimateConversionBytes(std::string_view script) {
  size_t reads = 0;
  forEachArgRead(script, [&reads](std::string_view) { ++reads; });
  return kBytesPerScriptByte * script.size() + kBytesPerArgRead * reads;
}

Result<SkillResult> generateSkillPackage(GenerateRequest request) {
  Result<std::string> loaded = loadScript(request);
  if (!loaded) {
    return loaded.error();
  }
  std::string scriptCode = std::move(loaded).value();

  // Names.
  const std::string resolvedDomain = stripDomain(request.SkillDomain);
  const std::string resolvedSkillName = slugify(lastPathElement(
      deriveDefaultName(request.SkillName, request.JsScriptPath)));
  std::string resolvedToolName = normalizeToolName(
      request.ToolName, defaultToolNameFor(resolvedSkillName));
  std::string resolvedToolDesc =
      firstNonEmpty({request.ToolDescription, request.SkillUseCase,
                     "基于现有脚本生成结构化结果"});
  std::string resolvedSkillDesc = firstNonEmpty(
      {request.SkillUseCase, resolvedSkillName + " browser_script tool"});

  // Arguments: inferred first, given ones over them.
  ArgMap mergedArgs = inferArgsFromScript(scriptCode);
  for (const auto& [name, description] : request.ArgSpec) {
    mergedArgs.set(name, description);
  }

  // Both text analyses share one pass over the script.
  const ScriptWords words = findScriptWords(scriptCode);
  StringList inferredFields = inferArtifactFields(words);
  StringList riskCheck = scanRisk(words);

  // The settings are resolved on every conversion, model or not.
  const AiConfig resolvedAI = resolveAIConfig(request.AiOverrides);
  std::optional<AIGenerated> aiOut;
  std::string aiFallbackReason = "AI disabled by request";
  bool aiAttempted = false;
  if (request.UseAi) {
    const JsonValue aiCtx =
        buildAiContext(resolvedSkillName, resolvedToolName, resolvedDomain,
                       scriptCode, mergedArgs, request.PreferredMode);
    AiCallResult call = callAI(aiCtx, resolvedAI);
    aiOut = std::move(call.Generated);
    aiFallbackReason = std::move(call.FallbackReason);
    aiAttempted = call.Attempted;
  }
  const bool aiUsed = aiOut.has_value();

  // The model's names win when it supplied them.
  if (aiOut && !aiOut->ToolName.empty()) {
    resolvedToolName = normalizeToolName(aiOut->ToolName, resolvedToolName);
  }
  if (startsWith(resolvedToolName, "extract_extract_")) {
    resolvedToolName.erase(0, kExtractPrefix.size());
  }
  if (aiOut && !aiOut->ToolDescription.empty()) {
    resolvedToolDesc = aiOut->ToolDescription;
  }
  if (aiOut && !aiOut->SkillDescription.empty()) {
    resolvedSkillDesc = aiOut->SkillDescription;
  }

  // Lists: the caller's fields, else the model's, else inferred ones.
  StringList artifactFields;
  if (!request.ArtifactFields.empty()) {
    artifactFields = request.ArtifactFields;
  } else if (aiOut && !aiOut->ArtifactFields.empty()) {
    artifactFields = aiOut->ArtifactFields;
  } else {
    artifactFields = std::move(inferredFields);
  }
  StringList failureModes;
  if (aiOut && !aiOut->FailureModes.empty()) {
    failureModes = aiOut->FailureModes;
  } else {
    failureModes = {"blocked_page: 登录/验证码/反爬场景要抛错",
                    "partial_data: 数据不足要在注释或结果中说明"};
  }
  if (aiOut) {
    riskCheck.insert(riskCheck.end(), aiOut->RiskCheck.begin(),
                     aiOut->RiskCheck.end());
  }

  // Documents: the model's text when supplied, else the built one.
  const std::string& mode = request.PreferredMode;
  auto buildToml = [&] {
    return buildSkillToml(resolvedSkillName, resolvedSkillDesc,
                          resolvedToolName, resolvedToolDesc, mode, mergedArgs);
  };
  auto modelText = [&](const std::string AIGenerated::*field) {
    return aiOut ? trim(*aiOut.*field) : std::string();
  };
  // A proposed declaration that declares no browser_script tool or would
  // not load gives way to the built one. The built one is not parsed: it
  // could only be replaced by itself, and for a script reading millions of
  // arguments the parse cost more than the rest of the conversion.
  std::string tomlContent = modelText(&AIGenerated::SkillToml);
  if (tomlContent.empty() ||
      !containsText(tomlContent, "kind = \"browser_script\"") ||
      !isValidToml(tomlContent)) {
    tomlContent = buildToml();
  }
  std::string mdContent = modelText(&AIGenerated::SkillMd);
  if (mdContent.empty()) {
    mdContent = buildSkillMD(resolvedSkillName, resolvedSkillDesc,
                             resolvedToolName, resolvedToolDesc, resolvedDomain,
                             mergedArgs, artifactFields, mode, failureModes);
  }
  std::string notesContent = modelText(&AIGenerated::ImplementationNote);
  if (notesContent.empty()) {
    notesContent = buildReferenceNotes(resolvedSkillName, resolvedToolName,
                                       mergedArgs, artifactFields);
  }
  std::string assetContent = modelText(&AIGenerated::AssetNote);
  if (assetContent.empty()) {
    assetContent = buildAssetNotes(resolvedSkillName, resolvedDomain, mode);
  }

  // Force the command path and the tool name into the declarations.
  const std::string commandPath = "scripts/" + resolvedToolName + ".js";
  tomlContent = rewriteTomlCommand(std::move(tomlContent), commandPath);
  mdContent = rewriteMarkdownToolName(
      rewriteMarkdownCommand(std::move(mdContent), commandPath),
      resolvedToolName);

  SkillResult result;
  result.SkillName = resolvedSkillName;
  result.TargetDir = joinPath(request.SkillRoot, resolvedSkillName);
  result.Files["SKILL.toml"] = ensureTrailNewline(std::move(tomlContent));
  result.Files["SKILL.md"] = ensureTrailNewline(std::move(mdContent));
  result.Files["references/implementation-notes.md"] =
      ensureTrailNewline(std::move(notesContent));
  result.Files["assets/notes.md"] = ensureTrailNewline(std::move(assetContent));

  const bool missingFullFields = artifactFields.empty() && mode == kFullMode;
  result.Validation =
      buildValidation(resolvedDomain, !riskCheck.empty(), missingFullFields);
  if (missingFullFields) {
    result.BlockingReason =
        "无法可靠推断 artifact_fields，建议补充脚本返回字段说明";
  }

  JsonValue contract = JsonValue::object();
  contract["expected_domain"] = resolvedDomain;
  contract["tool_name"] = resolvedToolName;
  contract["arguments"] = keysAsJsonArray(mergedArgs);
  contract["artifact_fields"] = artifactFields;
  contract["failure_modes"] = failureModes;
  result.Metadata = JsonValue::object();
  result.Metadata["skill_contract"] = std::move(contract);
  result.RiskCheck = std::move(riskCheck);
  result.AIAttempted = aiAttempted;
  result.AIUsed = aiUsed;
  result.AIFallbackReason = aiUsed ? std::string() : aiFallbackReason;

  // The script goes in last so that its text is moved, not copied.
  result.Files["scripts/" + resolvedToolName + ".js"] =
      scriptFileText(std::move(scriptCode));

  if (request.Write) {
    Status written = writePackage(result.TargetDir, result.Files);
    if (!written) {
      return written.error();
    }
  }
  return result;
}

}  // namespace skill
