// The route table of the API.
#include "server/api_routes.h"

#include <array>

#include "server/check_handler.h"
#include "server/config_handler.h"
#include "server/convert_handler.h"
#include "server/open_dir_handler.h"
#include "server/package_handler.h"
#include "server/server.h"

namespace skill {
namespace {

// Each lambda captures nothing, so it converts to the plain function pointer Handle, and it turns
// the common (request, ServiceContext) call into the parameters its own handler takes;
// Budget.get() passes a raw pointer while the context keeps ownership.
constexpr std::array kApiRoutes = {
    ApiRoute{"/api/check",
             [](const HttpRequest& req, const ServiceContext& service) {
               return checkHandler(req, service.Budget.get());
             }},
    ApiRoute{"/api/config",
             [](const HttpRequest& req, const ServiceContext& service) {
               return configHandler(req, service.SkillRoot);
             }},
    ApiRoute{"/api/convert",
             [](const HttpRequest& req, const ServiceContext& service) {
               return convertHandler(req, service.SkillRoot,
                                     service.Budget.get());
             }},
    ApiRoute{"/api/open-dir",
             [](const HttpRequest& req, const ServiceContext&) {
               return openDirHandler(req);
             }},
    ApiRoute{"/api/package",
             [](const HttpRequest& req, const ServiceContext& service) {
               return packageHandler(req, service.Budget.get());
             }},
};

}  // namespace

// A linear scan of the five entries with exact, case-sensitive comparison: "/api/check/" or
// "/API/check" gives nullptr.
const ApiRoute* findApiRoute(std::string_view path) {
  for (const ApiRoute& route : kApiRoutes) {
    if (route.Path == path) {
      return &route;
    }
  }
  return nullptr;
}

}  // namespace skill
