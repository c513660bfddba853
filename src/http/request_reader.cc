// The read side of a connection: feeds the request parser from the socket
// until the head is complete, decides what to do with the body, then reads
// it.
#include "http/request_reader.h"

#include <optional>

#include "http/request_parser.h"
#include "http/request_target.h"

namespace skill {
namespace {

enum class Progress { Reached, Closed };

// Feeds buffered and arriving bytes to `parser` until it leaves `from`.
Progress parseUntilNot(ParseState from, RequestParser& parser, Connection& conn,
                       SteadyClock::time_point deadline) {
  std::string& buf = conn.buffer();
  while (true) {
    if (!buf.empty()) {
      buf.erase(0, parser.feed(buf));
    }
    if (parser.state() != from) {
      return Progress::Reached;
    }
    if (conn.readMore(deadline) != ReadResult::Data) {
      return Progress::Closed;
    }
  }
}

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

RequestRead refuse(int status) {
  RequestRead out;
  out.Outcome = ReadOutcome::Refused;
  switch (status) {
    case 431:
      out.Refusal = plainTextError(431, "431 Request Header Fields Too Large");
      break;
    case 501:
      out.Refusal = plainTextError(501, "501 Not Implemented");
      break;
    default:
      out.Refusal = plainTextError(400, "400 Bad Request");
      break;
  }
  return out;
}

}  // namespace

RequestRead readRequest(Connection& conn, const HttpServerOptions& options,
                        const PeerInfo& peer) {
  const SteadyClock::time_point deadline =
      SteadyClock::now() + options.ReadTimeout;
  RequestParser parser({options.MaxHeaderBytes, options.MaxBodyBytes});
  if (parseUntilNot(ParseState::Head, parser, conn, deadline) ==
      Progress::Closed) {
    return {};
  }
  if (parser.state() == ParseState::HeadFailed) {
    return refuse(parser.refusalStatus());
  }
  RequestRead out;
  HttpRequest& req = parser.request();
  if (!parseTarget(parser.target(), req)) {
    return refuse(400);
  }
  req.PeerLoopback = peer.Loopback;
  req.PeerUid = peer.Uid;
  out.KeepAlive = parser.versionMinor() == 1
                      ? !req.headerHasToken("connection", "close")
                      : req.headerHasToken("connection", "keep-alive");

  // A body announced beyond the limit, or one the budget cannot hold, is
  // never read.
  const uint64_t length = parser.contentLength();
  if (length > options.MaxBodyBytes) {
    req.BodyTooLarge = true;
  } else if (!admitBody(options, static_cast<size_t>(length), out.Held)) {
    req.BodyRefused = true;
  } else {
    if (parser.expectsBody() && req.headerHasToken("expect", "100-continue")) {
      conn.writeAll("HTTP/1.1 100 Continue\r\n\r\n",
                    SteadyClock::now() + options.WriteTimeout);
    }
    parser.beginBody([&options, &out](size_t bytes) {
      return admitBody(options, bytes, out.Held);
    });
    if (parseUntilNot(ParseState::Body, parser, conn, deadline) ==
        Progress::Closed) {
      req.BodyReadFailed = true;
    }
    switch (parser.state()) {
      case ParseState::BodyTooLarge:
        req.BodyTooLarge = true;
        break;
      case ParseState::BodyRefused:
        req.BodyRefused = true;
        break;
      case ParseState::BodyMalformed:
        req.BodyReadFailed = true;
        break;
      default:
        break;
    }
  }
  if (req.BodyTooLarge || req.BodyRefused || req.BodyReadFailed) {
    // The rest of the body is unread: the connection cannot be reused.
    out.KeepAlive = false;
    req.Body.clear();
  }
  out.Request = std::move(req);
  out.Outcome = ReadOutcome::Request;
  return out;
}

}  // namespace skill
