// Checks a skill package as found on disk (after people edited it, or as a
// model proposed it) against what the runtime needs to load it, without
// touching the disk itself: the caller supplies the files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/file_look.h"
#include "core/json.h"
#include "core/text.h"

namespace skill {

// Gives the look of the file at `relativePath` (elements separated by "/")
// inside the package folder; the text only when `read` is FileRead::Text.
using PackageReader =
    std::function<FileLook(std::string_view relativePath, FileRead read)>;

struct PackageCheck {
  // One line per finding, starting with "PASS: ", "WARN: " or "ERROR: ",
  // in the order the checks run.
  StringList Findings;

  // True when no finding is an ERROR.
  bool ok() const;
};

// Runs every check in order: SKILL.toml parses; [skill] has name,
// description and version strings; exactly one [[tools]] entry of kind
// browser_script whose command is a non-empty regular file inside the
// package; argument values are strings; prompts belong to the tool;
// SKILL.md has YAML front matter naming the same skill, and names the same
// tool and command; the command is scripts/<tool>.js and both notes exist.
// Asks `read` for the text of SKILL.toml and SKILL.md only; of the script
// and the notes it needs only the kind and size.
PackageCheck checkPackage(const PackageReader& read);

// The report as a JSON object with the keys "package_dir", "ok" and
// "findings" in that order, no line feed after it.
std::string writePackageCheckJson(std::string_view packageDir,
                                  const PackageCheck& check, JsonStyle style);

}  // namespace skill
