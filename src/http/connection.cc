// Socket reads and writes for one connection, each bounded by a deadline.
#include "http/connection.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

namespace skill {
namespace {

// Milliseconds left before `deadline`, rounded up so that it never passes
// early; 0 or less once it has passed.
int64_t millisLeft(SteadyClock::time_point deadline) {
  return std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                      SteadyClock::now())
      .count();
}

}  // namespace

ReadResult Connection::readMore(SteadyClock::time_point deadline) {
  while (true) {
    // The clock is asked again after an empty poll.
    const int64_t left = millisLeft(deadline);
    if (left <= 0) {
      return ReadResult::TimedOut;
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
      continue;
    }
    if (ready < 0) {
      return ReadResult::Failed;
    }
    char chunk[64 * 1024];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return ReadResult::Failed;
    }
    if (n == 0) {
      return ReadResult::Closed;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return ReadResult::Data;
  }
}

bool Connection::clientGone() const {
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  int ready = 0;
  do {
    ready = ::poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    return false;
  }
  if ((p.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0) {
    return true;
  }
  if ((p.revents & POLLIN) == 0) {
    return false;
  }
  // Readable without a hang-up flag: either bytes of a next request or an
  // end of stream that the flags missed; a peek tells them apart.
  char probe;
  ssize_t n = 0;
  do {
    n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n == 0) {
    return true;
  }
  return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
}

bool Connection::writeAll(std::string_view data,
                          SteadyClock::time_point deadline) {
  while (!data.empty()) {
    const int64_t left = millisLeft(deadline);
    if (left <= 0) {
      return false;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready == 0 || (ready < 0 && errno == EINTR)) {
      continue;
    }
    if (ready < 0) {
      return false;
    }
    // Without MSG_DONTWAIT a blocking socket's send waits until all of
    // `data` is taken, however slowly, and the deadline is never seen.
    const ssize_t n =
        ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace skill
