// Loading a conversion's inputs from disk and writing its package.
#include "generate/package_io.h"

#include <utility>
#include <vector>

#include "ai/chat_exchange.h"
#include "core/path.h"
#include "core/staged_files.h"
#include "generate/pipeline.h"

namespace skill {
namespace {

constexpr unsigned kDirMode = 0755;
constexpr unsigned kFileMode = 0644;
// How long a write waits for another writer of the same package.
constexpr int64_t kPackageLockWaitMs = 60'000;

Result<std::string> loadRequestScript(GenerateRequest& request) {
  if (!request.JsScriptCode.empty()) {
    return std::move(request.JsScriptCode);
  }
  if (request.JsScriptPath.empty()) {
    return Error{"js_script_path 或 js_script_code 需要提供其一"};
  }
  return loadScriptFile(request.JsScriptPath, request.Files);
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Result<std::string> loadScriptFile(const std::string& path, FileAccess files) {
  Result<std::string> read = readWholeFile(path, {kMaxScriptFileBytes, files});
  if (!read) {
    return wrapError("读取 js_script_path 失败: ", read.error());
  }
  return read;
}

ArgFileLoader argFileLoader(FileAccess files) {
  return [files](const std::string& path) {
    return readWholeFile(path, {kMaxSideFileBytes, files});
  };
}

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
  StagedFiles staged;
  std::vector<const std::string*> keys;
  for (const auto& [key, text] : files) {
    const std::string path = joinPath(targetDir, key);
    Status made = makeDirAll(parentOf(path), kDirMode);
    if (!made) {
      return wrapError("创建目录失败: ", made.error());
    }
    Status written = staged.stage(path, text, kFileMode);
    if (!written) {
      return wrapError("写入 " + key + " 失败: ", written.error());
    }
    keys.push_back(&key);
  }
  Status committed = staged.commit();
  if (!committed) {
    return wrapError("写入 " + *keys[staged.failedAt()] + " 失败: ",
                     committed.error());
  }
  // The package folder's own entry, in case it was just made.
  Status flushed = syncDirectory(parentOf(targetDir));
  if (!flushed && !keys.empty()) {
    return wrapError("写入 " + *keys.front() + " 失败: ", flushed.error());
  }
  return okStatus();
}

Result<SkillResult> runConversion(GenerateRequest request) {
  Result<std::string> script = loadRequestScript(request);
  if (!script) {
    return script.error();
  }
  ConversionInput input;
  input.ScriptCode = std::move(script).value();
  input.ScriptPath = std::move(request.JsScriptPath);
  input.SkillName = std::move(request.SkillName);
  input.SkillDomain = std::move(request.SkillDomain);
  input.SkillUseCase = std::move(request.SkillUseCase);
  input.ToolName = std::move(request.ToolName);
  input.ToolDescription = std::move(request.ToolDescription);
  input.ArgSpec = std::move(request.ArgSpec);
  input.PreferredMode = std::move(request.PreferredMode);
  input.ArtifactFields = std::move(request.ArtifactFields);
  input.SkillRoot = std::move(request.SkillRoot);
  input.UseAi = request.UseAi;
  // The settings are resolved on every conversion, model or not.
  input.Ai = resolveAIConfig(request.AiOverrides);
  Result<SkillResult> result = generateSkillPackage(
      std::move(input), [](const JsonValue& ctx, const AiConfig& ai) {
        return callAI(ctx, ai);
      });
  if (result && request.Write) {
    Status written = writePackage(result->TargetDir, result->Files);
    if (!written) {
      return written.error();
    }
  }
  return result;
}

}  // namespace skill
