// Conversion time per megabyte for two scripts of the same size: an ordinary
// extraction script, and one made of distinct args.aN reads, each of which
// becomes a line in three documents and a name in the JSON result. Each
// iteration converts in memory and writes the JSON result, as the command
// line does; the goal is the second within a few times the first.
#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "generate/pipeline.h"

namespace {

// AI use is off, so the model is never asked.
skill::AiCallResult noModel(const skill::JsonValue&, const skill::AiConfig&) {
  return {};
}

constexpr double kMB = 1 << 20;

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

const char kOrdinaryUnit[] =
    "// Collects the product cards of a listing page into rows.\n"
    "const { keyword } = args;\n"
    "const limit = Number(args.pageSize || 20);\n"
    "if (document.querySelector('.login-form, .captcha')) {\n"
    "  throw new Error('登录/验证码拦截');\n"
    "}\n"
    "const rows = Array.from(document.querySelectorAll('.product-card'))\n"
    "  .map((card) => ({\n"
    "    title: card.querySelector('.title')?.textContent?.trim() ?? '',\n"
    "    price: card.querySelector('.price')?.textContent?.trim() ?? '',\n"
    "    url: card.querySelector('a')?.href ?? '',\n"
    "  }))\n"
    "  .filter((row) => !keyword || row.title.includes(keyword))\n"
    "  .slice(0, limit);\n"
    "return { columns: ['title', 'price', 'url'], rows };\n";

std::string ordinaryScript(size_t size) {
  std::string s;
  s.reserve(size + sizeof kOrdinaryUnit);
  while (s.size() < size) {
    s += kOrdinaryUnit;
  }
  return s;
}

// Lines "v<n>=args.a<n>;" up to the size, then a return.
std::string manyArgsScript(size_t size) {
  std::string s;
  s.reserve(size + 64);
  for (size_t n = 0; s.size() < size; ++n) {
    const std::string digits = std::to_string(n);
    s += "v" + digits + "=args.a" + digits + ";\n";
  }
  s += "return 1;\n";
  return s;
}

void convertShape(benchmark::State& state, std::string (*makeScript)(size_t)) {
  // Keep any real settings file out of the measurement.
  setenv("HOME", "/nonexistent", 1);
  const std::string script = makeScript(static_cast<size_t>(state.range(0)));
  size_t outputBytes = 0;
  // Where the time goes: the conversion, and writing its JSON text, whose
  // size follows the output rather than the script.
  double generateSeconds = 0;
  double jsonSeconds = 0;
  for (auto _ : state) {
    // Handing the script over is the caller's cost, not the conversion's.
    state.PauseTiming();
    skill::ConversionInput request;
    request.ScriptCode = script;
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    request.SkillName = "bench";
    auto result = skill::generateSkillPackage(std::move(request), noModel);
    const Clock::time_point generated = Clock::now();
    const std::string json =
        skill::writeSkillResultJson(*result, skill::JsonStyle::Indented);
    jsonSeconds += secondsBetween(generated, Clock::now());
    generateSeconds += secondsBetween(start, generated);
    outputBytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(script.size()));
  // Seconds per megabyte of script: the rate of megabytes, inverted.
  state.counters["time_per_MB"] =
      benchmark::Counter(static_cast<double>(script.size()) / kMB,
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
  state.counters["output_MB"] = static_cast<double>(outputBytes) / kMB;
  state.counters["generate_ms"] = benchmark::Counter(
      generateSeconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["json_ms"] =
      benchmark::Counter(jsonSeconds * 1e3, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(convertShape, ordinary, &ordinaryScript)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convertShape, many_args, &manyArgsScript)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
