// One client connection: buffered reads against a deadline, and writes that
// must finish by a deadline however slowly the client takes them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace skill {

using SteadyClock = std::chrono::steady_clock;

enum class ReadResult { Data, Closed, TimedOut, Failed };

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}

  // Appends what arrives before `deadline` to the buffer.
  ReadResult readMore(SteadyClock::time_point deadline);

  // Writes all of `data` before `deadline`; a reader that takes its reply
  // a trickle at a time is cut off there like one that takes nothing.
  bool writeAll(std::string_view data, SteadyClock::time_point deadline);

  // True when the client has closed or reset the connection (a half-close
  // counts too). Looks at the socket without waiting and without taking
  // any of its bytes, so unread data of a next request stays where it is.
  bool clientGone() const;

  // Bytes read but not consumed yet.
  std::string& buffer() { return buffer_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string buffer_;
};

}  // namespace skill
