// Declares skill-convertor's options in one table and reads the command line
// against it.
#include "cli/flags.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "core/utf8.h"

namespace skill {
namespace {

// The option's kind follows from the type of the field it fills.
using OptionField = std::variant<std::string CliOptions::*, bool CliOptions::*,
                                 int64_t CliOptions::*>;

struct OptionSpec {
  std::string_view Name;
  OptionField Field;
};

// Every option in declaration order.
std::span<const OptionSpec> optionTable() {
  static const OptionSpec kOptions[] = {
      {"js-script-path", &CliOptions::JsScriptPath},
      {"js-script-code", &CliOptions::JsScriptCode},
      {"skill-name", &CliOptions::SkillName},
      {"skill-domain", &CliOptions::SkillDomain},
      {"skill-use-case", &CliOptions::SkillUseCase},
      {"tool-name", &CliOptions::ToolName},
      {"tool-description", &CliOptions::ToolDescription},
      {"arg-spec", &CliOptions::ArgSpec},
      {"artifact-fields", &CliOptions::ArtifactFields},
      {"preferred-mode", &CliOptions::PreferredMode},
      {"write", &CliOptions::Write},
      {"skill-root", &CliOptions::SkillRoot},
      {"no-ai", &CliOptions::NoAi},
      {"serve", &CliOptions::Serve},
      {"host", &CliOptions::Host},
      {"port", &CliOptions::Port},
      {"check", &CliOptions::Check},
      {"batch", &CliOptions::Batch},
      {"jobs", &CliOptions::Jobs},
  };
  return kOptions;
}

const OptionSpec* findOption(std::string_view name) {
  for (const OptionSpec& option : optionTable()) {
    if (option.Name == name) {
      return &option;
    }
  }
  return nullptr;
}

constexpr char kLowerHex[] = "0123456789abcdef";

void appendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kLowerHex[(value >> shift) & 0xF]);
  }
}

// Whether a character is shown as itself inside a quoted value: graphic
// characters and the ASCII space. Controls, non-ASCII spaces, the common
// invisible format characters and the two non-characters at the end of the
// basic plane are escaped so that a message never hides part of a value.
bool isPrintable(char32_t cp) {
  if (cp < 0x80) {
    return cp >= 0x20 && cp != 0x7F;
  }
  if (cp < 0xA0 || isUnicodeSpace(cp)) {
    return false;
  }
  const bool format = cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
                      (cp >= 0x202A && cp <= 0x202E) ||
                      (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
  return !format && cp != 0xFFFE && cp != 0xFFFF;
}

// `s` as a double-quoted, escaped literal, the way option messages show
// values: \" \\ and the C escapes, \xNN for control and invalid bytes,
// \uNNNN or \UNNNNNNNN for other characters that are not printable.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t pos = 0; pos < s.size();) {
    const DecodedChar c = decodeChar(s, pos);
    const char32_t cp = c.CodePoint;
    if (c.Width == 1 && cp == kReplacementChar) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[pos]), 2);
    } else if (cp == '"' || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (isPrintable(cp)) {
      out.append(s.substr(pos, c.Width));
    } else if (cp == '\a') {
      out += "\\a";
    } else if (cp == '\b') {
      out += "\\b";
    } else if (cp == '\f') {
      out += "\\f";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\v') {
      out += "\\v";
    } else if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      appendHex(out, cp, 2);
    } else if (cp < 0x10000) {
      out += "\\u";
      appendHex(out, cp, 4);
    } else {
      out += "\\U";
      appendHex(out, cp, 8);
    }
    pos += c.Width;
  }
  out.push_back('"');
  return out;
}

std::optional<bool> parseBool(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" ||
      v == "True") {
    return true;
  }
  if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" ||
      v == "False") {
    return false;
  }
  return std::nullopt;
}

// Underscores may only separate digits (a base prefix counts as a digit).
bool underscoresWellPlaced(std::string_view s) {
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' other
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0') {
    const char p = static_cast<char>(s[1] | 0x20);
    if (p == 'b' || p == 'o' || p == 'x') {
      i = 2;
      saw = '0';
      hex = p == 'x';
    }
  }
  for (; i < s.size(); ++i) {
    const char c = s[i];
    const char lower = static_cast<char>(c | 0x20);
    if ((c >= '0' && c <= '9') || (hex && lower >= 'a' && lower <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') {
        return false;
      }
      saw = '_';
    } else {
      if (saw == '_') {
        return false;
      }
      saw = '!';
    }
  }
  return saw != '_';
}

enum class IntStatus { Ok, Syntax, Range };

// Reads an integer literal with an optional sign and a base prefix ("0x",
// "0o", "0b", or a leading "0" for octal), underscores allowed between
// digits. An overflow is reported as soon as the digits exceed 64 bits, even
// when a bad character follows.
IntStatus parseIntLiteral(std::string_view s, int64_t& out) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) {
    return IntStatus::Syntax;
  }
  const std::string_view literal = s;
  uint64_t base = 10;
  if (s[0] == '0') {
    const char p = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : 0;
    base = p == 'b' ? 2 : p == 'o' ? 8 : p == 'x' ? 16 : 8;
    s.remove_prefix(p == 'b' || p == 'o' || p == 'x' ? 2 : 1);
  }
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  uint64_t n = 0;
  bool underscores = false;
  for (const char c : s) {
    const char lower = static_cast<char>(c | 0x20);
    uint64_t digit = 0;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<uint64_t>(c - '0');
    } else if (lower >= 'a' && lower <= 'z') {
      digit = static_cast<uint64_t>(lower - 'a' + 10);
    } else {
      return IntStatus::Syntax;
    }
    if (digit >= base) {
      return IntStatus::Syntax;
    }
    if (n >= cutoff) {
      return IntStatus::Range;
    }
    n *= base;
    if (n + digit < n) {
      return IntStatus::Range;
    }
    n += digit;
  }
  if (underscores && !underscoresWellPlaced(literal)) {
    return IntStatus::Syntax;
  }
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (negative ? n > kLimit : n >= kLimit) {
    return IntStatus::Range;
  }
  out = negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
  return IntStatus::Ok;
}

// Stores `value` into the option's field; an error message when it does not
// parse.
std::optional<std::string> setValue(const OptionSpec& option,
                                    const std::string& value,
                                    CliOptions& options) {
  const std::string name(option.Name);
  if (const auto* text =
          std::get_if<std::string CliOptions::*>(&option.Field)) {
    options.*(*text) = value;
    return std::nullopt;
  }
  if (const auto* flag = std::get_if<bool CliOptions::*>(&option.Field)) {
    const std::optional<bool> b = parseBool(value);
    if (!b) {
      return "invalid boolean value " + quote(value) + " for -" + name +
             ": parse error";
    }
    options.*(*flag) = *b;
    return std::nullopt;
  }
  int64_t number = 0;
  switch (parseIntLiteral(value, number)) {
    case IntStatus::Ok:
      options.*std::get<int64_t CliOptions::*>(option.Field) = number;
      return std::nullopt;
    case IntStatus::Syntax:
      return "invalid value " + quote(value) + " for flag -" + name +
             ": parse error";
    case IntStatus::Range:
      break;
  }
  return "invalid value " + quote(value) + " for flag -" + name +
         ": value out of range";
}

}  // namespace

std::string usageText(const std::string& programName) {
  std::vector<const OptionSpec*> sorted;
  for (const OptionSpec& option : optionTable()) {
    sorted.push_back(&option);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const OptionSpec* a, const OptionSpec* b) {
              return a->Name < b->Name;
            });
  const CliOptions defaults;
  std::string out = "Usage of " + programName + ":\n";
  for (const OptionSpec* option : sorted) {
    out += "  -" + std::string(option->Name);
    std::string defaultPart;
    if (const auto* text =
            std::get_if<std::string CliOptions::*>(&option->Field)) {
      out += " string";
      if (!(defaults.*(*text)).empty()) {
        defaultPart = " (default " + quote(defaults.*(*text)) + ")";
      }
    } else if (const auto* flag =
                   std::get_if<bool CliOptions::*>(&option->Field)) {
      if (defaults.*(*flag)) {
        defaultPart = " (default true)";
      }
    } else {
      out += " int";
      const int64_t number =
          defaults.*std::get<int64_t CliOptions::*>(option->Field);
      if (number != 0) {
        defaultPart = " (default " + std::to_string(number) + ")";
      }
    }
    // The usage texts are empty, so only the default follows the tab.
    out += "\n    \t" + defaultPart + "\n";
  }
  return out;
}

ParsedCommandLine parseCommandLine(const std::string& programName,
                                   const std::vector<std::string>& args) {
  ParsedCommandLine result;
  const auto fail = [&](const std::string& message) {
    result.Outcome = ParseOutcome::Error;
    result.Stderr = message + "\n" + usageText(programName);
    return result;
  };
  size_t next = 0;
  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg.size() < 2 || arg[0] != '-') {
      break;
    }
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {
        break;  // "--" ends the options
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail("bad flag syntax: " + arg);
    }
    ++next;
    std::optional<std::string> value;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionSpec* option = findOption(name);
    if (option == nullptr) {
      if (name == "h" || name == "help") {
        result.Outcome = ParseOutcome::Help;
        result.Stderr = usageText(programName);
        return result;
      }
      return fail("flag provided but not defined: -" + name);
    }
    // A boolean never takes the next argument: "-write false" leaves
    // "false" as the first positional argument.
    if (std::holds_alternative<bool CliOptions::*>(option->Field)) {
      if (!value) {
        value = "true";
      }
    } else if (!value) {
      if (next == args.size()) {
        return fail("flag needs an argument: -" + name);
      }
      value = args[next++];
    }
    if (std::optional<std::string> error =
            setValue(*option, *value, result.Options)) {
      return fail(*error);
    }
  }
  return result;
}

}  // namespace skill
