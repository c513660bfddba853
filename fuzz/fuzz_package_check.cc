// Fuzzes the package check on packages held in memory: the input is the
// text of SKILL.toml, a NUL byte, and the text of SKILL.md; every other file
// a command may name exists with one byte. The check never crashes or
// hangs, every finding is a PASS, WARN or ERROR line, ok() agrees with the
// lines, and the report is JSON that reads back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/text.h"
#include "fuzz_check.h"
#include "generate/package_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using skill::fuzz::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string toml(input.substr(0, nul));
  const std::string md(nul == std::string_view::npos ? std::string_view()
                                                     : input.substr(nul + 1));
  const skill::PackageCheck report =
      skill::checkPackage([&](std::string_view path, skill::FileRead read) {
        skill::FileLook look;
        look.Kind = skill::FileKind::Regular;
        look.Size = 1;
        if (read == skill::FileRead::Text) {
          look.Text = path == "SKILL.toml" ? toml
                      : path == "SKILL.md" ? md
                                           : std::string("x");
          look.Size = look.Text->size();
        }
        return look;
      });
  check(!report.Findings.empty(), "a check finds something");
  bool error = false;
  for (const std::string& line : report.Findings) {
    check(skill::startsWith(line, "PASS: ") ||
              skill::startsWith(line, "WARN: ") ||
              skill::startsWith(line, "ERROR: "),
          "a finding starts with its level", line);
    error = error || skill::startsWith(line, "ERROR: ");
  }
  check(report.ok() == !error, "ok() is true exactly without an ERROR");
  const std::string json =
      skill::writePackageCheckJson("/pkg", report, skill::JsonStyle::Compact);
  check(skill::parseJson(json).ok(), "the report reads back", json);
  return 0;
}
