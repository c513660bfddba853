// Tells which local user owns the far end of a loopback TCP connection, so
// that the service can answer only its own user on a shared machine.
#pragma once

#include <cstdint>
#include <optional>

#include <sys/socket.h>

namespace skill {

// Facts about the far end of an accepted TCP connection.
struct PeerInfo {
  // The peer address is in 127.0.0.0/8, ::1 or ::ffff:127.x.y.z.
  bool Loopback = false;
  // The uid owning the peer's socket, as this process's user namespace
  // sees it; nullopt when the peer is not on loopback or its socket could
  // not be found, or is no longer held open by any process.
  std::optional<uint32_t> Uid;
};

// Where the owner of the peer's socket is read from.
enum class UidSource {
  Any,         // socket diagnostics, then the /proc tables if those fail
  SockDiag,    // only an exact NETLINK_SOCK_DIAG lookup
  ProcNetTcp,  // only a scan of /proc/net/tcp and /proc/net/tcp6
};

// Looks up the peer of the connected socket `fd` (IPv4, IPv6 or IPv4-mapped
// IPv6). The owner is only looked for when the peer is on loopback. Never
// fails: anything that cannot be established leaves Uid empty, and an `fd`
// that is not a connected inet socket gives Loopback false.
PeerInfo lookupPeer(int fd, UidSource source = UidSource::Any);

// True for an AF_INET address in 127.0.0.0/8, and for an AF_INET6 address
// that is ::1 or maps one of those IPv4 addresses; false for anything else.
bool isLoopbackAddress(const sockaddr_storage& address);

}  // namespace skill
