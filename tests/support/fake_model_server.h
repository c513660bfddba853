// A scriptable HTTP/1.1 server on 127.0.0.1 for tests of the model
// exchange: answers, delays, stalls, drops and floods on demand, and
// records every request it reads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace skill::testing {

struct RecordedRequest {
  std::string Method;
  std::string Path;
  std::vector<std::pair<std::string, std::string>> Headers;  // in order
  std::string Body;

  // Values of every header named `name` (case-insensitive), in order.
  std::vector<std::string> headerValues(std::string_view name) const;
};

enum class ReplyMode {
  Respond,            // status line, headers, the whole body
  Stall,              // read the request, then answer nothing
  CloseWithoutReply,  // read the request, then close the connection
  CutBody,            // announce the whole body, send PartialBytes, drop
  EndlessBody,        // 200 without length, then body bytes until cut off
};

struct FakeReply {
  ReplyMode Mode = ReplyMode::Respond;
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;  // extra ones
  std::string Body;
  std::chrono::milliseconds Delay{0};  // before answering
  size_t PartialBytes = 0;             // CutBody: bytes of Body sent
  bool Reset = true;  // CutBody: drop with a TCP reset, else a plain close
};

// Listens on a kernel-chosen port from construction to destruction; a
// background thread accepts and serves each connection on a thread of its
// own, so a stalled answer never holds up the next request.
class FakeModelServer {
 public:
  using Handler = std::function<FakeReply(const RecordedRequest&)>;

  FakeModelServer();
  ~FakeModelServer();  // wakes every wait, closes sockets, joins
  FakeModelServer(const FakeModelServer&) = delete;
  FakeModelServer& operator=(const FakeModelServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;

  // Answers every later request with `reply`, or with what `handler`
  // returns for it.
  void setReply(FakeReply reply);
  void setHandler(Handler handler);

  // The requests read so far, complete or not.
  std::vector<RecordedRequest> requests() const;
  // Connections served to their end and closed: answered, or given up on
  // by the client while a stall or a delay was waiting for it.
  size_t closedConnections() const { return closed_.load(); }

 private:
  void run();
  void serve(int fd);
  bool readRequest(int fd, RecordedRequest& req);
  void answer(int fd, const FakeReply& reply);
  // Waits until `fd` is readable, the server stops or `limit` passes;
  // true only when readable.
  bool waitReadable(int fd, std::chrono::milliseconds limit) const;
  bool sendAll(int fd, std::string_view data) const;
  // Sleeps for `d` unless the server stops first; false when stopping.
  bool pause(std::chrono::milliseconds d) const;

  int listenFd_ = -1;
  int wakeRead_ = -1;  // readable once the destructor starts
  int wakeWrite_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> closed_{0};
  mutable std::mutex mu_;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::thread> connections_;  // joined by the destructor
  std::thread thread_;
};

}  // namespace skill::testing
