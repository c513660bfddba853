// The web service: start-up lines, the checks every request passes, and the
// route table from paths to the endpoint and static-file handlers.
#include "server/server.h"

#include <cstdio>

#include "core/json.h"
#include "server/api_reply.h"
#include "server/config_handler.h"
#include "server/convert_handler.h"
#include "server/http_server.h"
#include "server/open_dir_handler.h"
#include "server/request_guard.h"
#include "server/static_files.h"
#include "server/url_path.h"

namespace skill {
namespace {

constexpr const char* kWebDir = "web";

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

HttpReply routeRequest(const HttpRequest& req, const std::string& listenHost,
                       const std::string& skillRoot) {
  if (std::optional<HttpReply> refused = checkHost(req, listenHost)) {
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
    writeJSONError(reply, 413, "request body too large");
    return reply;
  }
  if (std::optional<HttpReply> refused = checkOrigin(req)) {
    return *refused;
  }
  if (req.Path == "/api/config") {
    return configHandler(req, skillRoot);
  }
  if (req.Path == "/api/convert") {
    return convertHandler(req, skillRoot);
  }
  if (req.Path == "/api/open-dir") {
    return openDirHandler(req);
  }
  return staticHandler(req, kWebDir);
}

Status runServer(const std::string& host, int64_t port,
                 const std::string& skillRoot) {
  const std::string addr = host + ":" + std::to_string(port);
  printLine("Tamrok converter server running on http://" + addr + "\n");
  printLine("Open http://" + addr + " in browser\n");
  HttpServerOptions options;
  options.Host = host;
  options.Port = port;
  const Status served = serveHttp(options, [&](const HttpRequest& req) {
    return routeRequest(req, host, skillRoot);
  });
  printLine("server exit: " + (served ? std::string("stopped") : served.error().Message) + "\n");
  return okStatus();
}

}  // namespace skill
