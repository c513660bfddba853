// The request parser on raw bytes: which heads are served, refused and with
// what status, and how bodies are framed; each case is also fed one byte at
// a time, which must not change the outcome.
#include "http/request_parser.h"

#include <string>

#include <gtest/gtest.h>

namespace skill {
namespace {

// A snapshot of the parser after one request. Consumed can be less than the input, because the
// parser stops at the request's end.
struct Parsed {
  ParseState State = ParseState::Head;
  int Refusal = 0;
  std::string Method;
  std::string Target;
  std::string Body;
  size_t Consumed = 0;  // bytes taken for this request
};

// Parses one request from `raw`, head then body, fed in pieces of `step`
// bytes.
Parsed parse(const std::string& raw, size_t step,
             RequestLimits limits = {1024, 64}) {
  // With these defaults, a head of about 2000 bytes is refused with 431, and a body of 65 bytes
  // gives BodyTooLarge, as the Framing cases expect.
  RequestParser parser(limits);
  Parsed out;
  size_t at = 0;
  // Keeps feeding while the state stays `from`. `at` advances only by what feed returns, so bytes
  // past the request's end are never counted.
  const auto run = [&](ParseState from) {
    while (parser.state() == from && at < raw.size()) {
      const size_t n = std::min(step, raw.size() - at);
      const size_t used = parser.feed(std::string_view(raw).substr(at, n));
      at += used;
      // If the state did not change, continuing would offer the same bytes again.
      if (used < n) {
        break;  // paused or failed inside this piece
      }
    }
  };
  run(ParseState::Head);
  // Only a head that reached HeadDone gets beginBody and a body pass. The final state is read
  // after either path.
  if (parser.state() == ParseState::HeadDone) {
    parser.beginBody();
    run(ParseState::Body);
  }
  out.State = parser.state();
  out.Refusal = parser.refusalStatus();
  out.Method = parser.request().Method;
  out.Target = parser.target();
  out.Body = parser.request().Body;
  out.Consumed = at;
  return out;
}

// Has no closing blank line, so each case appends its own framing headers and the blank line that
// ends the head.
const std::string kHead = "POST /api/convert HTTP/1.1\r\nHost: 127.0.0.1\r\n";

TEST(RequestParserTest, Framing) {
  struct Case {
    const char* Name;
    std::string Raw;
    ParseState State;
    int Refusal;       // for HeadFailed
    std::string Body;  // for Done
  } cases[] = {
      {"plain GET", "GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n", ParseState::Done,
       0, ""},
      {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", ParseState::Done, 0, ""},
      {"length", kHead + "Content-Length: 5\r\n\r\nhello", ParseState::Done, 0,
       "hello"},
      {"chunked",
       kHead + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n"
               "2\r\nde\r\n0\r\nTrailer: t\r\n\r\n",
       ParseState::Done, 0, "abcde"},
      {"chunked in any case",
       kHead + "Transfer-Encoding: Chunked\r\n\r\n0\r\n\r\n", ParseState::Done,
       0, ""},
      // Both headers: the length is ignored.
      {"chunked beside a length",
       kHead + "Content-Length: 40\r\nTransfer-Encoding: chunked\r\n\r\n"
               "2\r\nok\r\n0\r\n\r\n",
       ParseState::Done, 0, "ok"},
      {"two different lengths",
       kHead + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
       ParseState::HeadFailed, 400, ""},
      {"signed length", kHead + "Content-Length: +5\r\n\r\nhello",
       ParseState::HeadFailed, 400, ""},
      {"length with letters", kHead + "Content-Length: 5x\r\n\r\nhello",
       ParseState::HeadFailed, 400, ""},
      {"length beyond 64 bits",
       kHead + "Content-Length: 99999999999999999999999\r\n\r\n",
       ParseState::HeadFailed, 400, ""},
      {"coding that only contains chunked",
       kHead + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n",
       ParseState::HeadFailed, 501, ""},
      {"other coding", kHead + "Transfer-Encoding: gzip\r\n\r\n",
       ParseState::HeadFailed, 501, ""},
      {"chunked twice",
       kHead +
           "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       ParseState::HeadFailed, 501, ""},
      {"gzip then chunked", kHead + "Transfer-Encoding: gzip, chunked\r\n\r\n",
       ParseState::HeadFailed, 501, ""},
      {"bare line feeds", "GET / HTTP/1.1\nHost: x\n\n", ParseState::HeadFailed,
       400, ""},
      {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", ParseState::HeadFailed, 400, ""},
      {"HTTP/1.2", "GET / HTTP/1.2\r\n\r\n", ParseState::HeadFailed, 400, ""},
      {"no version", "GET /\r\n\r\n", ParseState::HeadFailed, 400, ""},
      {"space in a header name", "GET / HTTP/1.1\r\nBad Name: 1\r\n\r\n",
       ParseState::HeadFailed, 400, ""},
      {"line feed in the target", "GET /a\nb HTTP/1.1\r\n\r\n",
       ParseState::HeadFailed, 400, ""},
      {"head over the limit",
       "GET / HTTP/1.1\r\nX-Big: " + std::string(2000, 'a') + "\r\n\r\n",
       ParseState::HeadFailed, 431, ""},
      {"bad chunk size", kHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
       ParseState::BodyMalformed, 0, ""},
      {"chunk without its line end",
       kHead + "Transfer-Encoding: chunked\r\n\r\n2\r\nokX0\r\n\r\n",
       ParseState::BodyMalformed, 0, ""},
      {"chunks past the body limit",
       kHead + "Transfer-Encoding: chunked\r\n\r\n40\r\n" +
           std::string(64, 'a') + "\r\n1\r\nb\r\n0\r\n\r\n",
       ParseState::BodyTooLarge, 0, ""},
      {"length past the body limit", kHead + "Content-Length: 65\r\n\r\n",
       ParseState::BodyTooLarge, 0, ""},
  };
  for (const Case& c : cases) {
    // Each case runs twice: whole, then one byte at a time. Both runs must agree. For Done,
    // Consumed must equal the whole input, so no bytes are left over.
    for (const size_t step : {c.Raw.size(), size_t{1}}) {
      const Parsed p = parse(c.Raw, step);
      const std::string label =
          std::string(c.Name) + " / step " + std::to_string(step);
      EXPECT_EQ(p.State, c.State) << label;
      if (c.State == ParseState::HeadFailed) {
        EXPECT_EQ(p.Refusal, c.Refusal) << label;
      }
      if (c.State == ParseState::Done) {
        EXPECT_EQ(p.Body, c.Body) << label;
        EXPECT_EQ(p.Consumed, c.Raw.size()) << label;
      }
    }
  }
}

// A request ends where its framing says: what follows is left for the
// next one, and the head's parts arrive as sent.
TEST(RequestParserTest, StopsAtTheEndOfEachRequest) {
  // An encoded target, a header value padded with spaces and a tab, and a repeated Host header.
  const std::string first =
      "GET /one?x=%41 HTTP/1.1\r\nHost: a\r\n"
      "X-Pad:  spaced value \t\r\nHost: b\r\n\r\n";
  const std::string second = kHead + "Content-Length: 2\r\n\r\nhi";
  // Step 7 makes pieces end in the middle of lines. The trailing "GET" starts a next request that
  // must stay unconsumed in every run.
  for (const size_t step :
       {size_t{1}, size_t{7}, first.size() + second.size()}) {
    // Parsing must stop after `first`, before the body-bearing `second`.
    const Parsed one = parse(first + second + "GET", step);
    EXPECT_EQ(one.State, ParseState::Done) << step;
    EXPECT_EQ(one.Consumed, first.size()) << step;
    EXPECT_EQ(one.Method, "GET") << step;
    EXPECT_EQ(one.Target, "/one?x=%41") << step;
    const Parsed two = parse(second + "GET", step);
    EXPECT_EQ(two.Consumed, second.size()) << step;
    EXPECT_EQ(two.Method, "POST") << step;
    EXPECT_EQ(two.Body, "hi") << step;
  }
  // Fed directly so that headers can be looked up. Names match regardless of case, and the value
  // comes back trimmed of the spaces and tab around it.
  RequestParser parser({1024, 64});
  parser.feed(first);
  ASSERT_EQ(parser.state(), ParseState::HeadDone);
  EXPECT_EQ(*parser.request().header("host"), "a");  // the first one counts
  EXPECT_EQ(*parser.request().header("x-pad"), "spaced value");
}

// The admission hook sees each chunk's size before it is kept.
TEST(RequestParserTest, ChunksAreAdmittedOneByOne) {
  // A body limit of 1024 keeps the size limit out of the way, so only the hook can refuse.
  RequestParser parser({1024, 1024});
  const std::string raw = kHead +
                          "Transfer-Encoding: chunked\r\n\r\n"
                          "3\r\nabc\r\n5\r\nvwxyz\r\n0\r\n\r\n";
  // Feeding everything stops at the head's end, and `used` marks where the chunks begin.
  size_t used = parser.feed(raw);
  ASSERT_EQ(parser.state(), ParseState::HeadDone);
  std::vector<size_t> asked;
  // After the first push asked has size 1, and 1 < 2 admits the 3-byte chunk. After the second
  // push the size is 2, so the 5-byte chunk is refused.
  parser.beginBody([&asked](size_t bytes) {
    asked.push_back(bytes);
    return asked.size() < 2;
  });
  parser.feed(std::string_view(raw).substr(used));
  EXPECT_EQ(parser.state(), ParseState::BodyRefused);
  // The final zero-size chunk is never offered, because parsing stops at the refusal.
  EXPECT_EQ(asked, (std::vector<size_t>{3, 5}));
}

}  // namespace
}  // namespace skill
