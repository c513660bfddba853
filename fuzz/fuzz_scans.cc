// Fuzzes the three scans that run over a whole script, each against a plain
// reading of what it must produce: the word scan (both forms) against
// lower-casing the script and searching it word by word, the JSON string
// escape against escaping one character at a time, and the argument-read
// scanner against the regular expression that documents it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fuzz_check.h"
#include "generate/arg_reads.h"
#include "generate/script_analysis.h"
#include "support/scan_references.h"

namespace {

using skill::fuzz::check;
using skill::reference::escapedByCharacter;
using skill::reference::readsByExpression;
using skill::reference::wordsByLowering;

std::vector<std::string> readsOf(std::string_view script) {
  std::vector<std::string> names;
  skill::forEachArgRead(
      script, [&](std::string_view name) { names.emplace_back(name); });
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);

  const std::vector<char> words = wordsByLowering(script);
  check(skill::findScriptWords(script).Present == words,
        "the word scan finds what lowering finds", script);
  check(skill::findScriptWords(script, skill::WordScan::Portable).Present ==
            words,
        "the portable word scan finds what lowering finds", script);

  std::string escaped = "x";
  skill::appendJsonString(escaped, script);
  check(escaped == "x" + escapedByCharacter(script),
        "the JSON string escape equals escaping character by character",
        script);

  check(readsOf(script) == readsByExpression(script),
        "the argument reads are the expression's matches", script);
  return 0;
}
