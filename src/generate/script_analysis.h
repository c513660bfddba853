// Reads arguments, likely result fields and risky fragments out of a
// script's text by plain text matching; the script is never executed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "generate/arg_map.h"
#include "generate/word_scan.h"

namespace skill {

struct RiskCategory {
  std::string_view Name;
  std::vector<std::string_view> Patterns;  // tested in this order
};

// The risk pattern table, in the order its categories are visited:
// shell_like, network_like, xpath_like, expected_domain.
const std::vector<RiskCategory>& riskPatterns();

// Names read as args.<name> or destructured as { a, b } = args, in order of
// first appearance, each described as "脚本参数 <name>".
ArgMap inferArgsFromScript(std::string_view script);

// Known result field names that occur anywhere in the lower-cased script,
// plus "rows" when it has neither "return" nor "throw".
StringList inferArtifactFields(std::string_view script);

// One finding per risk category that matches, naming its first matching
// pattern, then a closing note when the script has no return/throw.
StringList scanRisk(std::string_view script);

// Which of the literals that the field inference and the risk scan look
// for occur in the lower-cased script. Found in one pass, so a caller
// running both analyses reads the script once.
struct ScriptWords {
  std::vector<char> Present;  // per literal of scriptWordList(): found
};

// The literals that findScriptWords looks for, lower-cased, in the order of
// ScriptWords::Present. Each is ASCII and at least four bytes long.
const std::vector<std::string>& scriptWordList();

// Scans `script` once (twice when it holds the Kelvin sign or the capital
// I with a dot, which lower-case into ASCII letters); lower-casing follows
// toLowerUnicode.
ScriptWords findScriptWords(std::string_view script,
                            WordScan scan = WordScan::Fastest);

// The two analyses on words already found.
StringList inferArtifactFields(const ScriptWords& words);
StringList scanRisk(const ScriptWords& words);

}  // namespace skill
