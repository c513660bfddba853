// Runs serveHttp with the service's routes on a thread of the test.
#include "support/in_process_service.h"

#include <future>

#include <unistd.h>

#include "server/server.h"

namespace skill::testing {

InProcessService::~InProcessService() { stop(); }

void InProcessService::start(HttpServerOptions options,
                             const std::string& skillRoot) {
  // The host is fixed to loopback and port 0 asks the kernel for any free port; the port it picks
  // comes back through the third callback of serveHttp.
  options.Host = "127.0.0.1";
  options.Port = 0;
  // A fresh flag for each start, shared with the server through the options; stop() sets it to end
  // serveHttp.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  options.Stop = stop_;
  std::promise<int> bound;
  std::future<int> ready = bound.get_future();
  const ServiceContext service{"127.0.0.1", skillRoot,
                               static_cast<uint32_t>(::geteuid()),
                               options.BodyBudget};
  thread_ = std::thread([options, service, &bound] {
    serveHttp(
        options,
        [service](const HttpRequest& req) {
          return routeRequest(req, service);
        },
        [&bound](int port) { bound.set_value(port); });
  });
  // Blocks until the server reports the port it bound, so port() is valid once start returns.
  port_ = ready.get();
}

void InProcessService::stop() {
  // Does nothing when never started or already stopped, so the destructor after an explicit stop()
  // is harmless.
  if (thread_.joinable()) {
    stop_->store(true);
    thread_.join();
  }
}

}  // namespace skill::testing
