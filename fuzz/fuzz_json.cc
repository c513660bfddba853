// Fuzzes the JSON reader and writer: parseJson (RapidJSON, with nlohmann
// deciding what it refuses) agrees with nlohmann's reading alone, value for
// value and message for message; whatever it decodes is written back in
// both styles as valid UTF-8 and reads back to an equal value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "core/json_reference.h"
#include "core/utf8.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using skill::fuzz::check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const skill::Result<skill::JsonValue> decoded = skill::parseJson(text);
  const skill::Result<skill::JsonValue> reference =
      skill::parseJsonReference(text);
  if (decoded.ok() != reference.ok()) {
    check(false, "parseJson accepts what the reference reading accepts",
          decoded.ok() ? reference.error().Message : decoded.error().Message);
  }
  if (!decoded) {
    check(!decoded.error().Message.empty(), "a decoding error has a message");
    check(decoded.error().Message == reference.error().Message,
          "parseJson fails with the reference reading's message",
          decoded.error().Message);
    return 0;
  }
  // Written text tells -0 from 0 and every double from its neighbours,
  // which == does not.
  const std::string compact =
      skill::writeJson(*decoded, skill::JsonStyle::Compact);
  check(*decoded == *reference &&
            skill::writeJson(*reference, skill::JsonStyle::Compact) == compact,
        "parseJson decodes the reference reading's value", compact);
  for (const skill::JsonStyle style :
       {skill::JsonStyle::Compact, skill::JsonStyle::Indented}) {
    const std::string written = skill::writeJson(*decoded, style);
    check(skill::isValidUtf8(written), "written JSON is valid UTF-8", written);
    const skill::Result<skill::JsonValue> again = skill::parseJson(written);
    check(again.ok(), "written JSON reads back", written);
    check(*again == *decoded, "written JSON reads back to an equal value",
          written);
    // Writing is a function of the value: the round trip writes the same.
    check(skill::writeJson(*again, style) == written,
          "the value read back writes the same text", written);
  }
  return 0;
}
