// Guards and runners shared by the tests: temporary folders, environment
// changes, and running the built binary.
#pragma once

#include <string>
#include <vector>

namespace skill::testing {

// A fresh directory under TMPDIR, removed with its content on destruction.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` to `relative` inside the directory; returns its path.
  std::string write(const std::string& relative, const std::string& content) const;
  // Writes `content` to an absolute path, creating nothing else.
  static void writeAbsolute(const std::string& path, const std::string& content);

 private:
  std::string path_;
};

// Sets (or, with `unset`, removes) an environment variable and restores
// the previous state on destruction.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  explicit ScopedEnv(std::string name);  // unsets
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

struct RunResult {
  int Status = -1;  // exit status, or -1 when the process did not exit
  std::string Stdout;
  std::string Stderr;
};

// Runs the built skill-convertor with `args` in `workDir` and an environment
// of `env` ("NAME=value" entries; HOME and PATH come from the test's own
// environment unless given).
RunResult runBinary(const std::vector<std::string>& args,
                    const std::string& workDir,
                    const std::vector<std::string>& env = {});

std::string readFile(const std::string& path);

}  // namespace skill::testing
