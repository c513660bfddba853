// The API endpoints of the service: one table from path to handler, used by
// the router and by the guards that treat API paths more strictly than the
// page's files.
#pragma once

#include <string_view>

#include "http/http_message.h"

namespace skill {

struct ServiceContext;

struct ApiRoute {
  std::string_view Path;  // exact decoded path, e.g. "/api/convert"
  HttpReply (*Handle)(const HttpRequest& req, const ServiceContext& service);
};

// The endpoint served at `path`, or nullptr for every other path.
const ApiRoute* findApiRoute(std::string_view path);

}  // namespace skill
