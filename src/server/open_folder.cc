// Runs the desktop opener for a directory with the path as one literal
// argument, through posix_spawnp and never a shell.
#include "server/open_folder.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "core/fs.h"

extern char** environ;

namespace skill {
namespace {

OpenFolderResult failed(OpenFolderFailure kind, std::string message) {
  return OpenFolderResult{kind, std::move(message)};
}

#ifdef __APPLE__
constexpr char kOpener[] = "open";
#else
constexpr char kOpener[] = "xdg-open";
#endif

// Owns the spawn settings so that every way out releases them.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Standard streams on /dev/null so nothing the opener prints reaches the
  // service's output; no other descriptor of the service is inherited, so
  // a long-lived file browser never holds the listening socket; signals as
  // a fresh program expects them, whatever the service blocks or ignores.
  int prepare() {
    int rc = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null",
                                              O_RDONLY, 0);
    for (int fd = 1; rc == 0 && fd <= 2; ++fd) {
      rc = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                            O_WRONLY, 0);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    if (rc == 0) {
      rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }
#endif
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (rc == 0) {
      rc = posix_spawnattr_setsigmask(&attr_, &none);
    }
    if (rc == 0) {
      rc = posix_spawnattr_setsigdefault(&attr_, &defaults);
    }
    if (rc == 0) {
      rc = posix_spawnattr_setflags(
          &attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    return rc;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

OpenFolderResult openFolder(const std::string& path) {
  SpawnSettings settings;
  if (int rc = settings.prepare(); rc != 0) {
    return failed(OpenFolderFailure::Other,
                  std::string("start ") + kOpener + ": " + errnoText(rc));
  }
  // The path is one argv element: no shell, no splitting, no expansion.
  // It is absolute, so it cannot be mistaken for an option of the opener.
  std::string program = kOpener;
  std::string arg = path;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, kOpener, settings.actions(),
                              settings.attr(), argv, environ);
  if (rc == ENOENT) {
    return failed(OpenFolderFailure::ProgramNotFound, "program not found");
  }
  if (rc != 0) {
    return failed(OpenFolderFailure::Other,
                  std::string("start ") + kOpener + ": " + errnoText(rc));
  }
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    return failed(OpenFolderFailure::Other,
                  std::string("wait ") + kOpener + ": " + errnoText(errno));
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) != 0) {
      return failed(OpenFolderFailure::Other,
                    "exit status " + std::to_string(WEXITSTATUS(status)));
    }
    return {};
  }
  if (WIFSIGNALED(status)) {
    return failed(OpenFolderFailure::Other,
                  "terminated by signal " + std::to_string(WTERMSIG(status)));
  }
  return failed(OpenFolderFailure::Other, "ended abnormally");
}

}  // namespace skill
