// The built skill-convertor running as a web service in its own process,
// for tests of what the program does as a whole: started on a free
// loopback port, stopped by its own process id.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace skill::testing {

class ServiceProcess {
 public:
  // Starts `skill-convertor -serve -host 127.0.0.1 -port <free port>` plus
  // `extraArgs` in `workDir`, and waits until the port accepts connections
  // (or the process ends). `binary` names another copy of the program (an
  // installed one); empty means the built binary.
  ServiceProcess(const std::string& workDir,
                 const std::vector<std::string>& extraArgs = {},
                 const std::string& binary = "");
  ~ServiceProcess();  // stops it, when still running
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  bool running() const { return pid_ > 0; }

  // Ends the process (SIGTERM) and collects what it wrote.
  void stop();
  const std::string& stdoutText() const { return stdout_; }
  const std::string& stderrText() const { return stderr_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string stdout_;
  std::string stderr_;
};

}  // namespace skill::testing
