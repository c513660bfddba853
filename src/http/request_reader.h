// Reading one request from a connection: head and body under the
// whole-request deadline, the body admitted against the memory budget.
#pragma once

#include <vector>

#include "core/byte_budget.h"
#include "http/connection.h"
#include "http/http_message.h"
#include "http/http_server.h"
#include "http/peer_user.h"

namespace skill {

enum class ReadOutcome {
  Request,  // a request for the handler (its body may have failed)
  Refused,  // a head that cannot be served: write Refusal, then close
  Closed,   // nothing more to serve: the client left or the deadline passed
};

struct RequestRead {
  ReadOutcome Outcome = ReadOutcome::Closed;
  HttpRequest Request;
  // The connection may serve another request after this one's reply.
  bool KeepAlive = false;
  HttpReply Refusal;
  // Bytes of the body taken from the budget; given back once the reply is
  // written and the body freed.
  std::vector<ByteReservation> Held;
};

// Reads the next request from `conn`. A body that cannot be read (too
// large, refused by the budget, cut short, broken chunk framing) still
// gives a Request, with the matching Body* flag set and KeepAlive false.
RequestRead readRequest(Connection& conn, const HttpServerOptions& options,
                        const PeerInfo& peer);

}  // namespace skill
