// Static files of the browser user interface: the mapping from request path
// to file and a static file responder in the manner of common HTTP servers.
#include "server/static_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "core/fs.h"
#include "core/text.h"
#include "core/utf8.h"

namespace skill {
namespace {

HttpReply corsReply() {
  HttpReply reply;
  reply.setHeader("Access-Control-Allow-Origin", "*");
  reply.setHeader("Access-Control-Allow-Headers", "Content-Type");
  reply.setHeader("Access-Control-Allow-Methods", "GET,POST,OPTIONS");
  return reply;
}

// Turns `reply` into a plain-text error, keeping the headers it has.

bool hasDotDotSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    if (path.substr(start, end - start) == "..") {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// A redirect relative to the request path that keeps the query as sent.
HttpReply localRedirect(HttpReply reply, const HttpRequest& req,
                        std::string target) {
  if (!req.RawQuery.empty()) {
    target += "?" + req.RawQuery;
  }
  reply.Status = 301;
  reply.setHeader("Location", target);
  return reply;
}

enum class Precondition { Proceed, NotModified, Failed };

// The conditional headers against a file without entity tags, whose
// modification time is `mtime` (0 when unknown).
Precondition checkPreconditions(const HttpRequest& req, int64_t mtime) {
  const bool getOrHead = req.Method == "GET" || req.Method == "HEAD";
  int64_t t = 0;
  if (const std::string* ifMatch = req.header("if-match")) {
    if (trim(*ifMatch) != "*") {
      return Precondition::Failed;
    }
  } else if (const std::string* since = req.header("if-unmodified-since")) {
    if (mtime != 0 && parseHttpDate(*since, &t) && mtime > t) {
      return Precondition::Failed;
    }
  }
  if (const std::string* noneMatch = req.header("if-none-match")) {
    if (trim(*noneMatch) == "*") {
      return getOrHead ? Precondition::NotModified : Precondition::Failed;
    }
  } else if (const std::string* since = req.header("if-modified-since")) {
    if (getOrHead && mtime != 0 && parseHttpDate(*since, &t) && mtime <= t) {
      return Precondition::NotModified;
    }
  }
  return Precondition::Proceed;
}

struct ByteRange {
  int64_t Start = 0;
  int64_t Length = 0;
};

enum class RangeStatus { Whole, Ranges, Invalid, NoOverlap };

bool parseCount(std::string_view s, int64_t* out) {
  if (s.empty() || s.size() > 18) {
    return false;
  }
  int64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') {
      return false;
    }
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// Reads a "bytes=" Range header against a file of `size` bytes. Ranges
// that start past the end are dropped; when nothing is left the request
// cannot be satisfied. Other units are not understood and so ignored.
RangeStatus parseRange(std::string_view header, int64_t size,
                       std::vector<ByteRange>* ranges) {
  if (!startsWith(header, "bytes=")) {
    return RangeStatus::Whole;
  }
  header.remove_prefix(6);
  bool noOverlap = false;
  while (true) {
    const size_t comma = header.find(',');
    const std::string_view rangeText = trimSpaceTab(header.substr(0, comma));
    if (!rangeText.empty()) {
      const size_t dash = rangeText.find('-');
      if (dash == std::string_view::npos) {
        return RangeStatus::Invalid;
      }
      const std::string_view first = trimSpaceTab(rangeText.substr(0, dash));
      const std::string_view last = trimSpaceTab(rangeText.substr(dash + 1));
      int64_t a = 0;
      int64_t b = 0;
      ByteRange r;
      if (first.empty()) {
        // "-n": the last n bytes.
        if (!parseCount(last, &b)) {
          return RangeStatus::Invalid;
        }
        r.Start = size - std::min(b, size);
        r.Length = size - r.Start;
      } else {
        if (!parseCount(first, &a) ||
            (!last.empty() && !parseCount(last, &b))) {
          return RangeStatus::Invalid;
        }
        if (!last.empty() && a > b) {
          return RangeStatus::Invalid;
        }
        r.Start = a;
        r.Length = last.empty() || b >= size ? size - a : b - a + 1;
      }
      if (r.Start >= size || r.Length <= 0) {
        noOverlap = true;
      } else {
        ranges->push_back(r);
      }
    }
    if (comma == std::string_view::npos) {
      break;
    }
    header.remove_prefix(comma + 1);
  }
  if (ranges->empty()) {
    return noOverlap ? RangeStatus::NoOverlap : RangeStatus::Whole;
  }
  return RangeStatus::Ranges;
}

// Whether the Range header applies: no If-Range, or an If-Range date equal
// to the file's. Entity tags never match, as files have none.
bool ifRangeHolds(const HttpRequest& req, int64_t mtime) {
  const std::string* ifRange = req.header("if-range");
  if (ifRange == nullptr) {
    return true;
  }
  int64_t t = 0;
  return mtime != 0 && parseHttpDate(*ifRange, &t) && t == mtime;
}

// Answers with the file at `fp`, whose metadata is `st`.
HttpReply serveFile(const HttpRequest& req, std::string fp, struct stat st) {
  HttpReply reply = corsReply();
  if (hasDotDotSegment(req.Path)) {
    return plainTextError(400, "invalid URL path", std::move(reply));
  }
  // The index page has one address, that of its folder.
  if (endsWith(req.Path, "/index.html")) {
    return localRedirect(std::move(reply), req, "./");
  }
  if (S_ISDIR(st.st_mode)) {
    if (!endsWith(req.Path, "/")) {
      return localRedirect(std::move(reply), req,
                           lastPathElement(req.Path) + "/");
    }
    fp = joinPath(fp, "index.html");
    if (::stat(fp.c_str(), &st) != 0) {
      st.st_mode = 0;
    }
  }
  // Only regular files: a device or a pipe would never end.
  if (!S_ISREG(st.st_mode)) {
    return plainTextError(404, "404 page not found", std::move(reply));
  }
  const int64_t mtime = static_cast<int64_t>(st.st_mtime);
  if (mtime != 0) {
    reply.setHeader("Last-Modified", formatHttpDate(mtime));
  }
  switch (checkPreconditions(req, mtime)) {
    case Precondition::NotModified:
      reply.Status = 304;
      return reply;
    case Precondition::Failed:
      reply.Status = 412;
      return reply;
    case Precondition::Proceed:
      break;
  }
  Result<std::string> data = readWholeFile(fp);
  if (!data.ok()) {
    return plainTextError(500, "500 Internal Server Error", std::move(reply));
  }
  reply.setHeader("Content-Type", contentTypeFor(fp, *data));

  const auto size = static_cast<int64_t>(data->size());
  ByteRange sent{0, size};
  const std::string* range = req.header("range");
  if (range != nullptr && (req.Method == "GET" || req.Method == "HEAD") &&
      ifRangeHolds(req, mtime)) {
    std::vector<ByteRange> ranges;
    switch (parseRange(*range, size, &ranges)) {
      case RangeStatus::Invalid:
        return plainTextError(416, "invalid range", std::move(reply));
      case RangeStatus::NoOverlap:
        // Clients that add a Range to every request still get an empty
        // file whole.
        if (size == 0) {
          break;
        }
        reply.setHeader("Content-Range", "bytes */" + std::to_string(size));
        return plainTextError(416, "invalid range: failed to overlap",
                              std::move(reply));
      case RangeStatus::Ranges:
        // Several ranges are answered with the whole file.
        if (ranges.size() == 1) {
          sent = ranges[0];
          reply.Status = 206;
          reply.setHeader("Content-Range",
                          "bytes " + std::to_string(sent.Start) + "-" +
                              std::to_string(sent.Start + sent.Length - 1) +
                              "/" + std::to_string(size));
        }
        break;
      case RangeStatus::Whole:
        break;
    }
  }
  reply.setHeader("Accept-Ranges", "bytes");
  if (req.Method == "HEAD") {
    reply.setHeader("Content-Length", std::to_string(sent.Length));
    return reply;
  }
  if (sent.Length == size) {
    reply.Body = std::move(*data);
  } else {
    reply.Body = data->substr(static_cast<size_t>(sent.Start),
                              static_cast<size_t>(sent.Length));
  }
  return reply;
}

}  // namespace

HttpReply staticHandler(const HttpRequest& req, const std::string& webDir) {
  if (req.Method == "OPTIONS") {
    HttpReply reply = corsReply();
    reply.Status = 204;
    return reply;
  }
  const std::string& urlPath = req.Path;
  if (startsWith(urlPath, "/api/")) {
    return plainTextError(404, "not found");
  }
  std::string rel = startsWith(urlPath, "/") ? urlPath.substr(1) : urlPath;
  if (rel.empty() || rel == ".") {
    rel = "index.html";
  }
  rel = cleanPath(replaceAll(rel, "\\", "/"));
  if (rel == ".." || startsWith(rel, "../")) {
    return plainTextError(400, "invalid path");
  }
  if (endsWith(urlPath, "/") && rel != "index.html") {
    rel = cleanPath(rel + "/index.html");
  }
  // joinPath cleans, so a rel that begins with "/" still lands inside.
  std::string fp = joinPath(webDir.empty() ? "." : webDir, rel);
  struct stat st {};
  if (::stat(fp.c_str(), &st) != 0) {
    return plainTextError(404, "404 page not found");
  }
  if (S_ISDIR(st.st_mode)) {
    fp = joinPath(fp, "index.html");
    if (::stat(fp.c_str(), &st) != 0) {
      return plainTextError(404, "404 page not found");
    }
  }
  return serveFile(req, fp, st);
}

}  // namespace skill
