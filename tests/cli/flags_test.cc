// Tests for reading the command-line options and for the usage listing.
#include "cli/flags.h"

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace skill {
namespace {

// The program name appears in the usage header, which every error and help message carries in
// full.
const std::string kProgram = "skill-convertor";

// Every field, so that one comparison covers the whole record.
std::string describe(const CliOptions& o) {
  std::ostringstream os;
  for (const std::string* text :
       {&o.JsScriptPath, &o.JsScriptCode, &o.SkillName, &o.SkillDomain,
        &o.SkillUseCase, &o.ToolName, &o.ToolDescription, &o.ArgSpec,
        &o.ArtifactFields, &o.PreferredMode, &o.SkillRoot, &o.Host}) {
    os << ::testing::PrintToString(*text) << " ";
  }
  os << "write=" << o.Write << " no-ai=" << o.NoAi << " serve=" << o.Serve
     << " port=" << o.Port;
  return os.str();
}

std::string joinArgs(const std::vector<std::string>& args) {
  return ::testing::PrintToString(args);
}

TEST(ParseCommandLineTest, Accepted) {
  struct Case {
    std::vector<std::string> Args;
    // A null Edit means the expected record is the defaults.
    void (*Edit)(CliOptions&);  // turns the defaults into the expected record
  } cases[] = {
      {{}, nullptr},  // defaults
      {{"-write"}, [](CliOptions& o) { o.Write = true; }},
      {{"--write"}, [](CliOptions& o) { o.Write = true; }},
      {{"-skill-name=orders"}, [](CliOptions& o) { o.SkillName = "orders"; }},
      {{"--skill-name", "orders"},
       [](CliOptions& o) { o.SkillName = "orders"; }},
      {{"-skill-name=a=b"},
       [](CliOptions& o) { o.SkillName = "a=b"; }},  // split at the first "="
      // The next argument is the value whatever it looks like.
      {{"-skill-name", "-write"},
       [](CliOptions& o) { o.SkillName = "-write"; }},
      // An empty next argument is a value too; reading goes on after it.
      {{"-tool-name", "", "-write"}, [](CliOptions& o) { o.Write = true; }},
      {{"-preferred-mode="}, [](CliOptions& o) { o.PreferredMode = ""; }},
      {{"-skill-root", " x "},
       [](CliOptions& o) { o.SkillRoot = " x "; }},  // not trimmed
      {{"-write=false"}, [](CliOptions& o) { o.Write = false; }},
      {{"-write", "-write=0"},
       [](CliOptions& o) { o.Write = false; }},  // last one wins
      {{"-no-ai=T"}, [](CliOptions& o) { o.NoAi = true; }},
      {{"-serve=1", "--no-ai=True"},
       [](CliOptions& o) {
         o.NoAi = true;
         o.Serve = true;
       }},
      {{"-write=TRUE", "-write=F"}, [](CliOptions& o) { o.Write = false; }},
      {{"-skill-name=a", "--skill-name", "b"},
       [](CliOptions& o) { o.SkillName = "b"; }},
      // A boolean never takes the next argument: "false" ends the options.
      {{"-write", "false", "-serve"}, [](CliOptions& o) { o.Write = true; }},
      {{"convert", "-write"}, nullptr},  // positional first
      {{"-", "-write"}, nullptr},        // "-" alone is positional
      {{"-serve", "--", "-write"}, [](CliOptions& o) { o.Serve = true; }},
      {{"--", "-bogus"}, nullptr},
      {{"-host", "0.0.0.0", "-port", "9000", "extra", "-bogus"},
       [](CliOptions& o) {
         o.Host = "0.0.0.0";
         o.Port = 9000;
       }},
      {{"-js-script-path=a.js", "-js-script-code", "x()", "-skill-domain=d",
        "-skill-use-case=u", "-tool-description=t", "-arg-spec=a,b",
        "-artifact-fields=f"},
       [](CliOptions& o) {
         o.JsScriptPath = "a.js";
         o.JsScriptCode = "x()";
         o.SkillDomain = "d";
         o.SkillUseCase = "u";
         o.ToolDescription = "t";
         o.ArgSpec = "a,b";
         o.ArtifactFields = "f";
       }},
  };
  for (const Case& c : cases) {
    CliOptions want;
    if (c.Edit != nullptr) {
      c.Edit(want);
    }
    const ParsedCommandLine got = parseCommandLine(kProgram, c.Args);
    EXPECT_EQ(got.Outcome, ParseOutcome::Run) << joinArgs(c.Args);
    EXPECT_EQ(got.Stderr, "") << joinArgs(c.Args);
    EXPECT_EQ(describe(got.Options), describe(want)) << joinArgs(c.Args);
  }
}

TEST(ParseCommandLineTest, Ports) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    std::string Value;
    int64_t Want;
  } cases[] = {
      {"80", 80},
      {"+80", 80},
      {"-1", -1},
      {"0", 0},
      {"0x1F", 31},
      {"0X1f", 31},
      {"017", 15},  // leading 0: octal
      {"0o17", 15},
      {"0O17", 15},
      {"0b11", 3},
      {"0B11", 3},
      {"1_000", 1000},
      {"0x_1F", 31},  // the prefix counts as a digit
      {"0_17", 15},
      {"-0x10", -16},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"0x7fffffffffffffff", kMax},
  };
  for (const Case& c : cases) {
    // The joined "=" form and the separate-argument form must give the same value.
    const ParsedCommandLine joined =
        parseCommandLine(kProgram, {"-port=" + c.Value});
    EXPECT_EQ(joined.Outcome, ParseOutcome::Run) << c.Value << joined.Stderr;
    EXPECT_EQ(joined.Options.Port, c.Want) << c.Value;
    const ParsedCommandLine separate =
        parseCommandLine(kProgram, {"--port", c.Value});
    EXPECT_EQ(separate.Options.Port, c.Want) << c.Value;
  }
}

TEST(ParseCommandLineTest, Errors) {
  struct Case {
    std::vector<std::string> Args;
    // The first line of the message; stderr must equal it plus a newline and the whole usage
    // listing.
    std::string Message;  // first line; the usage listing follows
  } cases[] = {
      {{"-bogus"}, "flag provided but not defined: -bogus"},
      {{"--bogus=1"}, "flag provided but not defined: -bogus"},
      {{"-write", "-Write"}, "flag provided but not defined: -Write"},
      {{"-skill-name"}, "flag needs an argument: -skill-name"},
      {{"-write", "--port"}, "flag needs an argument: -port"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-write=yes"},
       R"(invalid boolean value "yes" for -write: parse error)"},
      {{"-no-ai="}, R"(invalid boolean value "" for -no-ai: parse error)"},
      {{"-serve=tRUE"},
       R"(invalid boolean value "tRUE" for -serve: parse error)"},
      {{"-port", "abc"}, R"(invalid value "abc" for flag -port: parse error)"},
      {{"-port="}, R"(invalid value "" for flag -port: parse error)"},
      {{"-port=_1"}, R"(invalid value "_1" for flag -port: parse error)"},
      {{"-port=1__0"}, R"(invalid value "1__0" for flag -port: parse error)"},
      {{"-port=1_"}, R"(invalid value "1_" for flag -port: parse error)"},
      {{"-port=08"}, R"(invalid value "08" for flag -port: parse error)"},
      {{"-port=0x"}, R"(invalid value "0x" for flag -port: parse error)"},
      {{"-port=0b2"}, R"(invalid value "0b2" for flag -port: parse error)"},
      {{"-port=0x1G"}, R"(invalid value "0x1G" for flag -port: parse error)"},
      {{"-port=1.5"}, R"(invalid value "1.5" for flag -port: parse error)"},
      {{"-port= 80"}, R"(invalid value " 80" for flag -port: parse error)"},
      {{"-port=+"}, R"(invalid value "+" for flag -port: parse error)"},
      {{"-port=--1"}, R"(invalid value "--1" for flag -port: parse error)"},
      {{"-port=9223372036854775808"},
       R"(invalid value "9223372036854775808" for flag -port: value out of range)"},
      {{"-port=-9223372036854775809"},
       R"(invalid value "-9223372036854775809" for flag -port: value out of range)"},
      {{"-port=0x10000000000000000"},
       R"(invalid value "0x10000000000000000" for flag -port: value out of range)"},
      // The overflow is noticed before the bad character.
      {{"-port=99999999999999999999x"},
       R"(invalid value "99999999999999999999x" for flag -port: value out of range)"},
      // Values are quoted with escapes; printable non-ASCII text stays.
      {{"-port", "8\t\"0\"\\"},
       R"(invalid value "8\t\"0\"\\" for flag -port: parse error)"},
      {{"-port", "\xFF\x01\x7F"},
       R"(invalid value "\xff\x01\x7f" for flag -port: parse error)"},
      {{"-port", "端口\xE3\x80\x80\xEF\xBB\xBF"},
       R"(invalid value "端口\u3000\ufeff" for flag -port: parse error)"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine got = parseCommandLine(kProgram, c.Args);
    EXPECT_EQ(got.Outcome, ParseOutcome::Error) << joinArgs(c.Args);
    EXPECT_EQ(got.Stderr, c.Message + "\n" + usageText(kProgram))
        << joinArgs(c.Args);
  }
}

TEST(ParseCommandLineTest, Help) {
  // "-help=1" asks for help as well; in the last case -bogus after -h causes no error because
  // reading ends at -h.
  const std::vector<std::string> cases[] = {
      {"-h"},
      {"--h"},
      {"-help"},
      {"--help"},
      {"-help=1"},
      {"-write", "-h", "-bogus"},  // reading stops at the help request
  };
  for (const std::vector<std::string>& args : cases) {
    const ParsedCommandLine got = parseCommandLine(kProgram, args);
    EXPECT_EQ(got.Outcome, ParseOutcome::Help) << joinArgs(args);
    EXPECT_EQ(got.Stderr, usageText(kProgram)) << joinArgs(args);
  }
  // After a positional argument "-h" is not read at all.
  EXPECT_EQ(parseCommandLine(kProgram, {"x", "-h"}).Outcome, ParseOutcome::Run);
}

TEST(UsageTextTest, ListsEveryOptionByName) {
  // Options are listed in name order, booleans without a type word and each followed by an empty
  // description line, with the default in parentheses where there is one.
  EXPECT_EQ(usageText("./bin/skill-convertor"),
            "Usage of ./bin/skill-convertor:\n"
            "  -arg-spec string\n    \t\n"
            "  -artifact-fields string\n    \t\n"
            "  -batch string\n    \t\n"
            "  -check string\n    \t\n"
            "  -host string\n    \t (default \"127.0.0.1\")\n"
            "  -jobs int\n    \t\n"
            "  -js-script-code string\n    \t\n"
            "  -js-script-path string\n    \t\n"
            "  -no-ai\n    \t\n"
            "  -port int\n    \t (default 8787)\n"
            "  -preferred-mode string\n    \t (default \"compact\")\n"
            "  -serve\n    \t\n"
            "  -skill-domain string\n    \t\n"
            "  -skill-name string\n    \t\n"
            "  -skill-root string\n    \t (default \"skills\")\n"
            "  -skill-use-case string\n    \t\n"
            "  -tool-description string\n    \t\n"
            "  -tool-name string\n    \t\n"
            "  -write\n    \t\n");
}

}  // namespace
}  // namespace skill
