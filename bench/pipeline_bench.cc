// Throughput of one conversion (no model, no writing) on scripts of 4 KB,
// 1 MB and 32 MB built from a realistic extraction script.
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "generate/pipeline.h"
#include "script_of_size.h"

namespace {

// AI use is off, so the model is never asked.
skill::AiCallResult noModel(const skill::JsonValue&, const skill::AiConfig&) {
  return {};
}

// ASCII only, like most scripts in the wild.
const char kAsciiUnit[] =
    "// Collects product cards into rows.\n"
    "const { keyword, page } = args;\n"
    "const limit = Number(args.pageSize || 20);\n"
    "if (document.querySelector('.login-form, .captcha')) {\n"
    "  throw new Error('blocked by login or captcha');\n"
    "}\n"
    "const rows = Array.from(document.querySelectorAll('.product-card'))\n"
    "  .map((card) => ({\n"
    "    title: card.querySelector('.title')?.textContent?.trim() ?? '',\n"
    "    price: card.querySelector('.price')?.textContent?.trim() ?? '',\n"
    "  }))\n"
    "  .filter((row) => !keyword || row.title.includes(keyword))\n"
    "  .slice(0, limit);\n";

// With Chinese messages, as many scripts for Chinese sites have.
const char kMixedUnit[] =
    "// Collects product cards into rows.\n"
    "const { keyword, page } = args;\n"
    "const limit = Number(args.pageSize || 20);\n"
    "if (document.querySelector('.login-form, .captcha')) {\n"
    "  throw new Error('登录/验证码拦截');\n"
    "}\n"
    "const rows = Array.from(document.querySelectorAll('.product-card'))\n"
    "  .map((card) => ({\n"
    "    title: card.querySelector('.title')?.textContent?.trim() ?? '',\n"
    "    price: card.querySelector('.price')?.textContent?.trim() ?? '',\n"
    "  }))\n"
    "  .filter((row) => !keyword || row.title.includes(keyword))\n"
    "  .slice(0, limit);\n";

void runConversions(benchmark::State& state, const char* unit) {
  const std::string script =
      scriptOfSize(static_cast<size_t>(state.range(0)), unit);
  for (auto _ : state) {
    // Handing the script over is the caller's cost, not the conversion's.
    state.PauseTiming();
    skill::ConversionInput request;
    request.ScriptCode = script;
    state.ResumeTiming();
    request.SkillName = "bench";
    request.PreferredMode = "full";
    request.SkillRoot = "skills";
    auto result = skill::generateSkillPackage(std::move(request), noModel);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(script.size()));
}

void BM_ConvertAscii(benchmark::State& state) {
  runConversions(state, kAsciiUnit);
}

void BM_ConvertMixed(benchmark::State& state) {
  runConversions(state, kMixedUnit);
}

BENCHMARK(BM_ConvertAscii)
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Arg(32 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMixed)
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Arg(32 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
