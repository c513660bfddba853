// Header access on the plain reply record that the handlers fill in.
#include "http/http_message.h"

#include <algorithm>
#include <string_view>

#include "core/text.h"

namespace skill {
// Looks the name up in the map with a string_view and no copy. The match is exact, so `name` must
// already be lower case as the keys are: "Host" finds nothing where "host" finds the value.
const std::string* HttpRequest::header(std::string_view name) const {
  const auto it = Headers.find(name);
  return it == Headers.end() ? nullptr : &it->second;
}

bool HttpRequest::headerHasToken(std::string_view name,
                                 std::string_view token) const {
  const std::string* value = header(name);
  return value != nullptr && hasListToken(*value, token);
}

// Every earlier entry for the name, in any case, is erased before one is appended. The name then
// appears once, at the end, and the other headers keep their order.
void HttpReply::setHeader(const std::string& name, const std::string& value) {
  std::erase_if(Headers, [&name](const auto& h) {
    return equalsIgnoringAsciiCase(h.first, name);
  });
  Headers.emplace_back(name, value);
}

// Returns the first entry in list order whose name matches. Entries pushed onto Headers directly
// may repeat a name.
const std::string* HttpReply::header(const std::string& name) const {
  for (const auto& [key, value] : Headers) {
    if (equalsIgnoringAsciiCase(key, name)) {
      return &value;
    }
  }
  return nullptr;
}

// setHeader replaces any Content-Type or X-Content-Type-Options the passed reply already had,
// instead of adding a second one.
HttpReply plainTextError(int status, std::string_view message,
                         HttpReply reply) {
  reply.Status = status;
  reply.setHeader("Content-Type", "text/plain; charset=utf-8");
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.Body = std::string(message) + "\n";
  return reply;
}

}  // namespace skill
