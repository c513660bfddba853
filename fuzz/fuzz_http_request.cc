// Fuzzes request reading: the input arrives on a real socket (a socket
// pair, closed after it), and readRequest, with the request parser and the
// chunked body reader beneath it, turns it into requests until the
// connection has nothing more. Every outcome must be one of the documented
// ones: a request whose body stays within the limit, or a refusal with 400,
// 431 or 501; and each request consumes input, so reading always ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "http/connection.h"
#include "http/request_reader.h"

namespace {

using skill::fuzz::check;

constexpr size_t kMaxHeaderBytes = 512;
constexpr size_t kMaxBodyBytes = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) {
    return 0;  // stays within one socket buffer
  }
  int fds[2];
  check(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0, "socketpair");
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::write(fds[1], data + sent, size - sent);
    check(n > 0, "write into the socket pair");
    sent += static_cast<size_t>(n);
  }
  ::close(fds[1]);

  skill::HttpServerOptions options;
  options.MaxHeaderBytes = kMaxHeaderBytes;
  options.MaxBodyBytes = kMaxBodyBytes;
  options.ReadTimeout = std::chrono::milliseconds(1000);
  skill::Connection conn(fds[0]);
  const skill::PeerInfo peer;
  for (size_t requests = 0;; ++requests) {
    check(requests <= size, "each request takes at least one byte");
    const skill::RequestRead read = skill::readRequest(conn, options, peer);
    if (read.Outcome == skill::ReadOutcome::Closed) {
      break;
    }
    if (read.Outcome == skill::ReadOutcome::Refused) {
      const int status = read.Refusal.Status;
      check(status == 400 || status == 431 || status == 501,
            "a refusal is 400, 431 or 501");
      break;
    }
    const skill::HttpRequest& req = read.Request;
    check(req.Body.size() <= kMaxBodyBytes, "a body within the limit");
    check(!req.Method.empty(), "a request has a method");
    check(!req.RawPath.empty() && req.RawPath[0] == '/', "a path from /");
    check(req.Path.find('\0') == std::string::npos, "no NUL in the path");
    const bool bodyFailed =
        req.BodyTooLarge || req.BodyRefused || req.BodyReadFailed;
    check(!bodyFailed || (req.Body.empty() && !read.KeepAlive),
          "a failed body is dropped and ends the connection");
    if (!read.KeepAlive) {
      break;
    }
  }
  ::close(fds[0]);
  return 0;
}
