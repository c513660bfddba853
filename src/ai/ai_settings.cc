// Reads the outside coding assistant's settings file and picks string
// entries out of it; every entry of an unusable kind counts as absent.
#include <string>
#include <utility>

#include "ai/ai_config.h"
#include "core/fs.h"

namespace skill {
namespace {

// The string held by member `key` of `object`, or nullptr when `object` is
// not an object or the member is missing or not a string.
const std::string* findString(const JsonValue& object, std::string_view key) {
  if (!object.is_object()) {
    return nullptr;
  }
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) {
    return nullptr;
  }
  return &it->get_ref<const std::string&>();
}

}  // namespace

std::optional<JsonValue> readClaudeSettings() {
  const std::string home = homeDir();
  if (home.empty()) {
    return std::nullopt;
  }
  Result<std::string> text =
      readWholeFile(joinPath(joinPath(home, ".claude"), "settings.json"),
                    {kMaxSideFileBytes});
  if (!text) {
    return std::nullopt;
  }
  Result<JsonValue> settings = parseJsonObject(*text);
  if (!settings) {
    return std::nullopt;
  }
  return std::move(settings).value();
}

std::string getMapString(const JsonValue& settings, std::string_view key) {
  const std::string* value = findString(settings, key);
  return value != nullptr ? *value : std::string();
}

std::string getSectionValue(const JsonValue& settings, std::string_view section,
                            std::string_view key) {
  if (!settings.is_object()) {
    return "";
  }
  const auto it = settings.find(section);
  if (it == settings.end()) {
    return "";
  }
  const std::string* value = findString(*it, key);
  return value != nullptr ? *value : std::string();
}

}  // namespace skill
