// Argument inference, field inference and the risk scan.
#include "generate/script_analysis.h"

#include <array>
#include <cstring>
#include <memory>

#include <re2/re2.h>
#include <re2/set.h>

#include "core/utf8.h"
#include "generate/arg_reads.h"

namespace skill {
namespace {

// The words are ASCII, so matching byte by byte gives the same matches as
// matching characters, and invalid UTF-8 cannot stop a scan.
RE2::Options latin1Options() {
  RE2::Options opts;
  opts.set_encoding(RE2::Options::EncodingLatin1);
  opts.set_log_errors(false);
  return opts;
}

constexpr std::string_view kArgDescriptionPrefix = "脚本参数 ";

const std::vector<std::string_view>& candidateFields() {
  static const std::vector<std::string_view> fields = {
      "source", "sheet_name", "columns", "rows", "items", "payload", "data"};
  return fields;
}

// Every literal the two text analyses test for, lower-cased: the candidate
// fields, "return" and "throw", then the risk patterns in table order.
struct WordTable {
  std::vector<std::string> Words;
  size_t FieldsAt = 0;
  size_t ReturnAt = 0;
  size_t ThrowAt = 0;
  std::vector<std::vector<size_t>> RiskAt;  // per category, per pattern
};

const WordTable& wordTable();

size_t addWord(WordTable& t, std::string_view word) {
  const std::string lowered = toLowerUnicode(word);
  for (size_t i = 0; i < t.Words.size(); ++i) {
    if (t.Words[i] == lowered) {
      return i;
    }
  }
  t.Words.push_back(lowered);
  return t.Words.size() - 1;
}

// One RE2::Set over all the literals finds which of them occur with a
// single DFA pass. `caseless` matches ASCII text without lower-casing it.
std::unique_ptr<RE2::Set> buildWordSet(bool caseless) {
  RE2::Options opts = latin1Options();
  opts.set_case_sensitive(!caseless);
  // A DFA over a few dozen literals stays far below this budget.
  opts.set_max_mem(64 << 20);
  auto set = std::make_unique<RE2::Set>(opts, RE2::UNANCHORED);
  for (const std::string& word : wordTable().Words) {
    set->Add(RE2::QuoteMeta(word), nullptr);
  }
  set->Compile();
  return set;
}

const RE2::Set& wordSet(bool caseless) {
  static const std::unique_ptr<RE2::Set> exact = buildWordSet(false);
  static const std::unique_ptr<RE2::Set> folded = buildWordSet(true);
  return caseless ? *folded : *exact;
}

const WordTable& wordTable() {
  static const WordTable table = [] {
    WordTable t;
    for (std::string_view field : candidateFields()) {
      addWord(t, field);
    }
    t.ReturnAt = addWord(t, "return");
    t.ThrowAt = addWord(t, "throw");
    for (const RiskCategory& category : riskPatterns()) {
      std::vector<size_t> at;
      for (std::string_view pattern : category.Patterns) {
        at.push_back(addWord(t, pattern));
      }
      t.RiskAt.push_back(std::move(at));
    }
    return t;
  }();
  return table;
}

// True when `s` holds `seq` (two or more bytes); memchr on the lead byte is
// much faster than a general substring search for this rare case.
bool containsSequence(std::string_view s, std::string_view seq) {
  const char* p = s.data();
  const char* end = s.data() + s.size();
  while (p < end) {
    const void* hit = std::memchr(p, seq[0], static_cast<size_t>(end - p));
    if (hit == nullptr) {
      return false;
    }
    p = static_cast<const char*>(hit);
    if (static_cast<size_t>(end - p) >= seq.size() &&
        std::string_view(p, seq.size()) == seq) {
      return true;
    }
    ++p;
  }
  return false;
}

// The only characters outside ASCII whose lower-case form is ASCII: the
// Kelvin sign (k) and the capital I with a dot above (i).
bool hasAsciiLowering(std::string_view s) {
  return containsSequence(s, "\xE2\x84\xAA") || containsSequence(s, "\xC4\xB0");
}

bool hasReturnOrThrow(const ScriptWords& words) {
  const WordTable& t = wordTable();
  return words.Present[t.ReturnAt] || words.Present[t.ThrowAt];
}

}  // namespace

const std::vector<RiskCategory>& riskPatterns() {
  static const std::vector<RiskCategory> table = {
      {"shell_like",
       {"require(", "process.", "child_process", "spawn(", "exec(", "shell",
        "subprocess"}},
      {"network_like",
       {"fetch(", "XMLHttpRequest", "axios", ".ajax(", "WebSocket(", ".open("}},
      {"xpath_like",
       {":contains(", "document.evaluate", "XPathResult", "getByXPath"}},
      {"expected_domain", {"expected_domain"}},
  };
  return table;
}

ArgMap inferArgsFromScript(std::string_view script) {
  ArgMap out;
  // One buffer for every description, so that a name read again costs no
  // allocation.
  std::string description(kArgDescriptionPrefix);
  // Names go in a batch at a time, their index places fetched first: with
  // millions of distinct names each lookup misses the cache, and this way
  // the misses overlap instead of following one another.
  std::array<std::string_view, 16> batch;
  size_t batched = 0;
  const auto addBatch = [&] {
    for (size_t i = 0; i < batched; ++i) {
      out.prefetch(batch[i]);
    }
    for (size_t i = 0; i < batched; ++i) {
      description.resize(kArgDescriptionPrefix.size());
      description.append(batch[i]);
      out.add(batch[i], description);
    }
    batched = 0;
  };
  forEachArgRead(script, [&](std::string_view name) {
    batch[batched++] = name;
    if (batched == batch.size()) {
      addBatch();
    }
  });
  addBatch();
  return out;
}

ScriptWords findScriptWords(std::string_view script) {
  const WordTable& table = wordTable();
  ScriptWords words;
  words.Present.assign(table.Words.size(), false);
  // Small scripts, the common case, are searched word by word: building the
  // multi-word automaton costs more than it saves below this size.
  constexpr size_t kAutomatonFrom = 256 << 10;
  if (script.size() < kAutomatonFrom) {
    const std::string lowered = toLowerUnicode(script);
    for (size_t i = 0; i < table.Words.size(); ++i) {
      words.Present[i] = containsText(lowered, table.Words[i]);
    }
    return words;
  }
  std::vector<int> hits;
  // Every literal is ASCII, so matching them without regard to ASCII case
  // finds what lower-casing the whole script would, unless the script holds
  // one of the two characters that lower-case into ASCII letters.
  if (!hasAsciiLowering(script)) {
    wordSet(true).Match(script, &hits);
  } else {
    const std::string lowered = toLowerUnicode(script);
    wordSet(false).Match(lowered, &hits);
  }
  for (int hit : hits) {
    words.Present[static_cast<size_t>(hit)] = true;
  }
  return words;
}

StringList inferArtifactFields(const ScriptWords& words) {
  StringList fields;
  const std::vector<std::string_view>& candidates = candidateFields();
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (words.Present[wordTable().FieldsAt + i]) {
      fields.emplace_back(candidates[i]);
    }
  }
  if (!hasReturnOrThrow(words)) {
    fields.emplace_back("rows");
  }
  return dedupeStrings(fields);
}

StringList inferArtifactFields(std::string_view script) {
  return inferArtifactFields(findScriptWords(script));
}

StringList scanRisk(const ScriptWords& words) {
  StringList findings;
  const WordTable& t = wordTable();
  const std::vector<RiskCategory>& table = riskPatterns();
  for (size_t c = 0; c < table.size(); ++c) {
    for (size_t p = 0; p < table[c].Patterns.size(); ++p) {
      if (words.Present[t.RiskAt[c][p]]) {
        findings.push_back(std::string(table[c].Name) + ": 检测到可疑片段 " +
                           std::string(table[c].Patterns[p]));
        break;
      }
    }
  }
  if (!hasReturnOrThrow(words)) {
    findings.emplace_back(
        "脚本未发现明显 return/throw 输出分支，运行后可能无法返回 payload");
  }
  return findings;
}

StringList scanRisk(std::string_view script) {
  return scanRisk(findScriptWords(script));
}

}  // namespace skill
