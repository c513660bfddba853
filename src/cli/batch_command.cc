// Lists a folder's scripts, converts them on a small pool of threads and
// prints the results in name order.
#include "cli/batch_command.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/conversion_options.h"
#include "core/json.h"
#include "core/path.h"
#include "generate/pipeline.h"

namespace skill {
namespace {

CommandOutput usageError(std::string message) {
  CommandOutput out;
  out.Stderr = std::move(message) + "\n";
  out.Status = 2;
  return out;
}

bool isScriptName(const std::string& name) {
  return name.size() > 3 && name[0] != '.' &&
         name.compare(name.size() - 3, 3, ".js") == 0;
}

// The names of the regular files "*.js" directly in `dir` (links followed,
// hidden files left out, as a shell's *.js would), sorted by their bytes.
Result<std::vector<std::string>> listScripts(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return Error{"open " + dir + ": " + errnoText(errno)};
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (isScriptName(name) && ::stat(joinPath(dir, name).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode)) {
      names.push_back(name);
    }
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) {
    return Error{"read " + dir + ": " + errnoText(err)};
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One script's outcome: its result, or the error that stands in for it.
struct Outcome {
  std::optional<SkillResult> Result;
  std::string Error;
};

// The running count and the file at hand on one line of a terminal.
class ProgressLine {
 public:
  ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}
  void show(size_t done, size_t total, const std::string& current) {
    if (shown_) {
      std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done, total,
                   current.c_str());
      std::fflush(stderr);
    }
  }
  void clear() {
    if (shown_) {
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
    }
  }

 private:
  bool shown_;
};

size_t poolSize(int64_t jobs, size_t scripts) {
  size_t n = jobs > 0 ? static_cast<size_t>(jobs)
                      : std::max(1u, std::thread::hardware_concurrency());
  return std::max<size_t>(1, std::min(n, scripts));
}

}  // namespace

CommandOutput runBatchCommand(CliOptions options) {
  if (!options.JsScriptPath.empty() || !options.JsScriptCode.empty()) {
    return usageError(
        "-batch 不能与 -js-script-path 或 -js-script-code 同时使用");
  }
  if (!options.SkillName.empty()) {
    return usageError(
        "-batch 不能与 -skill-name 同时使用：每个技能包以脚本文件命名");
  }
  if (options.Jobs < 0) {
    return usageError("-jobs 不能为负数");
  }
  const std::string dir = options.Batch;
  const int64_t jobs = options.Jobs;
  Result<GenerateRequest> shared = requestFromOptions(options);
  if (!shared) {
    return usageError(shared.error().Message);
  }
  Result<std::vector<std::string>> names = listScripts(dir);
  if (!names) {
    return usageError("读取 -batch 目录失败: " + names.error().Message);
  }
  const size_t total = names->size();
  std::vector<std::string> paths;
  for (const std::string& name : *names) {
    paths.push_back(joinPath(dir, name));
  }

  // Written packages must not share a folder: the first script of a name
  // keeps it, the later ones fail without being converted.
  std::vector<Outcome> outcomes(total);
  std::vector<char> clash(total, 0);  // read-only once the pool runs
  if (shared->Write) {
    std::map<std::string, std::string> taken;
    for (size_t i = 0; i < total; ++i) {
      const std::string name = resolveSkillName("", paths[i]);
      const auto [it, fresh] = taken.emplace(name, (*names)[i]);
      if (!fresh) {
        outcomes[i].Error =
            "技能包名 " + name + " 与 " + it->second + " 相同，未写入";
        clash[i] = 1;
      }
    }
  }

  std::mutex mu;
  std::condition_variable ready;
  std::vector<char> settled(clash);  // guarded by mu
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < total; i = next++) {
      if (clash[i] != 0) {
        continue;
      }
      Outcome outcome;
      {
        GenerateRequest request = *shared;
        request.ScriptPath = paths[i];
        request.Files = FileAccess::RegularOnly;
        Result<SkillResult> result = runConversion(std::move(request));
        if (result) {
          outcome.Result = std::move(result).value();
        } else {
          outcome.Error = result.error().Message;
        }
      }
      std::lock_guard<std::mutex> lock(mu);
      outcomes[i] = std::move(outcome);
      settled[i] = 1;
      ready.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 0; t < poolSize(jobs, total); ++t) {
    pool.emplace_back(work);
  }

  // Results are written in name order as each becomes ready and let go of
  // at once, so memory holds the output and the conversions in flight.
  JsonWriter w(JsonStyle::Indented);
  ProgressLine progress;
  bool failed = false;
  w.beginArray();
  for (size_t i = 0; i < total; ++i) {
    progress.show(i, total, (*names)[i]);
    Outcome outcome;
    {
      std::unique_lock<std::mutex> lock(mu);
      ready.wait(lock, [&] { return settled[i] != 0; });
      outcome = std::move(outcomes[i]);
    }
    if (outcome.Result) {
      writeSkillResult(w, *outcome.Result);
    } else {
      failed = true;
      w.beginObject();
      w.key("script");
      w.string(paths[i]);
      w.key("error");
      w.string(outcome.Error);
      w.endObject();
    }
  }
  w.endArray();
  for (std::thread& t : pool) {
    t.join();
  }
  progress.clear();

  CommandOutput out;
  out.Stdout = w.take();
  out.Stdout.push_back('\n');
  out.Status = failed ? 1 : 0;
  return out;
}

}  // namespace skill
