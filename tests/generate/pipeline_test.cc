// The conversion as a pure function: blank scripts, names, choices,
// validation, the target folder and how it asks the model.
#include "generate/pipeline.h"

#include <gtest/gtest.h>

namespace skill {
namespace {

// The model is never asked unless a test turns AI use on and says so.
Result<SkillResult> convert(ConversionInput in) {
  // The call returns an empty AiCallResult after recording the failure, so the conversion still
  // completes and the test's own checks run.
  return generateSkillPackage(
      std::move(in), [](const JsonValue&, const AiConfig&) -> AiCallResult {
        ADD_FAILURE() << "the model was asked";
        return {};
      });
}

ConversionInput codeInput(std::string code) {
  ConversionInput in;
  in.ScriptCode = std::move(code);
  in.PreferredMode = "compact";
  in.SkillRoot = "skills";
  return in;
}

// Reads a string member of the skill_contract object in the result's metadata.
std::string contractString(const SkillResult& r, const char* key) {
  return r.Metadata["skill_contract"][key].get<std::string>();
}

TEST(PipelineTest, BlankScripts) {
  // U+3000, an ideographic space, counts as blank, so the blank check covers more than ASCII
  // whitespace.
  for (const char* blank : {"", "   ", " \n\t\r\n", "\u3000"}) {
    Result<SkillResult> got = convert(codeInput(blank));
    ASSERT_FALSE(got.ok()) << blank;
    EXPECT_EQ(got.error().Message, "脚本内容为空") << blank;
  }
}

// Names come from the skill name, or else the path's base name without .js, or else
// "converted-skill". For example, "dir/My Script.min.js" gives skill "my-script-min" and tool
// "extract_my_script_min". A given but blank name yields "skill" and does not fall back to the
// path.
TEST(PipelineTest, Names) {
  struct Case {
    const char* comment;
    std::string skillName;
    std::string path;
    std::string toolName;
    std::string wantSkill;
    std::string wantTool;
  } cases[] = {
      {"from the path", "", "dir/My Script.min.js", "", "my-script-min",
       "extract_my_script_min"},
      {"no name, no path", "", "", "", "converted-skill",
       "extract_converted_skill"},
      {"blank name", "   ", "dir/x.js", "", "skill", "extract_skill"},
      {"last element only", "team/orders", "", "", "orders", "extract_orders"},
      {"no second prefix", "extract-orders", "", "", "extract-orders",
       "extract_orders"},
      {"one doubled prefix removed", "x", "", "extract_extract_extract_rows",
       "x", "extract_extract_rows"},
      {"digit-first tool name", "orders", "", "2fa code", "orders",
       "extract_orders_2fa_code"},
  };
  for (const auto& c : cases) {
    ConversionInput r = codeInput("return 1");
    r.SkillName = c.skillName;
    r.ScriptPath = c.path;
    r.ToolName = c.toolName;
    Result<SkillResult> got = convert(r);
    ASSERT_TRUE(got.ok()) << c.comment << ": " << got.error().Message;
    EXPECT_EQ(got->SkillName, c.wantSkill) << c.comment;
    EXPECT_EQ(contractString(*got, "tool_name"), c.wantTool) << c.comment;
    EXPECT_EQ(got->Files.count("scripts/" + c.wantTool + ".js"), 1u)
        << c.comment;
  }
}

// Only the exact mode "full" blocks. "Full" and " full" pass without the warning or the blocking
// reason.
TEST(PipelineTest, FullModeWithoutFieldsWarnsAndBlocks) {
  struct Case {
    std::string mode;
    bool blocked;
  } cases[] = {{"full", true}, {"Full", false}, {" full", false}};
  for (const auto& c : cases) {
    // A script that returns and names no candidate field infers nothing.
    ConversionInput r = codeInput("return 1");
    r.PreferredMode = c.mode;
    Result<SkillResult> got = convert(r);
    ASSERT_TRUE(got.ok());
    const std::string warn =
        "WARN: 当前未识别到结构化 artifact 字段，建议手工补充";
    // The empty check keeps back() from being called on an empty list.
    EXPECT_EQ(!got->Validation.empty() && got->Validation.back() == warn,
              c.blocked)
        << c.mode;
    EXPECT_EQ(got->BlockingReason,
              c.blocked
                  ? "无法可靠推断 artifact_fields，建议补充脚本返回字段说明"
                  : "")
        << c.mode;
  }
}

// The domain URL is reduced to its host, and the script's trailing blank lines are cut to a single
// newline in the written file.
TEST(PipelineTest, ValidationAndChoices) {
  ConversionInput r =
      codeInput("const x = fetch(args.url);\nreturn rows\n\n\n");
  r.SkillDomain = "https://shop.example/list";
  r.ArtifactFields = {"title", "price"};
  r.ArgSpec.set("url", "the page");
  r.ArgSpec.set("extra", "given only");
  Result<SkillResult> got = convert(r);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(
      got->Validation,
      (StringList{"PASS: 基础文件结构字段已生成",
                  "PASS: kind 已固定为 browser_script",
                  "PASS: 命令参数已映射为 [tools.args]",
                  "PASS: expected_domain 已在 contract 中声明为 shop.example",
                  "WARN: 存在高风险文本片段，需人工复核"}));
  EXPECT_EQ(got->RiskCheck, StringList{"network_like: 检测到可疑片段 fetch("});
  const JsonValue& contract = got->Metadata["skill_contract"];
  // Inferred "url" comes first and given-only "extra" after it. "url" appears once although it is
  // both read and given.
  EXPECT_EQ(contract["arguments"], JsonValue({"url", "extra"}));
  EXPECT_EQ(contract["artifact_fields"], JsonValue({"title", "price"}));
  EXPECT_EQ(contract["expected_domain"], "shop.example");
  EXPECT_EQ(contract["failure_modes"],
            JsonValue({"blocked_page: 登录/验证码/反爬场景要抛错",
                       "partial_data: 数据不足要在注释或结果中说明"}));
  EXPECT_EQ(got->Files.at("scripts/extract_converted_skill.js"),
            "const x = fetch(args.url);\nreturn rows\n");
  EXPECT_FALSE(got->AIAttempted);
  EXPECT_FALSE(got->AIUsed);
  // With AI off, the attempt flag stays false and the reason names the request.
  EXPECT_EQ(got->AIFallbackReason, "AI disabled by request");
}

// Only trailing '\n' characters are stripped before one newline is appended. So "return 1\n\r\n\n"
// loses its last '\n' and stops at '\r', giving "return 1\n\r\n".
TEST(PipelineTest, ScriptEndings) {
  struct Case {
    std::string code;
    std::string want;
  } cases[] = {
      {"return 1\n\n\n", "return 1\n"},
      {"return 1\r\n", "return 1\r\n"},
      {"return 1", "return 1\n"},
      {"return 1\n\r\n\n", "return 1\n\r\n"},
  };
  for (const auto& c : cases) {
    Result<SkillResult> got = convert(codeInput(c.code));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->Files.at("scripts/extract_converted_skill.js"), c.want);
  }
}

// The root is cleaned before the skill name is joined: "./" and the trailing slash are dropped. An
// empty root leaves just the name.
TEST(PipelineTest, TargetDir) {
  ConversionInput r = codeInput("return 1");
  r.SkillName = "demo";
  r.SkillRoot = "/tmp/out/./pkgs/";
  Result<SkillResult> got = convert(r);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->TargetDir, "/tmp/out/pkgs/demo");

  r.SkillRoot = "";
  got = convert(r);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->TargetDir, "demo");
}

// The model is one call the conversion makes, with the context and the
// settings it was given; what the call returns decides the AI fields.
TEST(PipelineTest, AsksTheModelThroughTheGivenCall) {
  ConversionInput in = codeInput("return args.page;");
  in.SkillName = "orders";
  in.UseAi = true;
  in.Ai.BaseURL = "http://model.invalid/v1";
  in.Ai.Model = "m";
  JsonValue asked;
  std::string askedModel;
  // The call receives the context and the AiConfig as given. The context's tool_name is the one
  // derived from the skill name, before the model's proposal is applied.
  Result<SkillResult> got =
      generateSkillPackage(in, [&](const JsonValue& ctx, const AiConfig& ai) {
        asked = ctx;
        askedModel = ai.Model;
        AiCallResult call;
        call.Attempted = true;
        // A result holding only a tool name and a risk counts as usable. "list orders" is then
        // normalised to list_orders, and the risk is appended last.
        call.Generated = AIGenerated{};
        call.Generated->ToolName = "list orders";
        call.Generated->RiskCheck = {"model: 注意"};
        return call;
      });
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(askedModel, "m");
  EXPECT_EQ(asked["skill_name"], "orders");
  EXPECT_EQ(asked["tool_name"], "extract_orders");
  EXPECT_EQ(asked["script_snippet"], "return args.page;");
  EXPECT_EQ(asked["inferred_args"], JsonValue({"page"}));
  EXPECT_EQ(asked["preferred_mode"], "compact");
  EXPECT_TRUE(got->AIAttempted);
  EXPECT_TRUE(got->AIUsed);
  EXPECT_EQ(got->AIFallbackReason, "");
  EXPECT_EQ(contractString(*got, "tool_name"), "list_orders");
  EXPECT_EQ(got->RiskCheck.back(), "model: 注意");

  // An attempted call with a reason and no Generated value leaves the derived names in place and
  // passes the reason through unchanged.
  got = generateSkillPackage(in, [](const JsonValue&, const AiConfig&) {
    AiCallResult call;
    call.Attempted = true;
    call.FallbackReason = "AI request failed: timeout";
    return call;
  });
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->AIAttempted);
  EXPECT_FALSE(got->AIUsed);
  EXPECT_EQ(got->AIFallbackReason, "AI request failed: timeout");
  EXPECT_EQ(contractString(*got, "tool_name"), "extract_orders");
}

// The estimate grows with the script and, far more, with each argument read
// (every one becomes document lines and a result name); repeated reads of
// one name count each time, so it never needs the names themselves.
TEST(EstimateConversionBytesTest, ScriptAndArgumentReads) {
  // Each script byte counts 6, and each argument read adds 224. For example, "args.a; args.a;
  // args.b" is 22 bytes with three reads: 132 + 672. Destructuring two names from args counts as
  // two reads.
  struct Case {
    std::string Script;
    size_t Want;
  } cases[] = {
      {"", 0},
      {"return 1", 6 * 8},
      {"return args.a", 6 * 13 + 224},
      {"args.a; args.a; args.b", 6 * 22 + 3 * 224},
      {"const { a, b } = args;", 6 * 22 + 2 * 224},
      {"myargs.a", 6 * 8},  // not a read of the arguments
  };
  for (const Case& c : cases) {
    EXPECT_EQ(estimateConversionBytes(c.Script), c.Want) << c.Script;
  }
}

}  // namespace
}  // namespace skill
