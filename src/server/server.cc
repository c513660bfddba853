// The web service: start-up lines, the checks every request passes, and the
// route table from paths to the endpoint and static-file handlers.
#include "server/server.h"

#include <cstdio>

#include <unistd.h>

#include "core/json.h"
#include "http/http_server.h"
#include "http/url_path.h"
#include "server/api_reply.h"
#include "server/api_routes.h"
#include "server/request_guard.h"
#include "server/static_files.h"
#include "server/web_root.h"

namespace skill {
namespace {

// Flushing after each line lets a program reading standard output through a pipe see the start-up
// lines while the server is still running.
void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

// The host check comes first, so a request with a foreign Host gets nothing else, not even a
// redirect. Body limits are answered before the origin and user checks. Only a request that passes
// every check reaches an API endpoint or the static files.
HttpReply routeRequest(const HttpRequest& req, const ServiceContext& service) {
  if (std::optional<HttpReply> refused = checkHost(req, service.ListenHost)) {
    return *refused;
  }
  // Non-canonical paths are redirected before any handler sees them.
  if (std::optional<std::string> target =
          canonicalRedirect(req.RawPath, req.RawQuery)) {
    HttpReply reply;
    reply.Status = 301;
    reply.setHeader("Location", *target);
    return reply;
  }
  if (req.BodyTooLarge) {
    HttpReply reply;
    handleCORS(reply);
    writeJsonError(reply, 413, "request body too large");
    return reply;
  }
  if (req.BodyRefused) {
    return busyReply();
  }
  if (std::optional<HttpReply> refused = checkOrigin(req)) {
    return *refused;
  }
  if (std::optional<HttpReply> refused = checkPeerUser(req, service.OwnerUid)) {
    return *refused;
  }
  // API paths are tried before the static files; a path under "/api/" that names no endpoint falls
  // through to staticHandler, which answers 404.
  if (const ApiRoute* route = findApiRoute(req.Path)) {
    return route->Handle(req, service);
  }
  return staticHandler(req, service.WebRoot);
}

ServeOutcome runServer(const std::string& host, int64_t port,
                       const std::string& skillRoot) {
  const std::string addr = host + ":" + std::to_string(port);
  ServiceContext service;
  service.ListenHost = host;
  service.SkillRoot = skillRoot;
  service.WebRoot = findWebRoot();
  // The effective user id, which checkPeerUser compares with the owner of a loopback peer's
  // socket.
  service.OwnerUid = static_cast<uint32_t>(::geteuid());
  service.Budget = ByteBudget::create(kServiceMemoryBudget, kServiceBudgetWait);
  HttpServerOptions options;
  options.Host = host;
  options.Port = port;
  options.BodyBudget = service.Budget;
  // Only the callback serveHttp runs once it listens sets this, so a failed listen can be told
  // from a listener that stopped later.
  bool listening = false;
  const Status served = serveHttp(
      options,
      [&service](const HttpRequest& req) { return routeRequest(req, service); },
      [&](int) {
        listening = true;
        printLine("Tamrok converter server running on http://" + addr + "\n");
        printLine("Open http://" + addr + " in browser\n");
        if (!isLoopbackHost(host)) {
          std::fputs(("warning: listening on " + addr +
                      " serves the API (reading and writing files on this "
                      "machine) to the network\n")
                         .c_str(),
                     stderr);
        }
      });
  // served is true on success; otherwise its error's message becomes the reason.
  printLine("server exit: " +
            (served ? std::string("stopped") : served.error().Message) + "\n");
  return listening ? ServeOutcome::Stopped : ServeOutcome::ListenFailed;
}

}  // namespace skill
