// The implementation notes and asset notes documents.
#include "generate/notes.h"

#include <gtest/gtest.h>

#include "contract_of.h"

namespace skill {
namespace {

TEST(BuildReferenceNotesTest, WholeDocuments) {
  ArgMap two;
  two.set("page", "页码");
  two.set("keyword", "关键词");
  struct Case {
    const char* what;
    ArgMap args;
    StringList fields;
    std::string want;
  } cases[] = {
      // Empty lists leave the trailing space after the colon.
      {"empty lists",
       ArgMap(),
       {},
       "## Implementation Notes\n"
       "\n"
       "- skill_name: orders\n"
       "- tool: extract_orders\n"
       "- args: \n"
       "- artifact_fields: \n"
       "- generator: main\n"
       "- 说明: 保持脚本业务逻辑不变，仅包装与文档产出。\n"},
      // Names only, in insertion order; fields in list order.
      {"two args, two fields",
       two,
       {"id", "order title"},
       "## Implementation Notes\n"
       "\n"
       "- skill_name: orders\n"
       "- tool: extract_orders\n"
       "- args: page, keyword\n"
       "- artifact_fields: id, order title\n"
       "- generator: main\n"
       "- 说明: 保持脚本业务逻辑不变，仅包装与文档产出。\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        buildReferenceNotes(testing::contractOf(
            {"orders", "", "extract_orders", "", ""}, "", c.args, c.fields)),
        c.want)
        << c.what;
  }
}

TEST(BuildAssetNotesTest, WholeDocuments) {
  struct Case {
    std::string domain;
    std::string want;  // the expected_domain line's value
  } cases[] = {
      {"", "未设置"},
      {" \t\n", "未设置"},         // blank counts as unset
      {"\xE3\x80\x80", "未设置"},  // so does a full-width space
      {" shop.example.com ", " shop.example.com "},  // kept as passed
  };
  for (const auto& c : cases) {
    const std::string want =
        "## Asset Notes\n\n- skill_name: orders\n"
        "- expected_domain: " +
        c.want +
        "\n"
        "- mode: full\n"
        "- 资源仅使用本地相对文档，不包含远程 markdown 链接。\n";
    EXPECT_EQ(buildAssetNotes(testing::contractOf(
                  {"orders", "", "", "", c.domain}, "full")),
              want)
        << c.domain;
  }
}

}  // namespace
}  // namespace skill
