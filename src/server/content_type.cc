// Content types of served files: a table by extension, then sniffing.
#include "server/content_type.h"

#include <cstring>
#include <utility>

#include "core/text.h"
#include "core/utf8.h"

namespace skill {
namespace {

// The extension runs from the last dot, dot included and lower-cased, unless a "/" or "\" comes
// after that dot: "a/Index.HTML" gives ".html", "dir.v1/readme" gives "" and ".bashrc" gives
// itself.
std::string extensionOf(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos ||
      (slash != std::string_view::npos && dot < slash)) {
    return "";
  }
  return lowerAscii(name.substr(dot));
}

bool looksLikeHtml(std::string_view head) {
  static constexpr const char* kTags[] = {"<!DOCTYPE HTML",
                                          "<HTML",
                                          "<HEAD",
                                          "<SCRIPT",
                                          "<IFRAME",
                                          "<H1",
                                          "<DIV",
                                          "<FONT",
                                          "<TABLE",
                                          "<A",
                                          "<STYLE",
                                          "<TITLE",
                                          "<B",
                                          "<BODY",
                                          "<BR",
                                          "<P",
                                          "<!--"};
  // Leading whitespace is skipped before matching, so a file may open with blank lines or
  // indentation.
  while (!head.empty() && std::strchr("\t\n\x0c\r ", head.front()) != nullptr) {
    head.remove_prefix(1);
  }
  for (const std::string_view tag : kTags) {
    // The tag must end there: "<br>" or "<a " but not "<abbr>".
    if (startsWithIgnoringAsciiCase(head, tag) && head.size() > tag.size() &&
        (head[tag.size()] == ' ' || head[tag.size()] == '>')) {
      return true;
    }
  }
  return false;
}

bool hasBinaryBytes(std::string_view s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    // Only control bytes count as binary: tab, line feed, form feed, carriage return and escape
    // (0x09, 0x0A, 0x0C, 0x0D, 0x1B) are allowed, and DEL and bytes from 0x80 up are left to the
    // UTF-8 check.
    if (b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) ||
        (b >= 0x1C && b <= 0x1F)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string contentTypeFor(std::string_view name, std::string_view data) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".pdf", "application/pdf"},
      {".wasm", "application/wasm"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
  };
  const std::string ext = extensionOf(name);
  // A known extension decides alone, whatever the content; sniffing is reached only for an unknown
  // or missing extension.
  for (const auto& [known, type] : kTypes) {
    if (ext == known) {
      return type;
    }
  }
  // Sniffing looks at the first 512 bytes only, HTML first, then the signatures below in this
  // order.
  const std::string_view head = data.substr(0, 512);
  if (looksLikeHtml(head)) {
    return "text/html; charset=utf-8";
  }
  if (startsWith(head, "%PDF-")) {
    return "application/pdf";
  }
  if (startsWith(head, "\x89PNG\r\n\x1a\n")) {
    return "image/png";
  }
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) {
    return "image/gif";
  }
  if (startsWith(head, "\xFF\xD8\xFF")) {
    return "image/jpeg";
  }
  // The binary check covers only the head while the UTF-8 check covers all of `data`, so a file
  // whose bytes turn invalid after byte 512 is application/octet-stream.
  if (!hasBinaryBytes(head) && isValidUtf8(data)) {
    return "text/plain; charset=utf-8";
  }
  return "application/octet-stream";
}

}  // namespace skill
