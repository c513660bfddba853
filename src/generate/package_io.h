// The edges of a conversion, for the command line and the service: loading
// the script and argument files a request names, resolving the AI settings,
// running the conversion with the real model call, and writing the package.
// The conversion itself (pipeline.h) touches none of these.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "ai/ai_config.h"
#include "ai/chat_exchange.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "generate/arg_map.h"
#include "generate/arg_spec.h"
#include "generate/pipeline.h"
#include "generate/skill_result.h"

namespace skill {

// One conversion as the command line and the service ask for it: the
// conversion's texts, where ScriptCode may be empty (then the file at
// ScriptPath is read) and Ai is resolved here from AiOverrides, plus what
// only the edges act on.
struct GenerateRequest : ConversionInput {
  bool Write = false;                   // write the package under SkillRoot
  std::optional<AiConfig> AiOverrides;  // per-call overrides
  // What the script and argument files may be: the service reads only
  // regular files, so a FIFO or device named in a request cannot hold it.
  FileAccess Files = FileAccess::Any;
  // Asked while the model is awaited and again before writing: true means
  // whoever asked is gone, so the model request is dropped and nothing is
  // written. Empty: the conversion always runs to the end.
  CancelCheck Cancelled;
};

// The script file at `path`, read as a conversion reads it (up to
// kMaxScriptFileBytes, of the kinds `files` allows). Fails with
// "读取 js_script_path 失败: " and the reading error.
Result<std::string> loadScriptFile(const std::string& path, FileAccess files);

// Reads "@path" argument files (up to kMaxSideFileBytes, of the kinds
// `files` allows) for parseArgSpec.
ArgFileLoader argFileLoader(FileAccess files);

// Writes the package's files under `targetDir` so that a failure leaves an
// earlier package there whole: every file is staged beside its target first
// and only then are all renamed into place; the folders are flushed before
// it returns. Holds the folder's lock throughout, so conversions writing the
// same package at once, in this process or another, leave the files of one
// of them. Fails with "创建目录失败: ..." or "写入 <key> 失败: ...".
Status writePackage(const std::string& targetDir,
                    const std::map<std::string, std::string>& files);

// One whole conversion: loads the script ("js_script_path 或 js_script_code
// 需要提供其一", "读取 js_script_path 失败: ..."), resolves the AI settings,
// converts with the real model call and writes the package when asked. The
// model's failures become the result's ai_fallback_reason instead. A write
// that the request's Cancelled check calls off fails with
// "已取消：客户端已断开，未写入" and leaves the disk untouched.
Result<SkillResult> runConversion(GenerateRequest request);

}  // namespace skill
