// Many conversions writing the same package at once, from the service and
// from command-line processes alike: the package left behind is always
// whole, every file from one and the same conversion.
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/in_process_service.h"
#include "test_util.h"

namespace skill {
namespace {

using namespace std::chrono_literals;

// Every file of the package names the writer that made it: the script and
// its argument through "args.m<N>" (SKILL.toml, SKILL.md, the script, the
// implementation notes), the domain "d<N>.example" (the asset notes).
std::string marker(int n) { return "m" + std::to_string(n) + "_"; }

// The writer whose marker the file holds, or -1 when it holds none or more
// than one.
int writerOf(const std::string& text, int writers) {
  int found = -1;
  for (int n = 0; n < writers; ++n) {
    const bool holds =
        text.find(marker(n)) != std::string::npos ||
        text.find("d" + std::to_string(n) + "_.example") != std::string::npos;
    if (holds) {
      if (found >= 0) {
        return -1;
      }
      found = n;
    }
  }
  return found;
}

TEST(ConcurrentWritesTest, PackageComesWholeFromOneWriter) {
  testing::ScopedAIEnv ai;
  testing::ScopedTempDir work;
  const std::string root = work.path() + "/skills";
  testing::InProcessService service;
  service.start({}, root);
  constexpr int kHttpWriters = 24;
  constexpr int kCliWriters = 6;
  constexpr int kWriters = kHttpWriters + kCliWriters;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::future<int>> writers;
    for (int n = 0; n < kWriters; ++n) {
      const std::string script = "return args." + marker(n) + ";";
      const std::string domain = "d" + std::to_string(n) + "_.example";
      writers.push_back(std::async(std::launch::async, [&, n, script, domain] {
        if (n < kHttpWriters) {
          const std::string body = R"({"js_script_code":")" + script +
                                   R"(","skill_name":"shared",)"
                                   R"("skill_domain":")" +
                                   domain + R"(","write":true,"use_ai":false})";
          return testing::request(service.port(), "POST", "/api/convert", body)
              .Status;
        }
        return testing::runBinary({"-js-script-code", script, "-skill-name",
                                   "shared", "-skill-domain", domain, "-write",
                                   "-skill-root", root, "-no-ai"},
                                  work.path())
                           .Status == 0
                   ? 200
                   : 500;
      }));
    }
    for (auto& w : writers) {
      EXPECT_EQ(w.get(), 200) << "round " << round;
    }
    const std::string dir = root + "/shared/";
    const int from = writerOf(testing::readFile(dir + "SKILL.toml"), kWriters);
    ASSERT_GE(from, 0) << "round " << round;
    const std::string tool = "extract_shared";
    for (const std::string& file :
         {std::string("SKILL.md"), "scripts/" + tool + ".js",
          std::string("references/implementation-notes.md"),
          std::string("assets/notes.md")}) {
      EXPECT_EQ(writerOf(testing::readFile(dir + file), kWriters), from)
          << "round " << round << ": " << file;
    }
  }
}

}  // namespace
}  // namespace skill
