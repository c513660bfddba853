// Invariant checks for the fuzz targets: a failed check prints what broke
// and aborts, so libFuzzer records the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace skill::fuzz {

// Aborts with `what` (and the offending text, when given) unless `ok`.
inline void check(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) {
    return;
  }
  std::fprintf(stderr, "invariant violated: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail: %.*s\n", static_cast<int>(detail.size()),
                 detail.data());
  }
  std::abort();
}

}  // namespace skill::fuzz
