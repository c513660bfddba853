// TOML well-formedness through toml++, compiled into this one file so the
// executable needs no extra shared library for it.
#include "generate/toml_check.h"

#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

namespace skill {

bool isValidToml(std::string_view text) {
  const toml::parse_result parsed = toml::parse(text);
  return static_cast<bool>(parsed);
}

}  // namespace skill
