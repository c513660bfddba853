// Decoding of /api/convert request bodies: a JSON object whose
// js_script_code member holds the whole script, as the web page's
// JSON.stringify writes it (quotes, backslashes and control characters
// escaped, everything else raw), plus a few small members.
// Goal: a 32 MB script decoded in at most 150 ms.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "core/json.h"
#include "script_of_size.h"

namespace {

// Ordinary extraction code with both kinds of quotes, a tab and a
// backslash, so that every line holds a few escapes.
const char kAsciiUnit[] =
    "// Collects product cards into rows.\n"
    "const { keyword, page } = args;\n"
    "const limit = Number(args.pageSize || 20);\n"
    "if (document.querySelector(\".login-form, .captcha\")) {\n"
    "  throw new Error('blocked by login or captcha');\n"
    "}\n"
    "const rows = Array.from(document.querySelectorAll('.product-card'))\n"
    "  .map((card) => ({\n"
    "\ttitle: card.querySelector(\".title\")?.textContent?.trim() ?? '',\n"
    "\tprice: card.querySelector('.price')?.textContent?.replace(/\\s+/g, "
    "' ') ?? '',\n"
    "  }))\n"
    "  .filter((row) => !keyword || row.title.includes(keyword))\n"
    "  .slice(0, limit);\n";

// The same with Chinese messages, sent raw as JSON.stringify does.
const char kMixedUnit[] =
    "// Collects product cards into rows.\n"
    "const { keyword, page } = args;\n"
    "const limit = Number(args.pageSize || 20);\n"
    "if (document.querySelector(\".login-form, .captcha\")) {\n"
    "  throw new Error('登录/验证码拦截');\n"
    "}\n"
    "const rows = Array.from(document.querySelectorAll('.product-card'))\n"
    "  .map((card) => ({\n"
    "\ttitle: card.querySelector(\".title\")?.textContent?.trim() ?? '',\n"
    "\tprice: card.querySelector('.price')?.textContent?.replace(/\\s+/g, "
    "' ') ?? '',\n"
    "  }))\n"
    "  .filter((row) => !keyword || row.title.includes(keyword))\n"
    "  .slice(0, limit);\n";

// `s` as a JSON string the way JSON.stringify writes it.
std::string stringifyLikeBrowser(const std::string& s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8 + 2);
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string convertBody(size_t scriptBytes, const char* unit) {
  const std::string script = scriptOfSize(scriptBytes, unit);
  return "{\"skill_name\":\"product-list\",\"js_script_code\":" +
         stringifyLikeBrowser(script) +
         ",\"skill_domain\":\"https://shop.example/list\",\"use_ai\":false,"
         "\"write\":false,\"artifact_fields\":[\"title\",\"price\"],"
         "\"arg_spec\":\"{\\\"keyword\\\":\\\"搜索词\\\"}\"}";
}

void runDecodes(benchmark::State& state, const char* unit) {
  const std::string body =
      convertBody(static_cast<size_t>(state.range(0)), unit);
  for (auto _ : state) {
    skill::Result<skill::JsonValue> decoded = skill::parseJsonObject(body);
    if (!decoded) {
      state.SkipWithError(decoded.error().Message.c_str());
      break;
    }
    benchmark::DoNotOptimize(decoded);
    // Freeing the value is the caller's cost, not the decoding's.
    state.PauseTiming();
    decoded = skill::JsonValue();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(body.size()));
}

void BM_DecodeConvertBodyAscii(benchmark::State& state) {
  runDecodes(state, kAsciiUnit);
}

void BM_DecodeConvertBodyMixed(benchmark::State& state) {
  runDecodes(state, kMixedUnit);
}

BENCHMARK(BM_DecodeConvertBodyAscii)
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Arg(32 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeConvertBodyMixed)
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Arg(32 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
