// Runs the desktop opener for a directory with the path as one literal
// argument: posix_spawnp without a shell on Unix, an escaped cmd on Windows.
#include "server/open_folder.h"

#include <optional>
#include <string>
#include <utility>

#ifdef _WIN32
#include <vector>

#include <windows.h>
#else
#include <cerrno>
#include <csignal>

#include "core/fs.h"
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace skill {
namespace {

OpenFolderResult failed(OpenFolderFailure kind, std::string message) {
  return OpenFolderResult{kind, std::move(message)};
}

bool isCmdSpecial(char c) {
  switch (c) {
    case '^':
    case '&':
    case '|':
    case '<':
    case '>':
    case '(':
    case ')':
    case '%':
    case '!':
    case '"':
      return true;
    default:
      return false;
  }
}

// The path as the one argument of cmd's start action, taken literally.
//
// cmd reads a command in phases: first it replaces %name% (and the
// %name:a=b% / %name:~n% forms) wherever they stand, quoted or not; then it
// splits at & | < > and treats ( ) and ^ specially, except inside quotes,
// where a caret is literal too; only then does start split its own
// arguments at spaces outside quotes. Plain quotes around the path would
// protect & | < > ( ) but could never protect %, so the path is kept out of
// cmd's quote state altogether:
// - its opening and closing quotes are written ^" : cmd passes a quote
//   character on to start (which keeps the spaces inside one argument)
//   without entering quote state itself;
// - every metacharacter gets a caret, which cmd drops while taking the
//   character after it literally;
// - the character after every % gets a caret as well (the closing ^"
//   already has one), so whatever stands between two percent signs starts
//   with a caret and names no variable that the first phase could expand;
// - ! is escaped too, and cmd runs with /v:off, so delayed expansion never
//   applies.
// A double quote or a control character cannot appear in a Windows file
// name; such a path is refused, since start would split at the quote.
std::string quoteForStart(const std::string& path) {
  std::string out = "^\"";
  bool caretNext = false;
  for (char c : path) {
    if (caretNext || isCmdSpecial(c)) {
      out.push_back('^');
    }
    out.push_back(c);
    caretNext = c == '%';
  }
  out += "^\"";
  return out;
}

bool startCanQuote(const std::string& path) {
  for (char c : path) {
    if (c == '"' || static_cast<unsigned char>(c) < 0x20) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> buildCmdStartCommandLine(const std::string& path) {
  if (!startCanQuote(path)) {
    return std::nullopt;
  }
  // /d skips the AutoRun commands of the registry, /v:off keeps delayed
  // expansion off whatever the registry says, and /s makes cmd strip
  // exactly the outer pair of quotes around the command and nothing else.
  return "cmd.exe /d /s /v:off /c \"start \"\" " + quoteForStart(path) + "\"";
}

#ifdef _WIN32

namespace {

std::wstring widen(const std::string& s) {
  if (s.empty()) {
    return {};
  }
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(),
                                    static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()),
                        out.data(), n);
  }
  return out;
}

}  // namespace

OpenFolderResult openFolder(const std::string& path) {
  const std::optional<std::string> command = buildCmdStartCommandLine(path);
  if (!command) {
    return failed(OpenFolderFailure::Other,
                  "path cannot be passed to the command interpreter");
  }
  // cmd from the system directory, never one found in the working
  // directory.
  wchar_t sysDir[MAX_PATH];
  const UINT sysLen = GetSystemDirectoryW(sysDir, MAX_PATH);
  if (sysLen == 0 || sysLen >= MAX_PATH) {
    return failed(OpenFolderFailure::ProgramNotFound, "program not found");
  }
  const std::wstring app = std::wstring(sysDir, sysLen) + L"\\cmd.exe";
  std::wstring cmdLine = widen(*command);

  // The opener's streams go to NUL, and that handle is the only one it
  // inherits: the service's sockets stay out of the file browser it starts.
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof(sa);
  sa.bInheritHandle = TRUE;
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) {
    return failed(OpenFolderFailure::Other,
                  "open NUL: error " + std::to_string(GetLastError()));
  }
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuf(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) ||
      !UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                 &nul, sizeof(nul), nullptr, nullptr)) {
    const DWORD err = GetLastError();
    CloseHandle(nul);
    return failed(OpenFolderFailure::Other,
                  "prepare cmd: error " + std::to_string(err));
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul;
  si.StartupInfo.hStdOutput = nul;
  si.StartupInfo.hStdError = nul;
  si.lpAttributeList = attrs;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessW(app.c_str(), cmdLine.data(), nullptr, nullptr, TRUE,
                     EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                     nullptr, &si.StartupInfo, &pi);
  const DWORD startErr = GetLastError();
  DeleteProcThreadAttributeList(attrs);
  CloseHandle(nul);
  if (!started) {
    if (startErr == ERROR_FILE_NOT_FOUND || startErr == ERROR_PATH_NOT_FOUND) {
      return failed(OpenFolderFailure::ProgramNotFound, "program not found");
    }
    return failed(OpenFolderFailure::Other,
                  "start cmd: error " + std::to_string(startErr));
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL gotCode = GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  if (!gotCode) {
    return failed(OpenFolderFailure::Other,
                  "wait cmd: error " + std::to_string(GetLastError()));
  }
  if (code != 0) {
    return failed(OpenFolderFailure::Other,
                  "exit status " + std::to_string(code));
  }
  return {};
}

#else  // Unix systems

namespace {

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

#endif

}  // namespace skill
