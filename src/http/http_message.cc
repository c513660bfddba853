// Header access on the plain reply record that the handlers fill in.
#include "server/http_message.h"

#include <algorithm>
#include <string_view>

namespace skill {
namespace {

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Header names are case-insensitive in HTTP; only ASCII letters fold.
bool sameHeaderName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}

}  // namespace

void HttpReply::setHeader(const std::string& name, const std::string& value) {
  std::erase_if(Headers, [&name](const auto& h) {
    return sameHeaderName(h.first, name);
  });
  Headers.emplace_back(name, value);
}

const std::string* HttpReply::header(const std::string& name) const {
  for (const auto& [key, value] : Headers) {
    if (sameHeaderName(key, name)) {
      return &value;
    }
  }
  return nullptr;
}

HttpReply plainTextError(int status, std::string_view message,
                         HttpReply reply) {
  reply.Status = status;
  reply.setHeader("Content-Type", "text/plain; charset=utf-8");
  reply.setHeader("X-Content-Type-Options", "nosniff");
  reply.Body = std::string(message) + "\n";
  return reply;
}

}  // namespace skill
