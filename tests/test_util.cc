// Temporary folders, environment guards and the process runner for tests.
#include "test_util.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skill::testing {

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  // Falls back to /tmp when TMPDIR is unset or empty; mkdtemp replaces the six X characters in
  // place, hence the writable buffer.
  std::string tmpl =
      std::string(base && *base ? base : "/tmp") + "/skilltest-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = tmpl;
}

ScopedTempDir::~ScopedTempDir() {
  // Errors go to ec, so the destructor never throws.
  std::error_code ec;
  // Make everything writable again so that removal cannot be blocked.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    // A directory gets its permissions before increment descends into it, so a folder whose read
    // or execute bit was cleared can still be entered.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string ScopedTempDir::write(const std::string& relative,
                                 const std::string& content) const {
  const std::filesystem::path p = std::filesystem::path(path_) / relative;
  // Creates any missing parent folders, so writing "a/b/c.txt" creates a and a/b first.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p.string();
}

void ScopedTempDir::writeAbsolute(const std::string& path,
                                  const std::string& content) {
  // Nothing is written when the parent folder does not exist.
  std::ofstream out(path, std::ios::binary);
  out << content;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value)
    : name_(std::move(name)) {
  // Records whether the variable existed, so the destructor can tell an empty value from an absent
  // one; the value is copied because setenv may invalidate getenv's pointer.
  if (const char* old = std::getenv(name_.c_str())) {
    had_ = true;
    old_ = old;
  }
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    had_ = true;
    old_ = old;
  }
  unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedAIEnv::ScopedAIEnv() {
  // home_ is a member declared before guards_, so guards_ is destroyed first and HOME is restored
  // before the temporary folder is removed.
  guards_.push_back(std::make_unique<ScopedEnv>("HOME", home_.path()));
  for (const std::string& name : variableNames()) {
    guards_.push_back(std::make_unique<ScopedEnv>(name));
  }
}

void ScopedAIEnv::set(const std::string& name, const std::string& value) {
  // When name is one of the cleared variables, this guard records the cleared state, so undoing it
  // leaves the variable unset.
  guards_.push_back(std::make_unique<ScopedEnv>(name, value));
}

const std::vector<std::string>& ScopedAIEnv::variableNames() {
  static const std::vector<std::string> names = {
      "GLM_BASE_URL",
      "ANTHROPIC_BASE_URL",
      "GLM_API_BASE_URL",
      "GLM_API_KEY",
      "ANTHROPIC_AUTH_TOKEN",
      "OPENAI_API_KEY",
      "GLM_MODEL",
      "ANTHROPIC_DEFAULT_OPUS_MODEL",
      "OPENAI_MODEL",
      "API_TIMEOUT_MS",
      "GLM_TIMEOUT",
      "ANTHROPIC_TIMEOUT",
      "OPENAI_TIMEOUT",
  };
  return names;
}

ScopedChdir::ScopedChdir(const std::string& dir) {
  char buf[4096];
  // If getcwd fails, old_ stays empty and the destructor leaves the directory unchanged.
  if (getcwd(buf, sizeof buf) != nullptr) {
    old_ = buf;
  }
  if (chdir(dir.c_str()) != 0) {
    throw std::runtime_error("chdir failed: " + dir);
  }
}

ScopedChdir::~ScopedChdir() {
  if (!old_.empty() && chdir(old_.c_str()) != 0) {
    // A destructor cannot throw, and staying in the wrong directory would affect every later test,
    // so the process aborts.
    std::abort();
  }
}

void drainOutput(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    // Waits without a timeout; EINTR retries, any other poll failure stops reading and leaves the
    // pipes open.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores negative descriptors, so a closed pipe drops out of the set while the other
      // is still read.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      // A read error counts like end of file: the pipe is closed and no longer read.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
      }
    }
  }
}

SpawnedBinary spawnBinary(const std::vector<std::string>& args,
                          const std::string& workDir,
                          const std::vector<std::string>& env) {
  return spawnProgram(SKILL_BINARY, args, workDir, env);
}

SpawnedBinary spawnProgram(const std::string& program,
                           const std::vector<std::string>& args,
                           const std::string& workDir,
                           const std::vector<std::string>& env) {
  // argv[0] is the program path itself; posix_spawn does no PATH search.
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  std::vector<std::string> envStore = env;
  auto hasVar = [&](const std::string& name) {
    for (const auto& e : envStore) {
      // Matches the prefix "NAME=", so "HOMEDIR=x" does not count as HOME.
      if (e.rfind(name + "=", 0) == 0) return true;
    }
    return false;
  };
  // The sanitizer settings go along too, so that a sanitized binary's report
  // aborts it (and fails the test) under the same rules as the test itself.
  for (const char* name :
       {"HOME", "PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // Entries given by the caller win; only these five are taken from the test's environment. With
    // env {"PATH=/bin"}, PATH stays /bin and HOME is added when set.
    if (!hasVar(name) && std::getenv(name)) {
      envStore.push_back(std::string(name) + "=" + std::getenv(name));
    }
  }
  std::vector<char*> cenv;
  for (auto& e : envStore) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the child from inheriting extra pipe ends; dup2 onto descriptors 1 and 2
  // clears that flag for the copies it makes.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // Standard input from /dev/null gives a child that reads input an immediate end of file.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  SpawnedBinary spawned;
  const int rc = posix_spawn(&spawned.Pid, argv[0].c_str(), &actions, nullptr,
                             cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends; otherwise the pipes would never report end of file to
  // drainOutput.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    throw std::runtime_error("posix_spawn failed");
  }
  spawned.StdoutFd = outPipe[0];
  spawned.StderrFd = errPipe[0];
  return spawned;
}

RunResult runBinary(const std::vector<std::string>& args,
                    const std::string& workDir,
                    const std::vector<std::string>& env) {
  return runProgram(SKILL_BINARY, args, workDir, env);
}

RunResult runProgram(const std::string& program,
                     const std::vector<std::string>& args,
                     const std::string& workDir,
                     const std::vector<std::string>& env) {
  const SpawnedBinary spawned = spawnProgram(program, args, workDir, env);
  RunResult result;
  // Drains before waitpid so a child writing more than a pipe holds is not left blocked.
  drainOutput(spawned.StdoutFd, spawned.StderrFd, result.Stdout, result.Stderr);
  int status = 0;
  waitpid(spawned.Pid, &status, 0);
  // A child ended by a signal gives -1.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string readFile(const std::string& path) {
  // A file that cannot be opened yields an empty string, like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> listFiles(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_directory(ec)) {
      files.push_back(std::filesystem::relative(it->path(), dir, ec).string());
    }
  }
  // Sorted, so the order does not depend on the directory iteration order.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace skill::testing
