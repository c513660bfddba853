// The llhttp glue: callbacks that collect the request line, headers and
// body, and pauses at the end of the head and of the request.
//
// llhttp is compiled in strict mode and refuses, among others, malformed or
// repeated Content-Length values, bare line feeds and header bytes outside
// the grammar. Two rules are the server's own: a Transfer-Encoding other
// than exactly "chunked" is 501, and a Content-Length beside "chunked" is
// ignored rather than refused.
#include "http/request_parser.h"

#include <llhttp.h>

#include "core/text.h"

namespace skill {

struct RequestParser::Llhttp {
  llhttp_t Parser;
};

// llhttp calls these static functions. self() turns the parser's data pointer, which the
// constructor sets to this RequestParser, back into the object.
struct RequestParser::Callbacks {
  static RequestParser& self(llhttp_t* p) {
    return *static_cast<RequestParser*>(p->data);
  }

  // llhttp may hand over a token in several pieces, across calls to feed, so each piece is
  // appended.
  static int onMethod(llhttp_t* p, const char* at, size_t n) {
    self(p).request_.Method.append(at, n);
    return HPE_OK;
  }

  static int onUrl(llhttp_t* p, const char* at, size_t n) {
    self(p).target_.append(at, n);
    return HPE_OK;
  }

  static int onHeaderField(llhttp_t* p, const char* at, size_t n) {
    self(p).field_.append(at, n);
    return HPE_OK;
  }

  // Counts Transfer-Encoding fields by name, so a second such field is refused whatever its value.
  static int onHeaderFieldComplete(llhttp_t* p) {
    RequestParser& s = self(p);
    if (equalsIgnoringAsciiCase(s.field_, "transfer-encoding")) {
      ++s.transferCodingFields_;
    }
    return HPE_OK;
  }

  static int onHeaderValue(llhttp_t* p, const char* at, size_t n) {
    self(p).value_.append(at, n);
    return HPE_OK;
  }

  // A repeated header keeps its first value, because map emplace does not overwrite.
  // Transfer-Encoding values are also joined: "gzip" then "chunked" gives "gzip, chunked", which
  // gets a 501.
  static int onHeaderValueComplete(llhttp_t* p) {
    RequestParser& s = self(p);
    std::string name = lowerAscii(s.field_);
    const std::string_view value = trimSpaceTab(s.value_);
    if (name == "transfer-encoding") {
      if (s.sawTransferCoding_) {
        s.transferCoding_ += ", ";
      }
      s.transferCoding_.append(value);
      s.sawTransferCoding_ = true;
    }
    s.request_.Headers.emplace(std::move(name), std::string(value));
    s.field_.clear();
    s.value_.clear();
    return HPE_OK;
  }

  // Accepts HTTP/1.0 and 1.1 only. Returning -1 makes llhttp stop with an error, and failHead has
  // already left Head, so feed keeps this status. The pause stops parsing at the end of the head,
  // before any body byte, until beginBody runs.
  static int onHeadersComplete(llhttp_t* p) {
    RequestParser& s = self(p);
    if (p->http_major != 1 || p->http_minor > 1) {
      s.failHead(400);
      return -1;
    }
    if (s.transferCodingRefused()) {
      s.failHead(501);
      return -1;
    }
    s.versionMinor_ = p->http_minor;
    s.chunked_ = (p->flags & F_CHUNKED) != 0;
    s.contentLength_ = s.chunked_ ? 0 : p->content_length;
    s.state_ = ParseState::HeadDone;
    return HPE_PAUSED;
  }

  // Runs once per chunk, with the chunk size in content_length. Each earlier chunk passed this
  // check, so Body.size() never exceeds the limit and the subtraction cannot wrap. For example,
  // with a limit of 100, a body of 60 and a chunk of 50, 50 is more than 40, so the body is too
  // large.
  static int onChunkHeader(llhttp_t* p) {
    RequestParser& s = self(p);
    const uint64_t size = p->content_length;
    if (size == 0) {
      return HPE_OK;  // the last chunk
    }
    if (size > s.limits_.MaxBodyBytes - s.request_.Body.size()) {
      s.state_ = ParseState::BodyTooLarge;
      return HPE_USER;
    }
    if (s.admit_ && !s.admit_(static_cast<size_t>(size))) {
      s.state_ = ParseState::BodyRefused;
      return HPE_USER;
    }
    return HPE_OK;
  }

  static int onBody(llhttp_t* p, const char* at, size_t n) {
    self(p).request_.Body.append(at, n);
    return HPE_OK;
  }

  // The pause leaves the bytes after this request, such as a pipelined next one, unconsumed for
  // the caller.
  static int onMessageComplete(llhttp_t* p) {
    self(p).state_ = ParseState::Done;
    return HPE_PAUSED;
  }

  static const llhttp_settings_t& settings() {
    static const llhttp_settings_t kSettings = [] {
      llhttp_settings_t s;
      llhttp_settings_init(&s);
      s.on_method = &onMethod;
      s.on_url = &onUrl;
      s.on_header_field = &onHeaderField;
      s.on_header_field_complete = &onHeaderFieldComplete;
      s.on_header_value = &onHeaderValue;
      s.on_header_value_complete = &onHeaderValueComplete;
      s.on_headers_complete = &onHeadersComplete;
      s.on_chunk_header = &onChunkHeader;
      s.on_body = &onBody;
      s.on_message_complete = &onMessageComplete;
      return s;
    }();
    return kSettings;
  }
};

RequestParser::RequestParser(RequestLimits limits)
    : llhttp_(std::make_unique<Llhttp>()), limits_(limits) {
  llhttp_init(&llhttp_->Parser, HTTP_REQUEST, &Callbacks::settings());
  llhttp_->Parser.data = this;
  // With "chunked", a Content-Length is ignored rather than refused.
  llhttp_set_lenient_chunked_length(&llhttp_->Parser, 1);
}

RequestParser::~RequestParser() = default;

// Returns how many bytes of `data` were parsed. On a pause or error, llhttp's error position marks
// where parsing stopped. Once the parser has left Head and Body, it takes nothing.
size_t RequestParser::feed(std::string_view data) {
  if (state_ != ParseState::Head && state_ != ParseState::Body) {
    return 0;
  }
  llhttp_t* p = &llhttp_->Parser;
  const llhttp_errno_t err = llhttp_execute(p, data.data(), data.size());
  size_t consumed = data.size();
  if (err != HPE_OK) {
    const char* at = llhttp_get_error_pos(p);
    if (at != nullptr && at >= data.data() && at <= data.data() + data.size()) {
      consumed = static_cast<size_t>(at - data.data());
    }
  }
  // Resuming lets the next execute call continue rather than report the pause again.
  if (err == HPE_PAUSED) {
    llhttp_resume(p);
  }
  // HeadDone is counted too: the call that finishes the head spends all its consumed bytes on it.
  if (state_ == ParseState::Head || state_ == ParseState::HeadDone) {
    headBytes_ += consumed;
    if (headBytes_ > limits_.MaxHeaderBytes) {
      failHead(431);
      return consumed;
    }
  }
  if (err == HPE_OK || err == HPE_PAUSED) {
    return consumed;
  }
  // An error that a callback did not already classify.
  if (state_ == ParseState::Head) {
    failHead(transferCodingRefused() ? 501 : 400);
  } else if (state_ == ParseState::Body) {
    state_ = ParseState::BodyMalformed;
  }
  return consumed;
}

void RequestParser::beginBody(ChunkAdmission admit) {
  if (state_ != ParseState::HeadDone) {
    return;
  }
  admit_ = std::move(admit);
  // contentLength_ is 0 with "chunked", so chunked bodies are checked per chunk in onChunkHeader
  // instead.
  if (contentLength_ > limits_.MaxBodyBytes) {
    state_ = ParseState::BodyTooLarge;
    return;
  }
  if (!expectsBody()) {
    state_ = ParseState::Done;
    return;
  }
  if (contentLength_ > 0) {
    request_.Body.reserve(static_cast<size_t>(contentLength_));
  }
  state_ = ParseState::Body;
}

// refusal_ holds the status the caller should answer with.
void RequestParser::failHead(int status) {
  state_ = ParseState::HeadFailed;
  refusal_ = status;
}

// A single field reading "chunked" passes. Two fields, even both "chunked", or "gzip, chunked" are
// refused.
bool RequestParser::transferCodingRefused() const {
  // Only one Transfer-Encoding header, saying exactly "chunked", is served.
  return transferCodingFields_ > 1 ||
         (sawTransferCoding_ &&
          !equalsIgnoringAsciiCase(transferCoding_, "chunked"));
}

}  // namespace skill
