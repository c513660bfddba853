// Starts the built binary as a service and stops it by its process id.
#include "support/service_process.h"

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_util.h"

namespace skill::testing {
namespace {

// A port the kernel just handed out and took back: free unless another
// program grabs it in the moment before the service binds it.
int freePort() {
  // Binding with port zero makes the kernel assign a port, and getsockname reads back which one.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Each probe opens and closes one connection, so the service sees short empty connections while it
// starts.
bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok =
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

ServiceProcess::ServiceProcess(const std::string& workDir,
                               const std::vector<std::string>& extraArgs,
                               const std::string& binary) {
  port_ = freePort();
  std::vector<std::string> args = {"-serve", "-host", "127.0.0.1", "-port",
                                   std::to_string(port_)};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  const SpawnedBinary spawned = binary.empty()
                                    ? spawnBinary(args, workDir)
                                    : spawnProgram(binary, args, workDir);
  pid_ = spawned.Pid;
  outFd_ = spawned.StdoutFd;
  errFd_ = spawned.StderrFd;
  // Probes up to 500 times, 10 ms apart (about five seconds). If the child exits first, waitpid
  // reaps it and pid_ becomes -1, so running() reports false and stop() sends no signal. If the
  // time runs out, pid_ stays set.
  for (int i = 0; i < 500 && !accepts(port_); ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ServiceProcess::~ServiceProcess() { stop(); }

// The order matters: drainOutput reads until both pipes close, which happens only once the process
// exits, so SIGTERM must come first; waitpid then reaps the child.
void ServiceProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
  }
  // drainOutput closes both descriptors; resetting them to -1 keeps a second stop() from reading
  // them again.
  if (outFd_ >= 0) {
    drainOutput(outFd_, errFd_, stdout_, stderr_);
    outFd_ = -1;
    errFd_ = -1;
  }
  if (pid_ > 0) {
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

}  // namespace skill::testing
