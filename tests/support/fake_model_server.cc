// A scriptable HTTP/1.1 server for the model exchange tests, on plain POSIX
// sockets. Every wait is bounded or woken by the destructor.
#include "support/fake_model_server.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skill::testing {
namespace {

using std::chrono::milliseconds;

// A request that has not arrived whole by then is served as it is.
constexpr milliseconds kReadLimit{5000};
// If no blank line has arrived after more than this many bytes, the read ends as incomplete.
constexpr size_t kMaxHead = 1 << 20;
// In EndlessBody mode, each send writes this many spaces.
constexpr size_t kEndlessChunk = 1 << 20;

// Header names are compared without regard to ASCII case. The casts to unsigned char keep bytes
// above 127 from reaching tolower as negative values.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Only 200 gets its usual reason phrase. Every other code gets the word "Status".
std::string statusLine(int status) {
  return "HTTP/1.1 " + std::to_string(status) +
         (status == 200 ? " OK" : " Status") + "\r\n";
}

}  // namespace

// All headers are scanned in arrival order, so repeated headers come back in the order they were
// sent. The result is empty when the name is absent.
std::vector<std::string> RecordedRequest::headerValues(
    std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : Headers) {
    if (sameName(k, name)) {
      out.push_back(v);
    }
  }
  return out;
}

// Port 0 lets the kernel pick a free loopback port, which getsockname then reads back into port_.
// If setup fails, the process aborts. The wake pipe exists before the thread starts, so every
// later wait can be interrupted.
FakeModelServer::FakeModelServer() {
  int wake[2];
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0 || pipe2(wake, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "fake server: cannot create sockets";
    std::abort();
  }
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "fake server: cannot listen on 127.0.0.1";
    std::abort();
  }
  port_ = ntohs(addr.sin_port);
  // The accept thread starts last, after port_ and all descriptors are set, because run uses them.
  thread_ = std::thread([this] { run(); });
}

// The order matters. stopping_ is set first so that loops can see it. The byte in the pipe is
// never read, so every later poll finds it readable and returns. Shutting down the listening
// socket also ends the accept wait. The accept thread is joined before connections_ is walked.
FakeModelServer::~FakeModelServer() {
  stopping_ = true;
  const char byte = 'x';
  (void)!write(wakeWrite_, &byte, 1);  // stays readable: wakes every poll
  shutdown(listenFd_, SHUT_RDWR);
  thread_.join();
  // The accept thread has ended, so the list no longer grows.
  for (std::thread& t : connections_) {
    t.join();
  }
  // Descriptors are closed only after every thread has been joined, so no thread polls a closed or
  // reused descriptor.
  close(listenFd_);
  close(wakeRead_);
  close(wakeWrite_);
}

std::string FakeModelServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// The reply is copied into the lambda and returned unchanged for every later request.
void FakeModelServer::setReply(FakeReply reply) {
  setHandler([reply](const RecordedRequest&) { return reply; });
}

void FakeModelServer::setHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handler_ = std::move(handler);
}

// A copy is returned under the lock, so tests can read it while connection threads are still
// appending.
std::vector<RecordedRequest> FakeModelServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

// The unbounded wait ends either on a new connection or on the wake pipe. In the second case
// waitReadable returns false and the loop condition sees stopping_.
void FakeModelServer::run() {
  while (!stopping_) {
    if (!waitReadable(listenFd_, milliseconds(-1))) {
      continue;
    }
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    // The new thread is added under mu_. Each connection thread closes its own descriptor and
    // counts into closed_ only after serve returns.
    std::lock_guard<std::mutex> lock(mu_);
    connections_.emplace_back([this, fd] {
      serve(fd);
      close(fd);
      ++closed_;
    });
  }
}

// The request is recorded even when it arrived incomplete, but only a complete one is answered.
// The handler is copied under the lock and called outside it. With no handler set, the default
// FakeReply gives a 200 with an empty body.
void FakeModelServer::serve(int fd) {
  RecordedRequest req;
  const bool complete = readRequest(fd, req);
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(req);
    handler = handler_;
  }
  if (complete) {
    answer(fd, handler ? handler(req) : FakeReply{});
  }
}

// All reads share one deadline, kReadLimit from the start. The result is false on timeout, stop,
// peer close, error or an oversized head. req keeps whatever was parsed before that point.
bool FakeModelServer::readRequest(int fd, RecordedRequest& req) {
  const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
  std::string data;
  size_t headEnd = std::string::npos;
  size_t bodyLength = 0;
  char buf[65536];
  // Reading continues until the head has been found and data holds headEnd plus bodyLength bytes.
  while (headEnd == std::string::npos || data.size() < headEnd + bodyLength) {
    const auto left = std::chrono::duration_cast<milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !waitReadable(fd, left)) {
      return false;
    }
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      return false;
    }
    data.append(buf, static_cast<size_t>(n));
    // Once the head is parsed, each later read only refreshes Body. Substr clips Body to
    // bodyLength, so extra bytes are dropped.
    if (headEnd != std::string::npos) {
      req.Body = data.substr(headEnd, bodyLength);
      continue;
    }
    const size_t blank = data.find("\r\n\r\n");
    if (blank == std::string::npos) {
      if (data.size() > kMaxHead) {
        return false;
      }
      continue;
    }
    // headEnd is the offset of the first body byte, just past the four bytes of the blank line.
    headEnd = blank + 4;
    size_t lineStart = data.find("\r\n") + 2;
    const std::string requestLine = data.substr(0, lineStart - 2);
    // The request line is split at its first two spaces. For example, "POST /v1/x HTTP/1.1" gives
    // Method "POST" and Path "/v1/x".
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.find(' ', sp1 + 1);
    req.Method = requestLine.substr(0, sp1);
    req.Path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    // Header lines run up to blank + 2, where the final empty line starts. Each line is split at
    // its first colon, and leading spaces are dropped from the value.
    while (lineStart < blank + 2) {
      const size_t lineEnd = data.find("\r\n", lineStart);
      const std::string line = data.substr(lineStart, lineEnd - lineStart);
      const size_t colon = line.find(':');
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      req.Headers.emplace_back(line.substr(0, colon), value);
      lineStart = lineEnd + 2;
    }
    // Only the first Content-Length counts. strtoul gives 0 for text without leading digits, which
    // means no body is awaited.
    const std::vector<std::string> lengths = req.headerValues("Content-Length");
    bodyLength =
        lengths.empty() ? 0 : std::strtoul(lengths[0].c_str(), nullptr, 10);
    // Setting Body here lets a request whose whole body arrived together with the head leave the
    // loop at once.
    req.Body = data.substr(headEnd, bodyLength);
  }
  return true;
}

// The delay uses waitReadable, so the server stop ends the wait early. The stopping_ check then
// prevents a reply.
void FakeModelServer::answer(int fd, const FakeReply& reply) {
  // A client that gives up while we wait has closed its side: readable.
  if (reply.Delay.count() > 0 && waitReadable(fd, reply.Delay)) {
    return;
  }
  if (stopping_) {
    return;
  }
  std::string head = statusLine(reply.Status);
  for (const auto& [k, v] : reply.Headers) {
    head += k + ": " + v + "\r\n";
  }
  switch (reply.Mode) {
    case ReplyMode::Respond:
      // Respond appends Content-Length and Connection: close after the scripted headers.
      sendAll(fd, head +
                      "Content-Length: " + std::to_string(reply.Body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.Body);
      return;
    // Polling in 200 ms steps lets the loop notice stopping_. Any data received is discarded. A
    // recv of zero or less means the client has gone.
    case ReplyMode::Stall:
      // Until the server stops or the client gives up and closes.
      while (!stopping_) {
        char buf[4096];
        if (waitReadable(fd, milliseconds(200)) &&
            recv(fd, buf, sizeof buf, 0) <= 0) {
          return;
        }
      }
      return;
    // Returning here lets the connection thread close the socket without sending anything.
    case ReplyMode::CloseWithoutReply:
      return;
    // The Content-Length names the whole body, but only the first PartialBytes bytes are sent. A
    // value larger than the body sends all of it.
    case ReplyMode::CutBody: {
      sendAll(fd, head +
                      "Content-Length: " + std::to_string(reply.Body.size()) +
                      "\r\nConnection: close\r\n\r\n" +
                      reply.Body.substr(0, reply.PartialBytes));
      // Gives the client time to read what was sent before the drop.
      pause(milliseconds(100));
      // SO_LINGER with a zero timeout makes the later close in the connection thread send a reset
      // instead of an orderly end.
      if (reply.Reset) {
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      return;
    }
    // There is no Content-Length, so the body has no stated end. Spaces are sent until the server
    // stops or sendAll fails, for example when the client closes or no room appears for
    // kReadLimit.
    case ReplyMode::EndlessBody: {
      if (!sendAll(fd, head + "Connection: close\r\n\r\n")) {
        return;
      }
      const std::string chunk(kEndlessChunk, ' ');
      while (!stopping_ && sendAll(fd, chunk)) {
      }
      return;
    }
  }
}

// The wake pipe is polled alongside fd. Once it holds its byte, every call returns false at once.
// A negative limit waits with no timeout.
bool FakeModelServer::waitReadable(int fd, milliseconds limit) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  const int n = poll(fds, 2, static_cast<int>(limit.count()));
  if (n <= 0 || fds[1].revents != 0) {
    return false;
  }
  return fds[0].revents != 0;
}

// Each send is non-blocking and follows POLLOUT, and a partial send loops on the rest.
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The result is false when the server
// wakes, when no room appears within kReadLimit, or on error.
bool FakeModelServer::sendAll(int fd, std::string_view data) const {
  while (!data.empty()) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(kReadLimit.count())) <= 0 ||
        fds[1].revents != 0 || (fds[0].revents & POLLOUT) == 0) {
      return false;
    }
    const ssize_t n =
        send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Only the wake pipe is polled, so the sleep ends early once the destructor writes its byte.
bool FakeModelServer::pause(milliseconds d) const {
  if (d.count() > 0) {
    pollfd fds[1] = {{wakeRead_, POLLIN, 0}};
    poll(fds, 1, static_cast<int>(d.count()));
  }
  return !stopping_;
}

}  // namespace skill::testing
