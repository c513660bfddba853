// Fuzzes the declared-arguments parser: it never crashes, "@path" asks the
// loader for exactly the trimmed path, the list form never fails, and every
// list-form entry has a non-empty, trimmed name and a trimmed description.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"
#include "fuzz_check.h"
#include "generate/arg_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using skill::fuzz::check;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string_view trimmed = skill::trimView(raw);
  // Argument files are the loader's business; this one has none.
  std::string asked;
  const skill::ArgFileLoader noFiles =
      [&asked](const std::string& path) -> skill::Result<std::string> {
    asked = path;
    return skill::Error{"no file"};
  };
  if (skill::startsWith(trimmed, "@")) {
    const skill::Result<skill::ArgMap> fromFile =
        skill::parseArgSpec(raw, noFiles);
    const std::string path = skill::trim(trimmed.substr(1));
    check(asked == path, "the loader is asked for the trimmed path", raw);
    check(path.empty() ? fromFile.ok() && fromFile->empty() : !fromFile.ok(),
          "a bare \"@\" declares nothing, a file that cannot be read fails",
          raw);
    return 0;
  }
  const bool jsonForm =
      skill::startsWith(trimmed, "{") && skill::endsWith(trimmed, "}");
  const skill::Result<skill::ArgMap> parsed = skill::parseArgSpec(raw, noFiles);
  if (!parsed) {
    check(jsonForm, "only the JSON form fails", raw);
    check(!parsed.error().Message.empty(), "a failure has a message");
    return 0;
  }
  if (trimmed.empty()) {
    check(parsed->empty(), "a blank text declares nothing", raw);
  }
  if (jsonForm) {
    return 0;
  }
  for (const auto& [name, description] : *parsed) {
    check(!name.empty(), "list-form names are not empty", raw);
    check(skill::trim(name) == name, "list-form names are trimmed", name);
    check(skill::trim(description) == description,
          "list-form descriptions are trimmed", description);
    check(name.find(',') == std::string::npos, "list-form names hold no comma",
          name);
  }
  return 0;
}
