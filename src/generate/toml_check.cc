// TOML well-formedness through toml++.
#include "generate/toml_check.h"

#include "generate/toml_library.h"

namespace skill {

bool isValidToml(std::string_view text) {
  const toml::parse_result parsed = toml::parse(text);
  return static_cast<bool>(parsed);
}

}  // namespace skill
