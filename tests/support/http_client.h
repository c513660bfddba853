// A minimal HTTP/1.1 client for tests: sends raw request text to a loopback
// port and reads the reply until the server closes the connection.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace skill::testing {

struct HttpResponse {
  int Status = 0;                              // 0 when no status line arrived
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
  std::string Raw;  // everything received
};

// Fills Status, Headers and Body from `r.Raw` (a status line, headers and
// whatever followed them); leaves them empty when no head arrived.
void parseHttpResponse(HttpResponse& r);

// Sends `raw` as is and reads until the connection closes or `limit` passes.
HttpResponse sendRaw(
    int port, const std::string& raw,
    std::chrono::milliseconds limit = std::chrono::seconds(10));

// A request with "Host: 127.0.0.1:<port>" and "Connection: close" added,
// plus `extraHeaders` (each "Name: value\r\n") and a body when not empty.
HttpResponse request(int port, const std::string& method,
                     const std::string& target, const std::string& body = "",
                     const std::string& extraHeaders = "");

}  // namespace skill::testing
