// Plain request and reply records that the endpoint handlers take and
// return, so they are tested without sockets; only the server file turns
// them into HTTP.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skill {

// Request headers by name in lower case.
using HttpHeaderMap = std::map<std::string, std::string, std::less<>>;

struct HttpRequest {
  std::string Method;    // exactly as sent, e.g. "GET"
  std::string Path;      // decoded path, e.g. "/api/convert"
  std::string RawPath;   // the path as sent, still percent-encoded
  std::string RawQuery;  // the text after "?", as sent; "" when none
  // Query parameters, decoded ("+" read as a space); every value in order.
  std::multimap<std::string, std::string> Query;
  // Header names in lower case; a repeated header keeps its first value.
  HttpHeaderMap Headers;
  std::string Body;
  bool BodyReadFailed = false;  // the client broke off or timed out
  bool BodyTooLarge = false;    // over the limit; the body was not read
  bool BodyRefused = false;     // the memory budget was spent; not read
  // The far end of the connection: on this machine's loopback, and the
  // local user that owns its socket when that could be found.
  bool PeerLoopback = false;
  std::optional<uint32_t> PeerUid;
  // Set while the handler runs: true once the client has closed or reset
  // its connection, so that long work for nobody can stop early. A next
  // request already sent on the connection does not count. Cheap, never
  // reads the connection's bytes; empty outside a served connection.
  std::function<bool()> ClientGone;

  // The value of header `name` (in lower case), or nullptr.
  const std::string* header(std::string_view name) const;
  // True when header `name` lists `token` among its comma-separated
  // elements, ASCII case ignored ("Connection: Keep-Alive, Upgrade").
  bool headerHasToken(std::string_view name, std::string_view token) const;
};

struct HttpReply {
  int Status = 200;
  // In order; a name set twice keeps both unless set through setHeader.
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;

  // Sets `name` to `value`, replacing every earlier value (names compare
  // without regard to ASCII case).
  void setHeader(const std::string& name, const std::string& value);
  // The value of `name`, or nullptr.
  const std::string* header(const std::string& name) const;
};

// A plain-text error reply: `status`, "Content-Type: text/plain;
// charset=utf-8", "X-Content-Type-Options: nosniff" and the body `message`
// followed by one line feed. Headers already on `reply` are kept.
HttpReply plainTextError(int status, std::string_view message,
                         HttpReply reply = {});

}  // namespace skill
