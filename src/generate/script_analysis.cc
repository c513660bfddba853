// Argument inference, field inference and the risk scan.
#include "generate/script_analysis.h"

#include <array>

#include "core/utf8.h"
#include "generate/arg_reads.h"

namespace skill {
namespace {

constexpr std::string_view kArgDescriptionPrefix = "脚本参数 ";

const std::vector<std::string_view>& candidateFields() {
  static const std::vector<std::string_view> fields = {
      "source", "sheet_name", "columns", "rows", "items", "payload", "data"};
  return fields;
}

// Every literal the two text analyses test for, lower-cased: the candidate
// fields, "return" and "throw", then the risk patterns in table order; a
// WordFinder looks for them.
struct WordTable {
  std::vector<std::string> Words;
  size_t FieldsAt = 0;
  size_t ReturnAt = 0;
  size_t ThrowAt = 0;
  std::vector<std::vector<size_t>> RiskAt;  // per category, per pattern
};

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

const std::vector<std::string>& scriptWordList() { return wordTable().Words; }

ScriptWords findScriptWords(std::string_view script, WordScan scan) {
  static const WordFinder finder(wordTable().Words);
  return {finder.find(script, scan)};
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
