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

// Octal permission bits: folders are rwxr-xr-x and files are rw-r--r--.
constexpr unsigned kDirMode = 0755;
constexpr unsigned kFileMode = 0644;
// How long a write waits for another writer of the same package.
constexpr int64_t kPackageLockWaitMs = 60'000;

// The request's script: its code, else its file.
Status loadRequestScript(GenerateRequest& request) {
  // Inline code wins: when ScriptCode is set, ScriptPath is never read.
  if (!request.ScriptCode.empty()) {
    return okStatus();
  }
  if (request.ScriptPath.empty()) {
    return Error{"js_script_path 或 js_script_code 需要提供其一"};
  }
  Result<std::string> read = loadScriptFile(request.ScriptPath, request.Files);
  if (!read) {
    return read.error();
  }
  // The file's text is stored in the request, so the later stages only ever see ScriptCode.
  request.ScriptCode = std::move(read).value();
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

ArgFileLoader argFileLoader(FileAccess files) {
  // The lambda captures `files` by value, so the loader stays usable after this call returns.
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
  // The lock is taken after the root folder exists and before anything is staged, so two writers
  // never stage into the same package at once.
  Result<DirLock> lock = lockDirectory(targetDir, kPackageLockWaitMs);
  if (!lock) {
    return wrapError("锁定目录失败: ", lock.error());
  }
  StagedFiles staged;
  // Each pointer refers to a key of the caller's map and is recorded in staging order, so
  // failedAt() indexes the name of the file that failed.
  std::vector<const std::string*> keys;
  for (const auto& [key, text] : files) {
    const std::string path = joinPath(targetDir, key);
    // Subfolders such as references/ and assets/ are created per file before that file is staged.
    Status made = makeDirAll(parentDir(path), kDirMode);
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
  Status flushed = syncDirectory(parentDir(targetDir));
  // A sync failure is only reported when there is a file to name it by; with an empty map, the
  // error is dropped and the write counts as success.
  if (!flushed && !keys.empty()) {
    return wrapError("写入 " + *keys.front() + " 失败: ", flushed.error());
  }
  return okStatus();
}

Result<SkillResult> runConversion(GenerateRequest request) {
  Status loaded = loadRequestScript(request);
  if (!loaded) {
    return loaded.error();
  }
  // The settings are resolved on every conversion, model or not.
  request.Ai = resolveAIConfig(request.AiOverrides);
  // Only the ConversionInput base is moved out. Write and Cancelled belong to the derived part, so
  // they stay valid for the write step below.
  ConversionInput& input = request;
  const CancelCheck& cancelled = request.Cancelled;
  Result<SkillResult> result = generateSkillPackage(
      std::move(input), [&cancelled](const JsonValue& ctx, const AiConfig& ai) {
        return callAI(ctx, ai, cancelled);
      });
  if (result && request.Write) {
    // The check is asked again just before writing; an empty check never cancels.
    if (cancelled && cancelled()) {
      return Error{"已取消：客户端已断开，未写入"};
    }
    Status written = writePackage(result->TargetDir, result->Files);
    if (!written) {
      return written.error();
    }
  }
  return result;
}

}  // namespace skill
