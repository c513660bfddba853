// A raw client socket for hostile-client tests: sends bytes as they are,
// one at a time if asked, and reads replies slowly or not at all.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/http_client.h"

namespace skill::testing {

// One client socket on the loopback port, closed by the destructor.
class Client {
 public:
  explicit Client(int port)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ =
        ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~Client() { close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // Takes at most `step` bytes every `pause` until the server ends the
  // connection or `limit` passes; the bytes taken, and whether it ended.
  struct Taken {
    size_t Bytes = 0;
    bool Ended = false;
  };
  Taken takeSlowly(size_t step, std::chrono::milliseconds pause,
                   std::chrono::milliseconds limit) const {
    Taken t;
    std::string buf(step, '\0');
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const ssize_t n = ::recv(fd_, buf.data(), step, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        t.Ended = true;
        return t;
      }
      if (n > 0) {
        t.Bytes += static_cast<size_t>(n);
      }
      std::this_thread::sleep_for(pause);
    }
    return t;
  }

  // Sends everything; false once the peer no longer takes data.
  bool send(std::string_view data) const {
    while (!data.empty()) {
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        return false;
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Sends one byte at a time with `pause` after each; false once the peer
  // closed the connection.
  bool trickle(std::string_view data, std::chrono::milliseconds pause) const {
    for (char c : data) {
      if (!send(std::string_view(&c, 1))) {
        return false;
      }
      std::this_thread::sleep_for(pause);
      char probe;
      if (::recv(fd_, &probe, 1, MSG_DONTWAIT | MSG_PEEK) == 0) {
        return false;
      }
    }
    return true;
  }

  void shutdownWrite() const { ::shutdown(fd_, SHUT_WR); }

  // Closes with a TCP reset instead of an orderly close.
  void reset() {
    const linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close();
  }

  void close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  // Reads until the server ends the connection or `limit` passes; Ended
  // tells which.
  struct Reply {
    HttpResponse Response;
    bool Ended = false;
  };
  Reply read(std::chrono::milliseconds limit) const {
    using Clock = std::chrono::steady_clock;
    Reply r;
    const auto deadline = Clock::now() + limit;
    char buf[65536];
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <=
          0) {
        break;
      }
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        r.Ended = true;
        break;
      }
      r.Response.Raw.append(buf, static_cast<size_t>(n));
    }
    parseHttpResponse(r.Response);
    return r;
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace skill::testing
