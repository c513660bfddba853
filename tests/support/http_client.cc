// Raw-socket HTTP client for the service tests.
#include "support/http_client.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace skill::testing {

// Nothing is parsed unless a blank line exists and Raw starts with "HTTP/1.1 ", so Status stays 0.
// atoi reads the code after that nine-character prefix. For repeated header names, emplace keeps
// the first value. Body is everything after the head, not cut to Content-Length.
void parseHttpResponse(HttpResponse& r) {
  const size_t headEnd = r.Raw.find("\r\n\r\n");
  if (headEnd == std::string::npos || r.Raw.compare(0, 9, "HTTP/1.1 ") != 0) {
    return;
  }
  r.Status = std::atoi(r.Raw.c_str() + 9);
  size_t pos = r.Raw.find("\r\n") + 2;
  while (pos < headEnd) {
    const size_t end = r.Raw.find("\r\n", pos);
    const std::string line = r.Raw.substr(pos, end - pos);
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    r.Headers.emplace(name, value);
    pos = end + 2;
  }
  r.Body = r.Raw.substr(headEnd + 4);
}

// If connect fails, an empty response with Status 0 is returned. Reading stops when the server
// closes, on error, or when limit runs out. Each poll waits only for the time left.
HttpResponse sendRaw(int port, const std::string& raw,
                     std::chrono::milliseconds limit) {
  HttpResponse r;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return r;
  }
  size_t sent = 0;
  while (sent < raw.size()) {
    const ssize_t n =
        send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    r.Raw.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  parseHttpResponse(r);
  return r;
}

// A Content-Length is added for any non-empty body and always for POST, so an empty POST sends
// "Content-Length: 0".
HttpResponse request(int port, const std::string& method,
                     const std::string& target, const std::string& body,
                     const std::string& extraHeaders) {
  std::string raw = method + " " + target +
                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\n" + extraHeaders;
  if (!body.empty() || method == "POST") {
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  raw += "\r\n" + body;
  return sendRaw(port, raw);
}

}  // namespace skill::testing
