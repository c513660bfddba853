// Finds the owner of the client's socket behind a loopback connection in the
// kernel's TCP socket tables: by an exact NETLINK_SOCK_DIAG query, or by
// scanning /proc/net/tcp and /proc/net/tcp6 when that query is unavailable.
#include "http/peer_user.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/text.h"

namespace skill {
namespace {

// One end of a TCP connection, kept as sockaddr keeps it.
struct Endpoint {
  int Family = AF_UNSPEC;             // AF_INET or AF_INET6
  std::array<uint8_t, 16> Address{};  // network order; 4 bytes used for AF_INET
  uint16_t Port = 0;                  // network order
};

// The client's socket seen from its own side: its local end is our peer and
// its remote end is our own socket.
struct ClientSocket {
  Endpoint Local;
  Endpoint Remote;
};

// What a socket table says about the one socket that matched.
struct SocketFacts {
  uint32_t Uid = 0;
  uint64_t Inode = 0;  // 0 when no open file holds the socket
};

// The first 12 bytes of ::ffff:a.b.c.d.
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0,    0,
                                       0, 0, 0, 0, 0xff, 0xff};

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<Endpoint> toEndpoint(const sockaddr_storage& address) {
  Endpoint e;
  e.Family = address.ss_family;
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    std::memcpy(e.Address.data(), &in.sin_addr, sizeof in.sin_addr);
    e.Port = in.sin_port;
    return e;
  }
  if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(e.Address.data(), &in6.sin6_addr, sizeof in6.sin6_addr);
    e.Port = in6.sin6_port;
    return e;
  }
  return std::nullopt;
}

bool isMapped(const Endpoint& e) {
  return e.Family == AF_INET6 && std::memcmp(e.Address.data(), kMappedPrefix,
                                             sizeof kMappedPrefix) == 0;
}

// A dual-stack listener sees an IPv4 client as ::ffff:a.b.c.d, while the
// kernel files that connection under its plain IPv4 addresses.
Endpoint unmapped(const Endpoint& e) {
  if (!isMapped(e)) {
    return e;
  }
  Endpoint v4;
  v4.Family = AF_INET;
  std::memcpy(v4.Address.data(), e.Address.data() + 12, 4);
  v4.Port = e.Port;
  return v4;
}

// An IPv6 socket connected to an IPv4 address is listed with its addresses
// in this form.
Endpoint mapped(const Endpoint& e) {
  Endpoint v6;
  v6.Family = AF_INET6;
  std::memcpy(v6.Address.data(), kMappedPrefix, sizeof kMappedPrefix);
  std::memcpy(v6.Address.data() + 12, e.Address.data(), 4);
  v6.Port = e.Port;
  return v6;
}

size_t addressSize(int family) { return family == AF_INET ? 4 : 16; }

// --- NETLINK_SOCK_DIAG ---------------------------------------------------

// The kernel answers within the send call; the time-out only guards against
// a reply that never comes.
constexpr auto kDiagTimeout = std::chrono::seconds(1);
constexpr uint32_t kDiagSequence = 1;

// The reply to an exact lookup, or nullopt when the kernel reported an error
// (no such socket, or no diagnostics for TCP) or could not be asked.
std::optional<SocketFacts> askSockDiag(const ClientSocket& client) {
  ScopedFd nl(
      ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (nl.get() < 0) {
    return std::nullopt;
  }
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(kDiagTimeout.count());
  if (::setsockopt(nl.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
    return std::nullopt;
  }

  struct {
    nlmsghdr Header;
    inet_diag_req_v2 Body;
  } request{};
  request.Header.nlmsg_len = sizeof request;
  request.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.Header.nlmsg_flags = NLM_F_REQUEST;
  request.Header.nlmsg_seq = kDiagSequence;
  request.Body.sdiag_family = static_cast<uint8_t>(client.Local.Family);
  request.Body.sdiag_protocol = IPPROTO_TCP;
  request.Body.idiag_states = ~0u;
  request.Body.id.idiag_sport = client.Local.Port;
  request.Body.id.idiag_dport = client.Remote.Port;
  const size_t size = addressSize(client.Local.Family);
  std::memcpy(request.Body.id.idiag_src, client.Local.Address.data(), size);
  std::memcpy(request.Body.id.idiag_dst, client.Remote.Address.data(), size);
  request.Body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.Body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = ::sendto(nl.get(), &request, sizeof request, 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) {
    return std::nullopt;
  }

  const auto deadline = std::chrono::steady_clock::now() + kDiagTimeout;
  alignas(nlmsghdr) char buffer[16 * 1024];
  while (std::chrono::steady_clock::now() < deadline) {
    sockaddr_nl from{};
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(nl.get(), &msg, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 || (msg.msg_flags & MSG_TRUNC) != 0) {
      return std::nullopt;
    }
    // Any local process may send to our netlink port; only the kernel's
    // word counts.
    if (from.nl_pid != 0) {
      continue;
    }
    const auto length = static_cast<size_t>(n);
    size_t offset = 0;
    while (length - offset >= sizeof(nlmsghdr)) {
      nlmsghdr header;
      std::memcpy(&header, buffer + offset, sizeof header);
      if (header.nlmsg_len < sizeof header ||
          header.nlmsg_len > length - offset) {
        return std::nullopt;
      }
      if (header.nlmsg_seq == kDiagSequence) {
        if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
          return std::nullopt;  // NLMSG_ERROR, NLMSG_DONE or a cut reply
        }
        inet_diag_msg reply;
        std::memcpy(&reply, buffer + offset + NLMSG_HDRLEN, sizeof reply);
        // When no connection matches, the kernel may fall back to a
        // listener on the client's port; its remote port is 0.
        if (reply.id.idiag_sport != client.Local.Port ||
            reply.id.idiag_dport != client.Remote.Port) {
          return std::nullopt;
        }
        return SocketFacts{reply.idiag_uid, reply.idiag_inode};
      }
      offset += NLMSG_ALIGN(header.nlmsg_len);
    }
  }
  return std::nullopt;
}

// --- /proc/net/tcp and /proc/net/tcp6 -------------------------------------

// The endpoint as the tables print it: each 32-bit word of the address as
// the machine reads it, then the port as a number.
std::string procHex(const Endpoint& e) {
  std::string out;
  char word[9];
  for (size_t i = 0; i < addressSize(e.Family); i += 4) {
    uint32_t w;
    std::memcpy(&w, e.Address.data() + i, sizeof w);
    std::snprintf(word, sizeof word, "%08X", w);
    out += word;
  }
  char port[6];
  std::snprintf(port, sizeof port, "%04X", ntohs(e.Port));
  return out + ":" + port;
}

// The whitespace-separated column `index` of `line`; empty past the end.
std::string_view column(std::string_view line, size_t index) {
  size_t pos = 0;
  for (size_t i = 0;; ++i) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) {
      return {};
    }
    const size_t end = std::min(line.find_first_of(" \t", pos), line.size());
    if (i == index) {
      return line.substr(pos, end - pos);
    }
    pos = end;
  }
}

// Columns: sl local_address rem_address st tx:rx tr:when retrnsmt uid
// timeout inode ...
std::optional<SocketFacts> scanProcTable(const char* path,
                                         const ClientSocket& client) {
  std::ifstream table(path);
  if (!table) {
    return std::nullopt;
  }
  const std::string local = procHex(client.Local);
  const std::string remote = procHex(client.Remote);
  std::string line;
  while (std::getline(table, line)) {
    if (column(line, 1) != local || column(line, 2) != remote) {
      continue;
    }
    const std::optional<uint64_t> uid = parseDecimal(column(line, 7));
    const std::optional<uint64_t> inode = parseDecimal(column(line, 9));
    if (!uid || *uid > UINT32_MAX || !inode) {
      return std::nullopt;
    }
    return SocketFacts{static_cast<uint32_t>(*uid), *inode};
  }
  return std::nullopt;
}

std::optional<SocketFacts> scanProcTables(const ClientSocket& client) {
  if (client.Local.Family == AF_INET6) {
    return scanProcTable("/proc/net/tcp6", client);
  }
  // /proc/net/tcp lists IPv4 sockets only; an IPv6 socket that connected
  // to ::ffff:127.x.y.z is in tcp6.
  if (auto facts = scanProcTable("/proc/net/tcp", client)) {
    return facts;
  }
  return scanProcTable("/proc/net/tcp6", ClientSocket{mapped(client.Local),
                                                      mapped(client.Remote)});
}

std::optional<uint32_t> findOwner(const ClientSocket& client,
                                  UidSource source) {
  std::optional<SocketFacts> facts;
  if (source != UidSource::ProcNetTcp) {
    facts = askSockDiag(client);
  }
  if (!facts && source != UidSource::SockDiag) {
    facts = scanProcTables(client);
  }
  // A socket without an open file was closed by its process: once in
  // TIME_WAIT both tables list it as owned by uid 0, which would pass for
  // root. Nobody waits for an answer on it anyway.
  if (!facts || facts->Inode == 0) {
    return std::nullopt;
  }
  return facts->Uid;
}

}  // namespace

bool isLoopbackAddress(const sockaddr_storage& address) {
  const std::optional<Endpoint> e = toEndpoint(address);
  if (!e) {
    return false;
  }
  const Endpoint v = unmapped(*e);
  if (v.Family == AF_INET) {
    return v.Address[0] == 127;
  }
  static constexpr std::array<uint8_t, 16> kIpv6Loopback = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return v.Address == kIpv6Loopback;
}

PeerInfo lookupPeer(int fd, UidSource source) {
  PeerInfo info;
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
    return info;
  }
  info.Loopback = isLoopbackAddress(peer);
  if (!info.Loopback) {
    return info;
  }
  int protocol = 0;
  socklen_t protocolLength = sizeof protocol;
  if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &protocolLength) ||
      protocol != IPPROTO_TCP) {
    return info;
  }
  sockaddr_storage self{};
  socklen_t selfLength = sizeof self;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0) {
    return info;
  }
  const std::optional<Endpoint> peerEnd = toEndpoint(peer);
  const std::optional<Endpoint> selfEnd = toEndpoint(self);
  if (!peerEnd || !selfEnd) {
    return info;
  }
  const ClientSocket client{unmapped(*peerEnd), unmapped(*selfEnd)};
  if (client.Local.Family != client.Remote.Family) {
    return info;
  }
  info.Uid = findOwner(client, source);
  return info;
}

}  // namespace skill
