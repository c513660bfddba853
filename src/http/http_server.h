// A small HTTP/1.1 server on POSIX sockets: one thread per connection, a
// bound on connections served at once, a deadline for reading each request
// and a time-out for each write.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/byte_budget.h"
#include "core/error.h"
#include "http/http_message.h"

namespace skill {

struct HttpServerOptions {
  std::string Host;  // "" listens on every address
  int64_t Port = 0;  // 0 lets the system choose
  // All of a request, headers and body, must arrive within this time of the
  // moment reading it starts; an idle kept-alive connection closes after it.
  std::chrono::milliseconds ReadTimeout{30'000};
  // All of a reply must be written within this time of the moment writing
  // it starts; the time its handler took does not count.
  std::chrono::milliseconds WriteTimeout{120'000};
  size_t MaxHeaderBytes = 1 << 20;  // request line and headers
  size_t MaxBodyBytes = 32 << 20;   // larger bodies are not read
  size_t MaxConnections = 512;      // served at once; others wait
  // When set, every request body is admitted against it before it is read;
  // a body that finds it spent for the budget's wait is not read, and the
  // request reaches the handler with BodyRefused set.
  std::shared_ptr<ByteBudget> BodyBudget;
  // When set, serving ends (with an error saying so) soon after it turns
  // true; lets an embedding program or a test stop the listener.
  std::shared_ptr<std::atomic<bool>> Stop;
};

// Turns one request into its reply; called on the connection's thread.
using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// Called once the listener is bound, with the port it got.
using ListeningCallback = std::function<void(int port)>;

// Listens on Host:Port and serves until the listener fails. Returns the
// failure ("listen tcp <addr>: bind: address already in use", ...).
Status serveHttp(const HttpServerOptions& options, const HttpHandler& handler,
                 const ListeningCallback& onListening = {});

// The standard reason phrase of a status code ("Not Found"), or "".
const char* statusText(int status);

}  // namespace skill
