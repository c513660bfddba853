// Reads the front matter of a SKILL.md text: the YAML block between the
// "---" line that opens the document and the next "---" line.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace skill {

// One front-matter field as the check compares it.
struct FrontMatterField {
  enum class State {
    Missing,  // no such key
    NotText,  // null, a list or a mapping
    Text,     // a scalar; Text holds it as written, tags ignored
  };
  State Is = State::Missing;
  std::string Text;
};

struct FrontMatter {
  FrontMatterField Name;
  FrontMatterField Description;
};

// The name and description of the front matter of `markdown`. Fails, with
// a sentence that names SKILL.md, when the text does not open with a "---"
// line closed by another (a byte-order mark, trailing blanks and carriage
// returns are allowed on both), when the block is not YAML (the line
// counted in the whole file, and the reader's message), or when it is not
// a mapping.
Result<FrontMatter> parseFrontMatter(std::string_view markdown);

}  // namespace skill
