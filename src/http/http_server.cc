// The HTTP server: listener, one thread per connection, request reading
// under a deadline, reply writing with a time-out per write.
#include "server/http_server.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <ctime>
#include <semaphore>
#include <thread>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/byte_budget.h"
#include "core/fs.h"
#include "core/text.h"
#include "server/http_date.h"
#include "server/http_parse.h"
#include "server/peer_user.h"

namespace skill {
namespace {

using Clock = std::chrono::steady_clock;

enum class ReadResult { Data, Closed, TimedOut, Failed };

// One client connection: buffered reads against a deadline and writes with
// a time-out for each.
class Connection {
 public:
  Connection(int fd, const HttpServerOptions& options)
      : fd_(fd), options_(options) {}

  // Appends what arrives before `deadline` to the buffer.
  ReadResult readMore(Clock::time_point deadline) {
    while (true) {
      // Rounded up, and the clock asked again after an empty poll, so the
      // deadline never passes early.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        return ReadResult::TimedOut;
      }
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready == 0 || (ready < 0 && errno == EINTR)) {
        continue;
      }
      if (ready < 0) {
        return ReadResult::Failed;
      }
      char chunk[64 * 1024];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        return ReadResult::Failed;
      }
      if (n == 0) {
        return ReadResult::Closed;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
      return ReadResult::Data;
    }
  }

  // Writes all of `data` before `deadline`; a reader that takes its reply
  // a trickle at a time is cut off there like one that takes nothing.
  bool writeAll(std::string_view data, Clock::time_point deadline) {
    while (!data.empty()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        return false;
      }
      pollfd p{fd_, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready == 0 || (ready < 0 && errno == EINTR)) {
        continue;
      }
      if (ready < 0) {
        return false;
      }
      // Without MSG_DONTWAIT a blocking socket's send waits until all of
      // `data` is taken, however slowly, and the deadline is never seen.
      const ssize_t n = ::send(fd_, data.data(), data.size(),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        continue;
      }
      if (n <= 0) {
        return false;
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  std::string& buffer() { return buffer_; }
  const HttpServerOptions& options() const { return options_; }

 private:
  int fd_;
  const HttpServerOptions& options_;
  std::string buffer_;  // bytes read but not consumed yet
};


bool hasHeader(const HttpReply& reply, std::string_view name) {
  return reply.header(std::string(name)) != nullptr;
}

// Writes the status line, headers and (unless it is a HEAD request or a
// status without content) the body, all of it within the write time-out.
bool writeReply(Connection& conn, const HttpRequest& req, HttpReply reply,
                bool keepAlive) {
  const Clock::time_point deadline = Clock::now() + conn.options().WriteTimeout;
  const bool noContent =
      reply.Status == 204 || reply.Status == 304 || reply.Status < 200;
  std::string head = "HTTP/1.1 " + std::to_string(reply.Status) + " " +
                     statusText(reply.Status) + "\r\n";
  for (const auto& [name, value] : reply.Headers) {
    head += name + ": " + value + "\r\n";
  }
  if (!hasHeader(reply, "Date")) {
    head += "Date: " + formatHttpDate(static_cast<int64_t>(std::time(nullptr))) + "\r\n";
  }
  if (!noContent && !hasHeader(reply, "Content-Length")) {
    head += "Content-Length: " + std::to_string(reply.Body.size()) + "\r\n";
  }
  if (!keepAlive) {
    head += "Connection: close\r\n";
  }
  head += "\r\n";
  const bool sendBody = !noContent && req.Method != "HEAD";
  if (sendBody && reply.Body.size() < 64 * 1024) {
    head += reply.Body;
    return conn.writeAll(head, deadline);
  }
  return conn.writeAll(head, deadline) &&
         (!sendBody || conn.writeAll(reply.Body, deadline));
}


enum class BodyOutcome { Read, TooLarge, Refused, Failed, Malformed };

// Takes `bytes` from the body budget, when there is one, into `held`;
// false when the budget stayed spent for the whole wait.
bool admitBody(const HttpServerOptions& options, size_t bytes,
               std::vector<ByteReservation>& held) {
  if (!options.BodyBudget || bytes == 0) {
    return true;
  }
  std::optional<ByteReservation> r = options.BodyBudget->reserve(bytes);
  if (!r) {
    return false;
  }
  held.push_back(std::move(*r));
  return true;
}

// Reads a body of `length` bytes from the buffer and the socket.
BodyOutcome readFixedBody(Connection& conn, size_t length,
                          Clock::time_point deadline, std::string& body) {
  std::string& buf = conn.buffer();
  while (buf.size() < length) {
    if (conn.readMore(deadline) != ReadResult::Data) {
      return BodyOutcome::Failed;
    }
  }
  body.assign(buf, 0, length);
  buf.erase(0, length);
  return BodyOutcome::Read;
}

// Reads a chunked body; its decoded size may not exceed the body limit,
// and each chunk is admitted against the body budget before it is kept.
BodyOutcome readChunkedBody(Connection& conn, Clock::time_point deadline,
                            std::string& body,
                            std::vector<ByteReservation>& held) {
  std::string& buf = conn.buffer();
  while (true) {
    size_t lineEnd;
    while ((lineEnd = buf.find("\r\n")) == std::string::npos) {
      if (buf.size() > 4096) {
        return BodyOutcome::Malformed;
      }
      if (conn.readMore(deadline) != ReadResult::Data) {
        return BodyOutcome::Failed;
      }
    }
    std::string_view sizeText(buf.data(), lineEnd);
    sizeText = sizeText.substr(0, sizeText.find(';'));  // chunk extensions
    size_t size = 0;
    if (sizeText.empty() || sizeText.size() > 15) {
      return BodyOutcome::Malformed;
    }
    for (char c : sizeText) {
      const int digit = hexDigitValue(c);
      if (digit < 0) {
        return BodyOutcome::Malformed;
      }
      size = size * 16 + static_cast<size_t>(digit);
    }
    buf.erase(0, lineEnd + 2);
    if (size == 0) {
      // Skip trailers up to the blank line.
      while (true) {
        while ((lineEnd = buf.find("\r\n")) == std::string::npos) {
          if (buf.size() > 64 * 1024) {
            return BodyOutcome::Malformed;
          }
          if (conn.readMore(deadline) != ReadResult::Data) {
            return BodyOutcome::Failed;
          }
        }
        const bool blank = lineEnd == 0;
        buf.erase(0, lineEnd + 2);
        if (blank) {
          return BodyOutcome::Read;
        }
      }
    }
    if (body.size() + size > conn.options().MaxBodyBytes) {
      return BodyOutcome::TooLarge;
    }
    if (!admitBody(conn.options(), size, held)) {
      return BodyOutcome::Refused;
    }
    while (buf.size() < size + 2) {
      if (conn.readMore(deadline) != ReadResult::Data) {
        return BodyOutcome::Failed;
      }
    }
    if (buf.compare(size, 2, "\r\n") != 0) {
      return BodyOutcome::Malformed;
    }
    body.append(buf, 0, size);
    buf.erase(0, size + 2);
  }
}

bool headerHasToken(const HttpRequest& req, const std::string& name,
                    std::string_view token) {
  auto it = req.Headers.find(name);
  if (it == req.Headers.end()) {
    return false;
  }
  std::string value = it->second;
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return containsText(value, token);
}

// Serves requests on one connection until it closes, fails or times out.
void serveConnection(int fd, const HttpServerOptions& options,
                     const HttpHandler& handler) {
  Connection conn(fd, options);
  std::string& buf = conn.buffer();
  // Who is on the other end does not change during a connection.
  const PeerInfo peer = lookupPeer(fd);
  while (true) {
    const Clock::time_point deadline = Clock::now() + options.ReadTimeout;
    size_t headEnd;
    size_t searchFrom = 0;
    while ((headEnd = buf.find("\r\n\r\n", searchFrom)) == std::string::npos) {
      if (buf.size() > options.MaxHeaderBytes) {
        writeReply(conn, {}, plainTextError(431, "431 Request Header Fields Too Large"),
                   false);
        return;
      }
      searchFrom = buf.size() < 3 ? 0 : buf.size() - 3;
      if (conn.readMore(deadline) != ReadResult::Data) {
        return;
      }
    }
    Result<RequestHead> parsed = parseRequestHead(std::string_view(buf).substr(0, headEnd));
    buf.erase(0, headEnd + 4);
    if (!parsed) {
      writeReply(conn, {}, plainTextError(400, "400 Bad Request"), false);
      return;
    }
    HttpRequest& req = parsed->Request;
    req.PeerLoopback = peer.Loopback;
    req.PeerUid = peer.Uid;
    bool keepAlive = parsed->VersionMinor == 1
                         ? !headerHasToken(req, "connection", "close")
                         : headerHasToken(req, "connection", "keep-alive");

    BodyOutcome body = BodyOutcome::Read;
    // Bytes of this request's body taken from the budget; given back once
    // its reply is written and the body freed.
    std::vector<ByteReservation> held;
    const bool chunked = headerHasToken(req, "transfer-encoding", "chunked");
    auto lengthIt = req.Headers.find("content-length");
    size_t length = 0;
    if (!chunked && lengthIt != req.Headers.end()) {
      const int64_t parsedLength = parseInt(lengthIt->second);
      if (parsedLength < 0 || (parsedLength == 0 && trim(lengthIt->second) != "0")) {
        writeReply(conn, req, plainTextError(400, "400 Bad Request"), false);
        return;
      }
      length = static_cast<size_t>(parsedLength);
      if (length > options.MaxBodyBytes) {
        body = BodyOutcome::TooLarge;
      } else if (!admitBody(options, length, held)) {
        body = BodyOutcome::Refused;
      }
    }
    const bool expectsBody = chunked || length > 0;
    if (expectsBody && body == BodyOutcome::Read &&
        headerHasToken(req, "expect", "100-continue")) {
      conn.writeAll("HTTP/1.1 100 Continue\r\n\r\n",
                    Clock::now() + options.WriteTimeout);
    }
    if (body == BodyOutcome::Read && chunked) {
      body = readChunkedBody(conn, deadline, req.Body, held);
    } else if (body == BodyOutcome::Read && length > 0) {
      body = readFixedBody(conn, length, deadline, req.Body);
    }
    if (body == BodyOutcome::Malformed) {
      writeReply(conn, req, plainTextError(400, "400 Bad Request"), false);
      return;
    }
    req.BodyTooLarge = body == BodyOutcome::TooLarge;
    req.BodyRefused = body == BodyOutcome::Refused;
    req.BodyReadFailed = body == BodyOutcome::Failed;
    if (body != BodyOutcome::Read) {
      // The rest of the body is unread: the connection cannot be reused.
      keepAlive = false;
      req.Body.clear();
    }
    HttpReply reply;
    try {
      reply = handler(req);
    } catch (const std::exception&) {
      // Handlers report failures as replies; this only keeps an exhausted
      // process from ending on one request.
      reply = plainTextError(500, "500 Internal Server Error");
      keepAlive = false;
    }
    const bool written = writeReply(conn, req, std::move(reply), keepAlive);
    req.Body.clear();
    req.Body.shrink_to_fit();
    held.clear();
    if (!written || !keepAlive) {
      return;
    }
  }
}

// Splits and checks the listen address the way "host:port" reads.
Status checkAddress(const std::string& host, int64_t port, const std::string& addr) {
  if (port < 0 || port > 65535) {
    return Error{"listen tcp: address " + std::to_string(port) + ": invalid port"};
  }
  const bool bracketed = startsWith(host, "[") && endsWith(host, "]");
  if (!bracketed && host.find(':') != std::string::npos) {
    return Error{"listen tcp: address " + addr + ": too many colons in address"};
  }
  return okStatus();
}

Result<int> openListener(const HttpServerOptions& options, const std::string& addr) {
  if (Status ok = checkAddress(options.Host, options.Port, addr); !ok) {
    return ok.error();
  }
  std::string host = options.Host;
  if (startsWith(host, "[") && endsWith(host, "]")) {
    host = host.substr(1, host.size() - 2);
  }
  addrinfo hints{};
  hints.ai_family = host.empty() ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(options.Port);
  const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(),
                               port.c_str(), &hints, &found);
  if (rc != 0) {
    return Error{"listen tcp: lookup " + host + ": " + gai_strerror(rc)};
  }
  int lastErr = EADDRNOTAVAIL;
  const char* lastOp = "bind";
  for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC,
                            ai->ai_protocol);
    if (fd < 0) {
      lastErr = errno;
      lastOp = "socket";
      continue;
    }
    const int on = 1;
    const int off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (ai->ai_family == AF_INET6 && host.empty()) {
      // An empty host serves IPv4 and IPv6 alike.
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      lastErr = errno;
      lastOp = "bind";
      ::close(fd);
      continue;
    }
    if (::listen(fd, SOMAXCONN) != 0) {
      lastErr = errno;
      lastOp = "listen";
      ::close(fd);
      continue;
    }
    ::freeaddrinfo(found);
    return fd;
  }
  ::freeaddrinfo(found);
  return Error{"listen tcp " + addr + ": " + lastOp + ": " + errnoText(lastErr)};
}

int boundPort(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    return 0;
  }
  if (ss.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

bool isTemporaryAcceptError(int err) {
  return err == EINTR || err == ECONNABORTED || err == EMFILE ||
         err == ENFILE || err == ENOBUFS || err == ENOMEM || err == EPROTO ||
         err == EAGAIN;
}

}  // namespace

Status serveHttp(const HttpServerOptions& options, const HttpHandler& handler,
                 const ListeningCallback& onListening) {
  const std::string addr = options.Host + ":" + std::to_string(options.Port);
  Result<int> listener = openListener(options, addr);
  if (!listener) {
    return listener.error();
  }
  const int listenFd = *listener;
  if (onListening) {
    onListening(boundPort(listenFd));
  }
  // Connection threads share their own copies, so a connection still
  // running when the listener fails never refers to the caller's frame.
  auto sharedOptions = std::make_shared<const HttpServerOptions>(options);
  auto sharedHandler = std::make_shared<const HttpHandler>(handler);
  auto slots = std::make_shared<std::counting_semaphore<>>(
      static_cast<std::ptrdiff_t>(options.MaxConnections));
  auto delay = std::chrono::milliseconds(5);
  while (true) {
    slots->acquire();
    if (options.Stop) {
      // Wait for a connection in short slices so that a stop is noticed.
      pollfd p{listenFd, POLLIN, 0};
      while (!options.Stop->load() && ::poll(&p, 1, 50) == 0) {
      }
      if (options.Stop->load()) {
        slots->release();
        ::close(listenFd);
        return Error{"server stopped"};
      }
    }
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      slots->release();
      if (isTemporaryAcceptError(err)) {
        // Back off on resource exhaustion as well as on stray failures.
        std::this_thread::sleep_for(delay);
        delay = std::min(delay * 2, std::chrono::milliseconds(1000));
        continue;
      }
      ::close(listenFd);
      return Error{"accept tcp " + addr + ": " + errnoText(err)};
    }
    delay = std::chrono::milliseconds(5);
    try {
      std::thread([fd, slots, sharedOptions, sharedHandler] {
        serveConnection(fd, *sharedOptions, *sharedHandler);
        ::close(fd);
        slots->release();
      }).detach();
    } catch (const std::exception&) {
      // No thread could be made: drop this connection, keep serving.
      ::close(fd);
      slots->release();
    }
  }
}

const char* statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Request Entity Too Large";
    case 416: return "Requested Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

}  // namespace skill
