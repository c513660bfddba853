// The service's route table served on a kernel-chosen loopback port inside
// the test process, the way -serve runs it, with the server options a test
// wants (deadlines, limits, a memory budget).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "http/http_server.h"

namespace skill::testing {

class InProcessService {
 public:
  InProcessService() = default;
  ~InProcessService();  // stops it
  InProcessService(const InProcessService&) = delete;
  InProcessService& operator=(const InProcessService&) = delete;

  // Serves with `options` (host and port are set here) and the default
  // package root `skillRoot`; returns once it listens. The body budget of
  // the options is the service's memory budget too.
  void start(HttpServerOptions options, const std::string& skillRoot);
  void stop();
  int port() const { return port_; }

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace skill::testing
