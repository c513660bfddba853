// Entry point of skill-convertor: one conversion printed as JSON, or the
// local web service with -serve.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/command.h"

namespace {

bool writeAll(std::FILE* stream, const std::string& text) {
  return text.empty() ||
         (std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
          std::fflush(stream) == 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(argc > 1 ? static_cast<size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  const std::string program = argc > 0 ? argv[0] : "skill-convertor";
  skill::CommandOutput out;
  try {
    out = skill::runCommand(program, args);
  } catch (const std::bad_alloc&) {
    // Inputs are size-capped, so this takes a machine already short of
    // memory; it still ends like every other failure, not in an abort.
    writeAll(stderr, "out of memory\n");
    return 2;
  }
  // A result that cannot be delivered is a failure, not a success.
  if (!writeAll(stdout, out.Stdout)) {
    std::perror("write standard output");
    return 2;
  }
  writeAll(stderr, out.Stderr);
  return out.Status;
}
