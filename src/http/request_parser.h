// Incremental parsing of one HTTP/1.x request with llhttp: the head, then,
// when the caller lets it go on, the body (by length or chunked). Knows no
// sockets, so a test or a fuzzer feeds it bytes directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/http_message.h"

namespace skill {

enum class ParseState {
  Head,           // reading the request line and headers
  HeadDone,       // the head is complete; call beginBody to read the body
  Body,           // reading the body
  Done,           // the whole request is read
  HeadFailed,     // the head cannot be served: refusalStatus() says why
  BodyMalformed,  // broken chunk framing
  BodyTooLarge,   // the chunks add up to more than the body limit
  BodyRefused,    // the admission hook turned a chunk down
};

struct RequestLimits {
  size_t MaxHeaderBytes = 1 << 20;  // request line and headers
  size_t MaxBodyBytes = 32 << 20;   // decoded body
};

// Asked before each chunk of a chunked body is kept, with its size; false
// stops reading with BodyRefused.
using ChunkAdmission = std::function<bool(size_t bytes)>;

class RequestParser {
 public:
  explicit RequestParser(RequestLimits limits);
  ~RequestParser();
  RequestParser(const RequestParser&) = delete;
  RequestParser& operator=(const RequestParser&) = delete;

  // Parses from the start of `data` and returns how many bytes it took. It
  // stops after the head and after the last byte of the request, so what
  // follows (the next request on the connection) is left to the caller.
  size_t feed(std::string_view data);

  ParseState state() const { return state_; }
  // For HeadFailed: 400 (malformed), 431 (head over the limit) or 501
  // (a transfer coding other than "chunked").
  int refusalStatus() const { return refusal_; }

  // Once the head is complete: the method and headers (names in lower
  // case, the first of repeated headers kept) and, once read, the body.
  HttpRequest& request() { return request_; }
  // The request target exactly as sent.
  const std::string& target() const { return target_; }
  int versionMinor() const { return versionMinor_; }
  bool chunked() const { return chunked_; }
  // The announced length of a body that is not chunked; 0 when none.
  uint64_t contentLength() const { return contentLength_; }
  bool expectsBody() const { return chunked_ || contentLength_ > 0; }

  // Goes on from HeadDone to the body; a request without one is Done at
  // once.
  void beginBody(ChunkAdmission admit = {});

  // The llhttp callbacks reach the parser through these.
  struct Callbacks;

 private:
  void failHead(int status);
  bool transferCodingRefused() const;

  struct Llhttp;
  std::unique_ptr<Llhttp> llhttp_;
  RequestLimits limits_;
  ParseState state_ = ParseState::Head;
  int refusal_ = 0;
  size_t headBytes_ = 0;
  HttpRequest request_;
  std::string target_;
  std::string field_;               // the header name being read
  std::string value_;               // the header value being read
  std::string transferCoding_;      // every Transfer-Encoding value, joined
  bool sawTransferCoding_ = false;  // a Transfer-Encoding value was read
  int transferCodingFields_ = 0;    // Transfer-Encoding header names read
  int versionMinor_ = 1;
  bool chunked_ = false;
  uint64_t contentLength_ = 0;
  ChunkAdmission admit_;
};

}  // namespace skill
