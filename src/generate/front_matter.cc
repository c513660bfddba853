// Front-matter reading through yaml-cpp, the only file that includes it;
// its exceptions are caught here.
#include "generate/front_matter.h"

#include <optional>

#include <yaml-cpp/yaml.h>

#include "core/text.h"

namespace skill {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// `line` without the blanks and carriage return that editors leave behind.
std::string_view trimLineEnd(std::string_view line) {
  while (!line.empty() &&
         (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// The text between the opening "---" line and the closing one; nullopt
// when either is missing.
std::optional<std::string_view> frontMatterBlock(std::string_view text) {
  if (startsWith(text, kBom)) {
    text.remove_prefix(kBom.size());
  }
  size_t feed = text.find('\n');
  if (feed == std::string_view::npos ||
      trimLineEnd(text.substr(0, feed)) != "---") {
    return std::nullopt;
  }
  const size_t start = feed + 1;
  size_t pos = start;
  while (pos < text.size()) {
    feed = text.find('\n', pos);
    const size_t end = feed == std::string_view::npos ? text.size() : feed;
    if (trimLineEnd(text.substr(pos, end - pos)) == "---") {
      return text.substr(start, pos - start);
    }
    pos = end + 1;
  }
  return std::nullopt;
}

FrontMatterField readField(const YAML::Node& map, const char* key) {
  FrontMatterField field;
  const YAML::Node value = map[key];
  if (!value.IsDefined()) {
    return field;
  }
  if (value.IsScalar()) {
    field.Is = FrontMatterField::State::Text;
    field.Text = value.Scalar();
  } else {
    field.Is = FrontMatterField::State::NotText;
  }
  return field;
}

}  // namespace

Result<FrontMatter> parseFrontMatter(std::string_view markdown) {
  const std::optional<std::string_view> block = frontMatterBlock(markdown);
  if (!block) {
    return Error{"SKILL.md 开头没有由 --- 行包围的 front matter"};
  }
  try {
    const YAML::Node root = YAML::Load(std::string(*block));
    if (!root.IsMap()) {
      return Error{"SKILL.md 的 front matter 不是键值映射"};
    }
    return FrontMatter{readField(root, "name"), readField(root, "description")};
  } catch (const YAML::Exception& e) {
    std::string message = "SKILL.md 的 front matter 不是合法的 YAML";
    if (!e.mark.is_null()) {
      // The block starts on the file's second line.
      message += "（第 " + std::to_string(e.mark.line + 2) + " 行）";
    }
    return Error{message + ": " + e.msg};
  }
}

}  // namespace skill
