// The three forms of declared arguments: list, inline JSON object, JSON file.
#include "generate/arg_spec.h"

#include <string>

#include "core/json.h"
#include "core/text.h"

namespace skill {
namespace {

// Turns a declared-argument text into an ArgMap. parseArgSpec trims the text and picks the form
// from its first character: "@" loads the file through the caller's loader and decodes it as JSON,
// text with braces at both ends is decoded as inline JSON, and anything else is read as a comma
// list. Both builders fill the map through set, so a repeated name keeps its first place and takes
// the last description.
constexpr std::string_view kDefaultArgDescription = "参数";

Result<ArgMap> argsFromJson(std::string_view text) {
  Result<JsonValue> parsed = parseJsonObject(text);
  if (!parsed) {
    return parsed.error();
  }
  ArgMap out;
  for (const auto& [name, value] : parsed->items()) {
    out.set(name, renderValue(value));
  }
  return out;
}

ArgMap argsFromList(std::string_view text) {
  ArgMap out;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view piece = trimView(text.substr(0, comma));
    // Empty pieces, such as those from ",," or a trailing comma, add nothing.
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      const size_t colon = piece.find(':');
      // "=" is tested before ":", so "a:b=c" gives the name "a:b" with the description "c".
      if (eq != std::string_view::npos) {
        const std::string_view name = trimView(piece.substr(0, eq));
        if (!name.empty()) {
          out.set(name, trim(piece.substr(eq + 1)));
        }
      } else if (colon != std::string_view::npos) {
        const std::string_view name = trimView(piece.substr(0, colon));
        if (!name.empty()) {
          out.set(name, orPlaceholder(trimView(piece.substr(colon + 1)),
                                      kDefaultArgDescription));
        }
      } else {
        // A piece with neither sign is a bare name, already trimmed, and takes the default
        // description.
        out.set(piece, std::string(kDefaultArgDescription));
      }
    }
    if (comma == std::string_view::npos) {
      return out;
    }
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

Result<ArgMap> parseArgSpec(std::string_view raw,
                            const ArgFileLoader& loadFile) {
  const std::string_view text = trimView(raw);
  if (text.empty()) {
    return ArgMap{};
  }
  if (text[0] == '@') {
    const std::string path = trim(text.substr(1));
    // A "@" followed only by blanks returns an empty map without calling the loader.
    if (path.empty()) {
      return ArgMap{};
    }
    Result<std::string> content = loadFile(path);
    if (!content) {
      return content.error();
    }
    return argsFromJson(*content);
  }
  // A text such as "{a}" goes to the JSON reader and can fail there; "{" alone does not end with
  // "}" and is read as a list.
  if (text.front() == '{' && text.back() == '}') {
    return argsFromJson(text);
  }
  return argsFromList(text);
}

}  // namespace skill
