// Argument inference, field inference and the risk scan.
#include "generate/script_analysis.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/utf8.h"
#include "generate/names.h"
#include "support/scan_references.h"

namespace skill {
namespace {

TEST(InferArgsTest, Cases) {
  struct Case {
    const char* comment;
    std::string script;
    StringList want;  // names in order of first appearance
  } cases[] = {
      {"direct and destructured",
       "const n = args.pageSize; const { keyword, page } = args;",
       {"pageSize", "keyword", "page"}},
      {"member of another object counts", "this.args.limit", {"limit"}},
      {"only the first member", "args.limit.max", {"limit"}},
      {"not args", "myargs.limit; Args.limit; arguments.limit", {}},
      {"optional chaining and brackets", "args?.limit; args['x']", {}},
      {"identifier may not start with a digit", "args.1x", {}},
      {"trailing comma", "const { a, } = args", {}},
      {"renaming", "const { a: b } = args", {}},
      {"defaults", "const { a = 1 } = args", {}},
      {"nothing required after args", "const { a, b } = argsList", {"a", "b"}},
      {"white space everywhere", "{\n a ,\tb\n}\n=\nargs", {"a", "b"}},
      {"comments and strings count",
       "// args.fromComment\n'args.fromString'",
       {"fromComment", "fromString"}},
      {"repeats entered once, in first order",
       "args.b; const { a, b } = args; args.a",
       {"b", "a"}},
      {"underscore and digits", "args._x9", {"_x9"}},
      {"destructuring shares its args with a member read",
       "const { a } = args.b",
       {"a", "b"}},
      {"member read inside braces is no destructuring",
       "{ args.a } = args",
       {"a"}},
      {"args as a destructured name",
       "{ args, b } = args; args.c",
       {"args", "b", "c"}},
      {"no args at all", "", {}},
  };
  for (const auto& c : cases) {
    const ArgMap got = inferArgsFromScript(c.script);
    EXPECT_EQ(keysFromMap(got), c.want) << c.comment;
    for (const auto& [name, description] : got) {
      EXPECT_EQ(description, "脚本参数 " + name) << c.comment;
    }
  }
}

TEST(InferArtifactFieldsTest, Cases) {
  struct Case {
    const char* comment;
    std::string script;
    StringList want;
  } cases[] = {
      {"empty script", "", {"rows"}},
      {"return rows once", "return rows", {"rows"}},
      {"words inside words", "return datasource", {"source", "data"}},
      {"browser contains rows", "return browser", {"rows"}},
      {"candidate order, not text order",
       "return {data, items, columns}",
       {"columns", "items", "data"}},
      {"no return or throw appends rows",
       "const payload = 1",
       {"payload", "rows"}},
      {"case-insensitive", "RETURN ITEMS", {"items"}},
      {"rethrow counts as throw", "rethrow(x)", {}},
      {"sheet_name", "return sheet_name", {"sheet_name"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inferArtifactFields(c.script), c.want) << c.comment;
  }
}

TEST(ScanRiskTest, Cases) {
  const std::string noReturn =
      "脚本未发现明显 return/throw 输出分支，运行后可能无法返回 payload";
  struct Case {
    const char* comment;
    std::string script;
    StringList want;
  } cases[] = {
      {"empty script", "", {noReturn}},
      {"clean script", "return 1", {}},
      {"earlier pattern named",
       "return fetch(u) && new XMLHttpRequest()",
       {"network_like: 检测到可疑片段 fetch("}},
      {"pattern capitals kept",
       "return new xmlhttprequest()",
       {"network_like: 检测到可疑片段 XMLHttpRequest"}},
      {"words inside words",
       "return prefetch(x)",
       {"network_like: 检测到可疑片段 fetch("}},
      {"regex exec is shell-like",
       "return /x/.exec(s)",
       {"shell_like: 检测到可疑片段 exec("}},
      {"window.open is network-like",
       "window.open(u); return 1",
       {"network_like: 检测到可疑片段 .open("}},
      {"expected_domain mention",
       "return expected_domain",
       {"expected_domain: 检测到可疑片段 expected_domain"}},
      {"categories in table order, closing note last",
       "document.evaluate(x); expected_domain; require('fs')",
       {"shell_like: 检测到可疑片段 require(",
        "xpath_like: 检测到可疑片段 document.evaluate",
        "expected_domain: 检测到可疑片段 expected_domain", noReturn}},
      {"first matching pattern of shell_like",
       "return process.env.shell",
       {"shell_like: 检测到可疑片段 process."}},
      {"jquery contains",
       "return $('a:contains(x)')",
       {"xpath_like: 检测到可疑片段 :contains("}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanRisk(c.script), c.want) << c.comment;
  }
}

TEST(ScriptAnalysisTest, LargeInputStaysLinear) {
  // A few megabytes of one long line with many near-matches must finish
  // promptly; quadratic scanning would not.
  std::string script;
  for (int i = 0; i < 200000; ++i) {
    script += "{ a, b ";  // opened destructuring that never closes
  }
  script += "args.last";
  const ArgMap got = inferArgsFromScript(script);
  EXPECT_EQ(keysFromMap(got), StringList{"last"});
}

}  // namespace
}  // namespace skill

namespace skill {
namespace {

// Words far into a large script are found as in a small one. Padding with
// blanks adds and removes no word.
TEST(ScriptAnalysisTest, LargeScriptsFindTheSameWords) {
  const std::string cases[] = {
      "",
      "return rows",
      "RETURN ITEMS; new XMLHttpRequest(); SHELL",
      "\xE2\x84\xAA"
      "ind: fetch( datasource",  // Kelvin sign before "ind"
      "CH\xC4\xB0LD_PROCESS and :CONTAINS( rethrow",  // capital dotted I
      "\xFF\xFE invalid bytes then document.evaluate",
      "payload sheet_name columns expected_domain WebSocket(",
  };
  const std::string padding(300 << 10, ' ');
  for (const std::string& script : cases) {
    const std::string large = padding + script + padding;
    EXPECT_EQ(inferArtifactFields(large), inferArtifactFields(script))
        << script;
    EXPECT_EQ(scanRisk(large), scanRisk(script)) << script;
  }
  EXPECT_EQ(scanRisk("CH\xC4\xB0LD_PROCESS; return"),
            StringList{"shell_like: 检测到可疑片段 child_process"});
}

// What findScriptWords must find: the words in the whole script
// lower-cased, searched one by one.
using reference::wordsByLowering;

void expectWordsByLowering(const std::string& script) {
  const std::vector<char> want = wordsByLowering(script);
  EXPECT_EQ(findScriptWords(script).Present, want)
      << ::testing::PrintToString(script);
  EXPECT_EQ(findScriptWords(script, WordScan::Portable).Present, want)
      << ::testing::PrintToString(script);
}

// The scans compare fingerprints of four bytes and ignore only ASCII case.
TEST(FindScriptWordsTest, WordsAreLowerCaseAsciiOfFourBytesOrMore) {
  for (const std::string& word : scriptWordList()) {
    EXPECT_GE(word.size(), 4u) << word;
    EXPECT_TRUE(isValidUtf8(word) && toLowerUnicode(word) == word) << word;
    for (const char c : word) {
      EXPECT_LT(static_cast<unsigned char>(c), 0x80) << word;
    }
  }
}

// Matching without regard to ASCII case equals searching the lower-cased
// script only because no other character lower-cases into ASCII.
TEST(FindScriptWordsTest, OnlyTwoCharactersLowerCaseIntoAscii) {
  std::string everyCharacter;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp < 0xD800 || cp > 0xDFFF) {
      appendUtf8(everyCharacter, cp);
    }
  }
  std::string ascii;
  for (const char c : toLowerUnicode(everyCharacter)) {
    if (static_cast<unsigned char>(c) < 0x80) {
      ascii.push_back(c);
    }
  }
  EXPECT_EQ(ascii, "ik");  // U+0130 and U+212A, in code point order
  EXPECT_EQ(toLowerUnicode("\xC4\xB0"), "i");
  EXPECT_EQ(toLowerUnicode("\xE2\x84\xAA"), "k");
}

TEST(FindScriptWordsTest, Cases) {
  const std::string cases[] = {
      "",
      "DoCuMeNt.EvAlUaTe",                 // mixed case
      "docu document.evaluat xpathresul",  // near misses
      "WEBSOC\xE2\x84\xAA"
      "ET(",                            // Kelvin sign lower-cases to k
      "\xC4\xB0TEMS and \xC4\xB0tems",  // dotted capital I to i
      "return \xE2\x84\xAA",            // Kelvin sign after the words
      "exec\xE2\x84\xAA(",              // ... which cannot join a word
      "\xFF\xFEsource\xE2\x84",         // invalid bytes, cut Kelvin sign
      "中文 data 中文 ROWS",
      "sheet\x7Fname sheet_name",  // DEL folds like "_" in the filter
      "\x0E"
      "ajax( .ajax(",  // a control character folds like "."
  };
  for (const std::string& script : cases) {
    expectWordsByLowering(script);
  }
}

// Each word, upper- and lower-case, at every offset of two 16-byte blocks,
// followed by a byte, as the last bytes of the script, and cut short by its
// end.
TEST(FindScriptWordsTest, WordsAtEveryOffset) {
  for (const std::string& word : scriptWordList()) {
    std::string upper = word;
    for (char& c : upper) {
      c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    for (size_t offset = 0; offset <= 33; ++offset) {
      const std::string before(offset, 'x');
      expectWordsByLowering(before + upper + "y");
      expectWordsByLowering(before + word);
      expectWordsByLowering(before + word.substr(0, word.size() - 1));
    }
  }
}

// Scripts made of words (mixed case, cut short, with the Kelvin sign or
// the dotted I in place of a letter), non-ASCII text, invalid bytes and
// runs of filler that move everything across block boundaries.
TEST(FindScriptWordsTest, AgreesWithLoweringOnGeneratedScripts) {
  const std::vector<std::string>& words = scriptWordList();
  const char* const pieces[] = {
      " ", "\n", "(",    ".",    "_",    ":",        "\x7F",     "\x0E",
      "é", "中", "\xFF", "\xE2", "\xC4", "\xE2\x84", "\xC4\xB0", "\xE2\x84\xAA",
      "K", "I",
  };
  std::mt19937 random(20240612);
  const auto below = [&](size_t n) { return random() % n; };
  for (int i = 0; i < 1500; ++i) {
    std::string script;
    for (size_t n = below(24); n > 0; --n) {
      const size_t kind = below(8);
      if (kind < 3) {
        std::string word = words[below(words.size())];
        for (char& c : word) {
          if (below(2) == 0 && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
          }
        }
        if (below(6) == 0) {
          word.resize(below(word.size()));
        }
        const size_t letter = word.find_first_of("kKiI");
        if (letter != std::string::npos && below(4) == 0) {
          const bool k = word[letter] == 'k' || word[letter] == 'K';
          word.replace(letter, 1, k ? "\xE2\x84\xAA" : "\xC4\xB0");
        }
        script += word;
      } else if (kind < 6) {
        script += pieces[below(std::size(pieces))];
      } else {
        script.append(below(40), 'x');
      }
    }
    expectWordsByLowering(script);
  }
}

}  // namespace
}  // namespace skill
