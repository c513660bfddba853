// Tests for one client connection over real loopback sockets: whether the
// client has gone away, asked without taking any of its bytes.
#include "http/connection.h"

#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/raw_client.h"

namespace skill {
namespace {

using testing::Client;

// A listener on a kernel-chosen loopback port, closed on destruction.
class Listener {
 public:
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return port_; }
  int accept() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_;
  int port_ = 0;
};

// What the client does after sending, or not sending, a request.
enum class Then { StayOpen, Close, Reset };

TEST(ConnectionTest, ClientGone) {
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  struct Case {
    const char* comment;
    bool sendsRequest;
    Then then;
    bool wantGone;
  } cases[] = {
      {"open, nothing sent", false, Then::StayOpen, false},
      {"a next request waits unread", true, Then::StayOpen, false},
      {"orderly close", false, Then::Close, true},
      {"close with a request still unread", true, Then::Close, true},
      {"reset", false, Then::Reset, true},
  };
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  for (const Case& c : cases) {
    Client client(listener.port());
    ASSERT_TRUE(client.connected()) << c.comment;
    const int fd = listener.accept();
    ASSERT_GE(fd, 0) << c.comment;
    if (c.sendsRequest) {
      ASSERT_TRUE(client.send(request)) << c.comment;
    }
    if (c.then == Then::Close) {
      client.close();
    } else if (c.then == Then::Reset) {
      client.reset();
    }
    // Whatever the client did has reached this end before the question.
    if (c.sendsRequest || c.then != Then::StayOpen) {
      pollfd p{fd, POLLIN | POLLRDHUP, 0};
      ASSERT_EQ(::poll(&p, 1, 5000), 1) << c.comment;
    }
    const Connection conn(fd);
    EXPECT_EQ(conn.clientGone(), c.wantGone) << c.comment;
    EXPECT_EQ(conn.clientGone(), c.wantGone) << c.comment << " (asked again)";
    if (c.sendsRequest) {
      // Nothing was taken: the whole request is still there to read.
      std::string got(request.size() + 1, '\0');
      const ssize_t n = ::recv(fd, got.data(), got.size(), MSG_DONTWAIT);
      ASSERT_EQ(n, static_cast<ssize_t>(request.size())) << c.comment;
      EXPECT_EQ(got.substr(0, request.size()), request) << c.comment;
    }
    ::close(fd);
  }
}

}  // namespace
}  // namespace skill
