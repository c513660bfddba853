// Tests for finding the owner of a loopback peer, on real connections to
// 127.0.0.1 and ::1: clients of this process, clients in a child running as
// another user, and clients that have already closed their socket, each
// through every socket table.
#include "http/peer_user.h"

#include <cerrno>
#include <string>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace skill {
namespace {

// Owns one descriptor and closes it on destruction, with -1 meaning none. Move construction leaves
// the source at -1. Move assignment swaps, so the descriptor held before is closed when the
// moved-from object is destroyed.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  // Any negative value is false, which is how listenOn, connectTo and acceptOn report failure.
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// How a client reaches the listener.
struct Route {
  const char* Name;
  int ListenFamily;
  const char* ListenAddress;
  int ClientFamily;
  const char* ClientAddress;
};

// Every test runs each route. A route whose IPv6 listener cannot be opened is skipped rather than
// failed.
const Route kRoutes[] = {
    {"IPv4", AF_INET, "127.0.0.1", AF_INET, "127.0.0.1"},
    {"IPv6", AF_INET6, "::1", AF_INET6, "::1"},
    // The listener sees ::ffff:127.0.0.1; the client's socket is IPv4.
    {"IPv4 client, dual-stack listener", AF_INET6, "::", AF_INET, "127.0.0.1"},
    // The client's socket is IPv6 but is filed under IPv4 addresses.
    {"IPv4-mapped IPv6 client, dual-stack listener", AF_INET6, "::", AF_INET6,
     "::ffff:127.0.0.1"},
};

// Each lookup is repeated with every source, so both socket tables and Any must give the same
// answer.
const UidSource kSources[] = {UidSource::Any, UidSource::SockDiag,
                              UidSource::ProcNetTcp};

std::string describe(const Route& route, UidSource source) {
  // Indexed by the source's integer value, so this order has to follow the order of UidSource's
  // enumerators.
  const char* names[] = {"Any", "SockDiag", "ProcNetTcp"};
  return std::string(route.Name) + " via " + names[static_cast<int>(source)];
}

// `text` is an IPv4 or IPv6 address; the family stays AF_UNSPEC for
// anything else.
sockaddr_storage makeAddress(const char* text, uint16_t port) {
  sockaddr_storage address{};
  // Both views alias the same storage. Only the view whose parse succeeds gets its family and port
  // set.
  auto& in = reinterpret_cast<sockaddr_in&>(address);
  auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
  if (inet_pton(AF_INET, text, &in.sin_addr) == 1) {
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
  } else if (inet_pton(AF_INET6, text, &in6.sin6_addr) == 1) {
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
  }
  return address;
}

socklen_t addressLength(const sockaddr_storage& address) {
  // Any family other than AF_INET, AF_UNSPEC included, gets the IPv6 length.
  return address.ss_family == AF_INET ? sizeof(sockaddr_in)
                                      : sizeof(sockaddr_in6);
}

// A listener on an ephemeral port; invalid when the route's family or
// address is not available on this machine.
Fd listenOn(const Route& route, uint16_t* port) {
  Fd fd(::socket(route.ListenFamily, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int off = 0;
  // IPV6_V6ONLY is turned off so that a listener on "::" also accepts IPv4 clients, which it sees
  // as mapped addresses. A failure here is treated like a missing family.
  if (!fd || (route.ListenFamily == AF_INET6 &&
              ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off,
                           sizeof off) != 0)) {
    return Fd();
  }
  // Port 0 lets the kernel choose one, and getsockname writes the bound address back into the same
  // storage.
  sockaddr_storage address = makeAddress(route.ListenAddress, 0);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  socklen_t length = addressLength(address);
  if (::bind(fd.get(), raw, length) != 0 || ::listen(fd.get(), 8) != 0 ||
      ::getsockname(fd.get(), raw, &length) != 0) {
    return Fd();
  }
  *port = ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
  return fd;
}

Fd connectTo(const Route& route, uint16_t port) {
  Fd fd(::socket(route.ClientFamily, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_storage address = makeAddress(route.ClientAddress, port);
  if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address),
                       addressLength(address)) != 0) {
    return Fd();
  }
  return fd;
}

Fd acceptOn(const Fd& listener) {
  // The peer's address is not collected here; lookupPeer works from the descriptor alone.
  return Fd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

// A client in a child process running as `user`: it connects, reports
// whether that worked, and keeps its socket until this object is destroyed,
// which also reaps it.
class ClientAsUser {
 public:
  // Two pipes. The child writes one status byte on report, then blocks reading release until the
  // parent closes its end, so the child's socket stays open while the parent looks it up.
  ClientAsUser(const passwd& user, const Route& route, uint16_t port) {
    int report[2];
    int release[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      return;
    }
    if (::pipe2(release, O_CLOEXEC) != 0) {
      ::close(report[0]);
      ::close(report[1]);
      return;
    }
    // Built before fork so that the child does no address parsing.
    const sockaddr_storage address = makeAddress(route.ClientAddress, port);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here on.
      ::close(report[0]);
      ::close(release[1]);
      char status = 'f';
      // Groups are dropped and the group id is set before the user id, because after setuid the
      // child may no longer change them.
      if (::setgroups(0, nullptr) == 0 && ::setgid(user.pw_gid) == 0 &&
          ::setuid(user.pw_uid) == 0) {
        const int fd = ::socket(route.ClientFamily, SOCK_STREAM, 0);
        if (fd >= 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                      addressLength(address)) == 0) {
          status = 'c';
        }
      }
      // 'c' means connected. 'f' covers any failure in switching user, creating the socket or
      // connecting.
      [[maybe_unused]] ssize_t written = ::write(report[1], &status, 1);
      char byte;
      // This read returns at end of file once the parent closes release[1]. _exit then ends the
      // child without running the test process's exit handlers.
      [[maybe_unused]] ssize_t released = ::read(release[0], &byte, 1);
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    release_ = release[1];
    char status = 0;
    ssize_t n;
    // Retried on EINTR. If fork failed, the parent has already closed the only write end, so read
    // returns 0.
    do {
      n = ::read(report[0], &status, 1);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // n is 0 when the child exited without writing, so anything but exactly the byte 'c' counts as
    // not connected.
    connected_ = pid_ > 0 && n == 1 && status == 'c';
  }

  // Closing release_ is what lets the child's read return and exit. waitpid must come after it, or
  // the wait would never end.
  ~ClientAsUser() {
    if (release_ >= 0) {
      ::close(release_);
    }
    if (pid_ > 0) {
      int status;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  bool connected() const { return connected_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool connected_ = false;
};

// For a client in this same process, every route and source must report loopback and this
// process's effective uid.
TEST(PeerUserTest, OwnClientsAreOurUser) {
  for (const Route& route : kRoutes) {
    uint16_t port = 0;
    const Fd listener = listenOn(route, &port);
    if (!listener && route.ListenFamily == AF_INET6) {
      continue;  // no IPv6 on this machine
    }
    ASSERT_TRUE(listener) << route.Name;
    const Fd client = connectTo(route, port);
    ASSERT_TRUE(client) << route.Name;
    const Fd server = acceptOn(listener);
    ASSERT_TRUE(server) << route.Name;
    for (const UidSource source : kSources) {
      const PeerInfo peer = lookupPeer(server.get(), source);
      EXPECT_TRUE(peer.Loopback) << describe(route, source);
      EXPECT_EQ(peer.Uid, std::optional<uint32_t>(geteuid()))
          << describe(route, source);
    }
  }
}

// Switching the child to nobody needs root, so the test is skipped otherwise.
TEST(PeerUserTest, ClientsOfAnotherUserAreThatUser) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "switching users needs root";
  }
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    GTEST_SKIP() << "no user nobody";
  }
  for (const Route& route : kRoutes) {
    uint16_t port = 0;
    const Fd listener = listenOn(route, &port);
    if (!listener && route.ListenFamily == AF_INET6) {
      continue;
    }
    ASSERT_TRUE(listener) << route.Name;
    // The child keeps its socket until client is destroyed at the end of the iteration, after all
    // the lookups.
    const ClientAsUser client(*nobody, route, port);
    ASSERT_TRUE(client.connected()) << route.Name;
    const Fd server = acceptOn(listener);
    ASSERT_TRUE(server) << route.Name;
    for (const UidSource source : kSources) {
      const PeerInfo peer = lookupPeer(server.get(), source);
      EXPECT_TRUE(peer.Loopback) << describe(route, source);
      EXPECT_EQ(peer.Uid, std::optional<uint32_t>(nobody->pw_uid))
          << describe(route, source);
    }
  }
}

// Once closed, the client's socket is either orphaned or in TIME_WAIT, where
// the tables show uid 0: it must not pass for root's.
TEST(PeerUserTest, ClosedClientsHaveNoUser) {
  for (const Route& route : kRoutes) {
    uint16_t port = 0;
    const Fd listener = listenOn(route, &port);
    if (!listener && route.ListenFamily == AF_INET6) {
      continue;
    }
    ASSERT_TRUE(listener) << route.Name;
    // Declared outside the block so that the accepted side outlives the client, which is closed
    // when the block ends.
    Fd server;
    {
      const Fd client = connectTo(route, port);
      ASSERT_TRUE(client) << route.Name;
      server = acceptOn(listener);
      ASSERT_TRUE(server) << route.Name;
    }
    // Only the client's end is closed. The peer must still count as loopback but have no uid.
    for (const UidSource source : kSources) {
      const PeerInfo peer = lookupPeer(server.get(), source);
      EXPECT_TRUE(peer.Loopback) << describe(route, source);
      EXPECT_EQ(peer.Uid, std::nullopt) << describe(route, source);
    }
  }
}

// A Unix socket, an unconnected TCP socket and -1 must all give no loopback and no uid. lookupPeer
// is called here without a source argument.
TEST(PeerUserTest, DescriptorsWithoutAnInetPeerAreNotLoopback) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const Fd left(pair[0]);
  const Fd right(pair[1]);
  const Fd unconnected(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const struct {
    const char* Name;
    int Descriptor;
  } cases[] = {
      {"unix socket", left.get()},
      {"unconnected TCP socket", unconnected.get()},
      {"closed descriptor", -1},
  };
  for (const auto& c : cases) {
    const PeerInfo peer = lookupPeer(c.Descriptor);
    EXPECT_FALSE(peer.Loopback) << c.Name;
    EXPECT_EQ(peer.Uid, std::nullopt) << c.Name;
  }
}

TEST(PeerUserTest, LoopbackAddresses) {
  const struct {
    const char* Address;
    bool Loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.3.9", true},  // all of 127.0.0.0/8
      {"126.255.255.255", false},
      {"128.0.0.0", false},
      {"1.0.0.127", false},  // 127 in the wrong byte
      {"0.0.0.0", false},
      {"::1", true},
      {"::", false},
      {"::2", false},
      {"1::1", false},
      {"::ffff:127.3.2.1", true},
      {"::ffff:10.0.0.1", false},
      {"::ffff:1.0.0.127", false},
      {"::127.0.0.1", false},  // IPv4-compatible, not mapped
      {"::fffe:127.0.0.1", false},
  };
  for (const auto& c : cases) {
    const sockaddr_storage address = makeAddress(c.Address, 80);
    // Guards against a case string that fails to parse, which would otherwise test an AF_UNSPEC
    // address.
    ASSERT_NE(address.ss_family, AF_UNSPEC) << c.Address;
    EXPECT_EQ(isLoopbackAddress(address), c.Loopback) << c.Address;
  }
}

}  // namespace
}  // namespace skill
