// The HTTP server: listener, one thread per connection, and the
// per-connection loop of reading a request, handling it and writing the
// reply.
#include "http/http_server.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <semaphore>
#include <thread>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/fs.h"
#include "core/text.h"
#include "http/connection.h"
#include "http/http_date.h"
#include "http/peer_user.h"
#include "http/request_reader.h"

namespace skill {
namespace {

using Clock = SteadyClock;

// Writes the status line, headers and (unless it is a HEAD request or a
// status without content) the body, all of it within the write time-out.
bool writeReply(Connection& conn, const HttpServerOptions& options,
                const HttpRequest& req, const HttpReply& reply,
                bool keepAlive) {
  const Clock::time_point deadline = Clock::now() + options.WriteTimeout;
  const bool noContent =
      reply.Status == 204 || reply.Status == 304 || reply.Status < 200;
  std::string head = "HTTP/1.1 " + std::to_string(reply.Status) + " " +
                     statusText(reply.Status) + "\r\n";
  for (const auto& [name, value] : reply.Headers) {
    head += name + ": " + value + "\r\n";
  }
  if (reply.header("Date") == nullptr) {
    head +=
        "Date: " + formatHttpDate(static_cast<int64_t>(std::time(nullptr))) +
        "\r\n";
  }
  if (!noContent && reply.header("Content-Length") == nullptr) {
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

// The handler's reply; handlers report failures as replies, so an
// exception here is an exhausted process, answered without ending it.
HttpReply handle(const HttpHandler& handler, const HttpRequest& req,
                 bool& keepAlive) {
  try {
    return handler(req);
  } catch (const std::exception&) {
    keepAlive = false;
    return plainTextError(500, "500 Internal Server Error");
  }
}

// Serves requests on one connection until it closes, fails or times out.
void serveConnection(int fd, const HttpServerOptions& options,
                     const HttpHandler& handler) {
  Connection conn(fd);
  // Who is on the other end does not change during a connection.
  const PeerInfo peer = lookupPeer(fd);
  while (true) {
    RequestRead read = readRequest(conn, options, peer);
    if (read.Outcome == ReadOutcome::Closed) {
      return;
    }
    if (read.Outcome == ReadOutcome::Refused) {
      writeReply(conn, options, read.Request, read.Refusal, false);
      return;
    }
    read.Request.ClientGone = [&conn] { return conn.clientGone(); };
    HttpReply reply = handle(handler, read.Request, read.KeepAlive);
    read.Request.ClientGone = nullptr;
    const bool written =
        writeReply(conn, options, read.Request, reply, read.KeepAlive);
    if (!written || !read.KeepAlive) {
      return;
    }
  }
}

// Splits and checks the listen address the way "host:port" reads.
Status checkAddress(const std::string& host, int64_t port,
                    const std::string& addr) {
  if (port < 0 || port > 65535) {
    return Error{"listen tcp: address " + std::to_string(port) +
                 ": invalid port"};
  }
  const bool bracketed = startsWith(host, "[") && endsWith(host, "]");
  if (!bracketed && host.find(':') != std::string::npos) {
    return Error{"listen tcp: address " + addr +
                 ": too many colons in address"};
  }
  return okStatus();
}

Result<int> openListener(const HttpServerOptions& options,
                         const std::string& addr) {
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
  return Error{"listen tcp " + addr + ": " + lastOp + ": " +
               errnoText(lastErr)};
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
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Request Entity Too Large";
    case 416:
      return "Requested Range Not Satisfiable";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "";
  }
}

}  // namespace skill
