// The local web service: static user-interface files and the JSON API.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/byte_budget.h"
#include "core/error.h"
#include "http/http_message.h"

namespace skill {

// Bytes of request bodies and conversion working memory the service lets
// be in flight at once; past it requests wait, then get 503.
inline constexpr size_t kServiceMemoryBudget = size_t{1} << 30;
inline constexpr std::chrono::milliseconds kServiceBudgetWait{10'000};

// What every request of one running service shares, fixed at start.
struct ServiceContext {
  std::string ListenHost;
  std::string SkillRoot;  // default package root of conversions
  uint32_t OwnerUid = 0;  // the user the service runs as
  // Bodies and conversions in flight; none means no limit.
  std::shared_ptr<ByteBudget> Budget;
  // The folder the page's files are served from (see findWebRoot).
  std::string WebRoot = "web";
};

enum class ServeOutcome {
  Stopped,       // served, until the listener failed
  ListenFailed,  // never listened: the address is taken or not valid
};

// Listens on host:port and serves the page from findWebRoot(); once
// listening prints the two start-up lines (and,
// for an address other machines can reach, a warning on standard error),
// serves until the listener fails, then prints "server exit: <reason>".
// A service that could not listen prints only the exit line.
ServeOutcome runServer(const std::string& host, int64_t port,
                       const std::string& skillRoot);

// The reply to one request: host check, canonical-path redirect, body
// limit and budget, origin and user checks on the API, then the API
// endpoints or the static files.
HttpReply routeRequest(const HttpRequest& req, const ServiceContext& service);

}  // namespace skill
