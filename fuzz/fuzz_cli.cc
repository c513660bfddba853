// Fuzzes the command-line option parser on argument vectors built from the
// input (split at NUL bytes): the outcome is Run, Help or Error; Run has no
// standard-error text, Help the usage listing, Error a message before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "core/text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using skill::fuzz::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  if (!input.empty()) {
    size_t start = 0;
    while (true) {
      const size_t nul = input.find('\0', start);
      args.emplace_back(input.substr(start, nul - start));
      if (nul == std::string_view::npos) {
        break;
      }
      start = nul + 1;
    }
  }
  static const std::string kProgram = "skill-convertor";
  static const std::string kUsage = skill::usageText(kProgram);
  const skill::ParsedCommandLine parsed =
      skill::parseCommandLine(kProgram, args);
  switch (parsed.Outcome) {
    case skill::ParseOutcome::Run:
      check(parsed.Stderr.empty(), "Run has no standard-error text",
            parsed.Stderr);
      break;
    case skill::ParseOutcome::Help:
      check(parsed.Stderr == kUsage, "Help prints the usage listing",
            parsed.Stderr);
      break;
    case skill::ParseOutcome::Error:
      check(!parsed.Stderr.empty(), "Error has standard-error text");
      check(parsed.Stderr.size() > kUsage.size() + 1 &&
                skill::endsWith(parsed.Stderr, "\n" + kUsage),
            "Error prints a message, a line feed and the usage listing",
            parsed.Stderr);
      check(parsed.Stderr.find('\n') > 0, "the Error message is not empty",
            parsed.Stderr);
      break;
    default:
      check(false, "the outcome is Run, Help or Error");
  }
  // Parsing is a function of the arguments.
  const skill::ParsedCommandLine again =
      skill::parseCommandLine(kProgram, args);
  check(again.Outcome == parsed.Outcome && again.Stderr == parsed.Stderr,
        "parsing the same arguments twice gives the same outcome");
  return 0;
}
