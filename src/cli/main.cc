// Entry point of skill-convertor: one conversion printed as JSON, or the
// local web service with -serve.
#include <cstdio>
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
  const skill::CommandOutput out = skill::runCommand(program, args);
  // A result that cannot be delivered is a failure, not a success.
  if (!writeAll(stdout, out.Stdout)) {
    std::perror("write standard output");
    return 2;
  }
  writeAll(stderr, out.Stderr);
  return out.Status;
}
