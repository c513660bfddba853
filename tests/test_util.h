// Guards and runners shared by the tests: temporary folders, environment
// changes, and running the built binary.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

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
  std::string write(const std::string& relative,
                    const std::string& content) const;
  // Writes `content` to an absolute path, creating nothing else.
  static void writeAbsolute(const std::string& path,
                            const std::string& content);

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

// Clears every variable the AI settings are read from and points HOME at a
// fresh empty folder, so the machine's own key and settings cannot leak in;
// restores everything on destruction.
class ScopedAIEnv {
 public:
  ScopedAIEnv();
  ScopedAIEnv(const ScopedAIEnv&) = delete;
  ScopedAIEnv& operator=(const ScopedAIEnv&) = delete;

  const std::string& home() const { return home_.path(); }
  // Writes a file under the temporary HOME (e.g. ".claude/settings.json").
  std::string write(const std::string& relative,
                    const std::string& content) const {
    return home_.write(relative, content);
  }
  // Sets a variable until destruction (undone before the clearing guards).
  void set(const std::string& name, const std::string& value);

  // The names of the variables the AI settings are read from.
  static const std::vector<std::string>& variableNames();

 private:
  ScopedTempDir home_;
  std::vector<std::unique_ptr<ScopedEnv>> guards_;
};

// Changes the working directory and restores it on destruction.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string old_;
};

struct RunResult {
  int Status = -1;  // exit status, or -1 when the process did not exit
  std::string Stdout;
  std::string Stderr;
};

// Runs the built skill-convertor with `args` in `workDir` and an environment
// of `env` ("NAME=value" entries; HOME, PATH and the sanitizer option
// variables come from the test's own environment unless given).
RunResult runBinary(const std::vector<std::string>& args,
                    const std::string& workDir,
                    const std::vector<std::string>& env = {});

// The built skill-convertor started with `args` in `workDir` (environment
// as for runBinary), standard input from /dev/null, standard output and
// error on the two pipes whose reading ends are returned.
struct SpawnedBinary {
  pid_t Pid = -1;
  int StdoutFd = -1;
  int StderrFd = -1;
};
SpawnedBinary spawnBinary(const std::vector<std::string>& args,
                          const std::string& workDir,
                          const std::vector<std::string>& env = {});

// spawnBinary and runBinary for another program, named by its path (an
// installed copy of skill-convertor, or cmake).
SpawnedBinary spawnProgram(const std::string& program,
                           const std::vector<std::string>& args,
                           const std::string& workDir,
                           const std::vector<std::string>& env = {});
RunResult runProgram(const std::string& program,
                     const std::vector<std::string>& args,
                     const std::string& workDir,
                     const std::vector<std::string>& env = {});

// Reads both pipes to their end without letting either fill up, appending
// to `out` and `err`, and closes them.
void drainOutput(int outFd, int errFd, std::string& out, std::string& err);

std::string readFile(const std::string& path);

// Every entry under `dir` that is not a folder, as sorted relative paths
// (temporary files left behind would show here).
std::vector<std::string> listFiles(const std::string& dir);

}  // namespace skill::testing
