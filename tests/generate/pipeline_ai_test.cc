// The conversion with the model's proposal, against a real HTTP model on
// 127.0.0.1: which items the proposal replaces, how its documents are
// mended, the context the model is sent, and falling back on an unusable
// reply.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contract_of.h"
#include "core/json.h"
#include "generate/notes.h"
#include "generate/package_io.h"
#include "generate/skill_md.h"
#include "generate/skill_toml.h"
#include "support/fake_model_server.h"
#include "test_util.h"

namespace skill {
namespace {

using Files = std::map<std::string, std::string>;

// The key sent in each request's AI overrides, so that the conversion has a key and asks the fake
// server instead of falling back with "missing AI api_key".
const std::string kKey = "sk-pipe-5e1b9d";

// The tests loop over both values and cast each to int, so a failure message shows 0 for Bare and
// 1 for Fenced.
enum class Wrap { Bare, Fenced };

// A chat-completions body whose first choice's message holds `proposal`,
// either as bare JSON or in a json fence between two lines of prose.
std::string chatReply(const JsonValue& proposal, Wrap wrap) {
  // The proposal is written indented, so it spans several lines. In the fenced form it also sits
  // between prose lines, and the tests expect both shapes to give the same result.
  std::string content = writeJson(proposal, JsonStyle::Indented);
  if (wrap == Wrap::Fenced) {
    content = "提案如下：\n```json\n" + content + "\n```\n以上。";
  }
  // This builds {"choices":[{"message":{"content":...}}]}, the nesting the conversion reads the
  // proposal from.
  JsonValue choice = JsonValue::object();
  choice["message"]["content"] = content;
  JsonValue reply = JsonValue::object();
  reply["choices"] = JsonValue::array({choice});
  return writeJson(reply, JsonStyle::Compact);
}

// Each name gets the description "脚本参数 <name>". ModelProposalReplacesBuiltItems compares against a
// SKILL.toml built from these maps, so an inferred argument is expected to carry exactly this
// text.
ArgMap argsOf(const std::vector<std::string>& names) {
  ArgMap m;
  for (const std::string& n : names) {
    m.set(n, "脚本参数 " + n);
  }
  return m;
}

// Each test gets its own fake server and an environment cleared of AI settings, so only the
// overrides set in request() reach the conversion.
class PipelineAITest : public ::testing::Test {
 protected:
  // A conversion of `code` as skill "orders" that asks the fake model.
  GenerateRequest request(std::string code) const {
    GenerateRequest r;
    r.ScriptCode = std::move(code);
    r.SkillName = "orders";
    r.PreferredMode = "compact";
    r.SkillRoot = "skills";
    r.UseAi = true;
    // Points the conversion at the fake server's /v1 path with kKey. The remaining fields are
    // AiConfig's positional values.
    r.AiOverrides = AiConfig{server_.url("/v1"), kKey, "", 5, false};
    return r;
  }

  // Converts `r` while the model answers `proposal`.
  SkillResult convert(const GenerateRequest& r, const JsonValue& proposal,
                      Wrap wrap = Wrap::Bare) {
    testing::FakeReply reply;
    reply.Body = chatReply(proposal, wrap);
    // The reply is set before runConversion because the HTTP call to the model happens inside it.
    server_.setReply(reply);
    Result<SkillResult> got = runConversion(r);
    // On an error the message is reported and an empty SkillResult is returned, so the caller's
    // later checks fail rather than read a failed Result.
    EXPECT_TRUE(got.ok()) << (got.ok() ? "" : got.error().Message);
    return got.ok() ? *got : SkillResult{};
  }

  // No settings file and no AI variables; loopback never through a proxy.
  testing::ScopedAIEnv aiEnv_;
  // Both spellings are set so that loopback requests bypass any proxy configured in the
  // environment.
  testing::ScopedEnv noProxy_{"no_proxy", "127.0.0.1"};
  testing::ScopedEnv noProxyUpper_{"NO_PROXY", "127.0.0.1"};
  testing::FakeModelServer server_;
};

TEST_F(PipelineAITest, ModelProposalReplacesBuiltItems) {
  const std::string script = "const rows = fetch(args.url);\nreturn rows;\n";
  // The tool name has blanks, a hyphen and capitals. The description has markup characters. The
  // SKILL.md text has surrounding blanks and its own command and tool-name lines, all of which the
  // conversion must rewrite.
  const JsonValue proposal = {
      {"tool_name", "Get Items-List"},
      {"tool_description", "列出 <商品> & \"价格\""},
      {"skill_description", "Reads the order list."},
      {"artifact_fields", {"title", "price"}},
      {"failure_modes", {"login_wall: 需要登录时抛错"}},
      {"skill_md",
       "\n\n  # 订单\n- command: anything\n- tool name: `x`\n正文\n \t"},
      {"implementation_notes", "\n 实现说明\n\n"},
      {"asset_notes", "资源说明"},
      {"risk_check", {"model_risk: 依赖登录态"}},
  };
  // SKILL.md and both notes files are the model's text, trimmed and ended with one newline. The "-
  // command:" and "- tool name:" lines carry the normalised name get_items_list instead of what
  // the model wrote.
  const Files want = {
      {"SKILL.md",
       "# 订单\n- command: scripts/get_items_list.js\n"
       "- tool name: `get_items_list`\n正文\n"},
      // Built from the model's names and descriptions.
      {"SKILL.toml", buildSkillToml(testing::contractOf(
                         {"orders", "Reads the order list.", "get_items_list",
                          "列出 <商品> & \"价格\"", ""},
                         "compact", argsOf({"url"})))},
      {"assets/notes.md", "资源说明\n"},
      {"references/implementation-notes.md", "实现说明\n"},
      {"scripts/get_items_list.js", script},
  };
  // Bare and fenced replies must produce the identical package.
  for (Wrap wrap : {Wrap::Bare, Wrap::Fenced}) {
    const int row = static_cast<int>(wrap);
    const SkillResult got = convert(request(script), proposal, wrap);
    EXPECT_TRUE(got.AIUsed) << row;
    EXPECT_TRUE(got.AIAttempted) << row;
    EXPECT_EQ(got.AIFallbackReason, "") << row;
    // On success the JSON output omits the ai_fallback_reason key entirely rather than writing an
    // empty value.
    EXPECT_EQ(writeSkillResultJson(got, JsonStyle::Indented)
                  .find("ai_fallback_reason"),
              std::string::npos)
        << row;
    EXPECT_EQ(got.Files, want) << row;
    const JsonValue wantContract = {
        {"expected_domain", ""},
        {"tool_name", "get_items_list"},
        {"arguments", {"url"}},
        {"artifact_fields", {"title", "price"}},
        {"failure_modes", {"login_wall: 需要登录时抛错"}},
    };
    // expected_domain is empty because the request names no domain, and the arguments are just
    // "url" as read from the script.
    EXPECT_EQ(got.Metadata, JsonValue({{"skill_contract", wantContract}}))
        << row;
    // The scan's finding first, then the model's.
    EXPECT_EQ(got.RiskCheck, (StringList{"network_like: 检测到可疑片段 fetch(",
                                         "model_risk: 依赖登录态"}))
        << row;
    // Either risk finding is enough for the last validation line to be the review warning.
    EXPECT_EQ(got.Validation.back(), "WARN: 存在高风险文本片段，需人工复核")
        << row;
  }
}

// The proposal carries no document texts, so want is computed with the same builders from a
// contract holding the model's values. Any document left on template values would differ.
TEST_F(PipelineAITest, BuiltDocumentsUseTheModelsValues) {
  // Only names, descriptions and lists come from the model: every document
  // is built, and built from the final values.
  const JsonValue proposal = {
      {"tool_name", "list_orders"},
      {"tool_description", "列出订单"},
      {"skill_description", "订单技能"},
      {"artifact_fields", {"order_id"}},
      {"failure_modes", {"empty_list: 无订单时返回空数组"}},
      {"risk_check", {"model_risk: 依赖登录态"}},
  };
  GenerateRequest r = request("return args.page");
  // A bare host is given, and the validation line below declares it unchanged.
  r.SkillDomain = "shop.example";
  const SkillResult got = convert(r, proposal, Wrap::Fenced);
  const ArgMap args = argsOf({"page"});
  const StringList fields = {"order_id"};
  const SkillContract contract = testing::contractOf(
      {"orders", "订单技能", "list_orders", "列出订单", "shop.example"},
      "compact", args, fields, {"empty_list: 无订单时返回空数组"});
  const Files want = {
      {"SKILL.md", buildSkillMD(contract)},
      {"SKILL.toml", buildSkillToml(contract)},
      {"assets/notes.md", buildAssetNotes(contract)},
      {"references/implementation-notes.md", buildReferenceNotes(contract)},
      {"scripts/list_orders.js", "return args.page\n"},
  };
  EXPECT_EQ(got.Files, want);
  EXPECT_TRUE(got.AIUsed);
  // A risk from the model alone still asks for a review.
  EXPECT_EQ(got.RiskCheck, StringList{"model_risk: 依赖登录态"});
  // These are the same five lines a template run gives when the risk comes from the script scan,
  // as in PipelineTest.ValidationAndChoices.
  EXPECT_EQ(
      got.Validation,
      (StringList{"PASS: 基础文件结构字段已生成",
                  "PASS: kind 已固定为 browser_script",
                  "PASS: 命令参数已映射为 [tools.args]",
                  "PASS: expected_domain 已在 contract 中声明为 shop.example",
                  "WARN: 存在高风险文本片段，需人工复核"}));
}

// Tool names are normalised to lower case with underscores. A name with nothing usable keeps the
// current name, and a digit-first name gets the current name prefixed. For example, caller
// "extract_extract_x" first loses one prefix to "extract_x", and then the model's "2fa" becomes
// "extract_x_2fa".
TEST_F(PipelineAITest, ToolNames) {
  struct Case {
    const char* comment;
    std::string callerTool;
    std::string modelTool;  // empty: the model names no tool
    std::string want;
  } cases[] = {
      {"model name normalised", "", "Get Items-List", "get_items_list"},
      {"nothing usable: the current name stays", "", "!! --", "extract_orders"},
      {"digit first: current name in front", "", "2fa code",
       "extract_orders_2fa_code"},
      {"model's doubled prefix loses one", "", "extract_extract_extract_rows",
       "extract_extract_rows"},
      {"rule applied to the final name", "extract_extract_x", "2fa",
       "extract_x_2fa"},
      {"no model name: the caller's doubled prefix loses one",
       "Extract-Extract-Rows", "", "extract_rows"},
  };
  for (const Case& c : cases) {
    GenerateRequest r = request("return rows");
    r.ToolName = c.callerTool;
    // A description alone keeps the proposal usable, so the case with an empty model name still
    // takes the AI path.
    const JsonValue proposal = {{"tool_name", c.modelTool},
                                {"tool_description", "d"}};
    const SkillResult got = convert(r, proposal);
    ASSERT_TRUE(got.AIUsed) << c.comment;
    EXPECT_EQ(got.Metadata["skill_contract"]["tool_name"], c.want) << c.comment;
    // The final name must appear in the script's file key and in the SKILL.toml command line.
    EXPECT_EQ(got.Files.count("scripts/" + c.want + ".js"), 1u) << c.comment;
    EXPECT_NE(got.Files.at("SKILL.toml")
                  .find("\ncommand = \"scripts/" + c.want + ".js\"\n"),
              std::string::npos)
        << c.comment;
  }
}

// built is what the conversion writes when it rejects or lacks a model SKILL.toml: the template
// skill and tool descriptions, and no arguments, since "return 1" reads none.
TEST_F(PipelineAITest, ModelSkillToml) {
  const std::string built = buildSkillToml(
      testing::contractOf({"orders", "orders browser_script tool",
                           "list_orders", "基于现有脚本生成结构化结果", ""},
                          "compact"));
  // A model SKILL.toml is used only if it contains the exact text kind = "browser_script" and
  // parses as TOML. For example, kind="browser_script" without blanks is rejected. When used, the
  // text is trimmed to end in one newline, and only the first command line, indented or not, is
  // replaced with the final script path.
  struct Case {
    const char* comment;
    std::string modelToml;  // empty: none supplied
    std::string want;
  } cases[] = {
      {"none supplied: built", "", built},
      {"kind written without blanks: built",
       "[skill]\nname = \"m\"\n\n[[tools]]\nname = \"t\"\n"
       "kind=\"browser_script\"\ncommand = \"x.js\"",
       built},
      {"kind text but not TOML: built", "kind = \"browser_script\"\n[[[broken",
       built},
      {"valid: trimmed, first command line forced, the rest kept",
       "\n  [skill]\nname = \"m\"\n\n[[tools]]\nname = \"t\"\n"
       "kind = \"browser_script\"\n  command = 'old.js'\n\n"
       "[tools.args]\ncommand = \"keep\"\n\n",
       "[skill]\nname = \"m\"\n\n[[tools]]\nname = \"t\"\n"
       "kind = \"browser_script\"\ncommand = \"scripts/list_orders.js\"\n\n"
       "[tools.args]\ncommand = \"keep\"\n"},
      {"kind text in a comment suffices; no command line to force",
       "# kind = \"browser_script\"\n[skill]\nname = \"m\"",
       "# kind = \"browser_script\"\n[skill]\nname = \"m\"\n"},
  };
  for (const Case& c : cases) {
    const JsonValue proposal = {{"tool_name", "list_orders"},
                                {"skill_toml", c.modelToml}};
    // The script reads no arguments, matching the contract that built was made from.
    const SkillResult got = convert(request("return 1"), proposal);
    ASSERT_TRUE(got.AIUsed) << c.comment;
    EXPECT_EQ(got.Files.at("SKILL.toml"), c.want) << c.comment;
  }
}

// Fields are taken in this order: the caller's, then the model's, then those inferred from the
// script. Failure modes are the model's when it gives any, and otherwise the two defaults.
TEST_F(PipelineAITest, ListChoices) {
  const StringList defaults = {"blocked_page: 登录/验证码/反爬场景要抛错",
                               "partial_data: 数据不足要在注释或结果中说明"};
  struct Case {
    const char* comment;
    StringList callerFields;
    StringList modelFields;
    StringList modelFailures;
    StringList wantFields;
    StringList wantFailures;
  } cases[] = {
      {"the caller's fields win over the model's",
       {"a", "b"},
       {"m"},
       {},
       {"a", "b"},
       defaults},
      {"the model's fields win over inferred ones",
       {},
       {"m1", "m2"},
       {"f"},
       {"m1", "m2"},
       {"f"}},
      {"inferred fields when nobody gives any",
       {},
       {},
       {"f1", "f2"},
       {"items"},
       {"f1", "f2"}},
  };
  for (const Case& c : cases) {
    // "return items" makes "items" the inferred field, which shows up only when neither the caller
    // nor the model gives fields.
    GenerateRequest r = request("return items");
    r.ArtifactFields = c.callerFields;
    const JsonValue proposal = {{"tool_description", "d"},
                                {"artifact_fields", c.modelFields},
                                {"failure_modes", c.modelFailures}};
    const SkillResult got = convert(r, proposal);
    ASSERT_TRUE(got.AIUsed) << c.comment;
    const JsonValue& contract = got.Metadata["skill_contract"];
    EXPECT_EQ(contract["artifact_fields"], JsonValue(c.wantFields))
        << c.comment;
    EXPECT_EQ(contract["failure_modes"], JsonValue(c.wantFailures))
        << c.comment;
  }
}

// The script is longer than 3000 characters and contains "<", to show that the context holds it
// whole and escaped.
TEST_F(PipelineAITest, ContextSentToTheModel) {
  const std::string script =
      "const {keyword, page} = args;\n"
      "if (a < b) { return args.limit; }\n// " +
      std::string(3000, 'x');
  GenerateRequest r = request(script);
  r.ToolName = "Extract-Extract-Rows";
  r.SkillDomain = "https://shop.example/list";
  // Blanks and case are kept in the context, so " Full " reaches the model unchanged.
  r.PreferredMode = " Full ";
  // "page" is both given and inferred, while "extra" is only given. The merged list holds each
  // name once, beside the inferred "keyword" and "limit".
  r.ArgSpec.set("page", "given");
  r.ArgSpec.set("extra", "given only");
  const SkillResult got = convert(r, {{"tool_name", "other"}});
  const JsonValue& contract = got.Metadata["skill_contract"];
  EXPECT_EQ(contract["tool_name"], "other");
  // The merged arguments, inferred and given, in the map's order.
  const JsonValue& args = contract["arguments"];
  ASSERT_TRUE(args.is_array());
  StringList names = args.get<StringList>();
  // Sorting only checks which names are present. The context check below reuses the contract's own
  // order by writing args.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (StringList{"extra", "keyword", "limit", "page"}));

  const std::vector<testing::RecordedRequest> reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  Result<JsonValue> body = parseJson(reqs[0].Body);
  ASSERT_TRUE(body.ok()) << body.error().Message;
  // The second message, the user message, carries the context as a string.
  const JsonValue& user = (*body)["messages"][1];
  ASSERT_TRUE(user["content"].is_string());
  const std::string content = user["content"].get<std::string>();
  // The tool name from before the model's and the prefix rule's changes,
  // the whole script with "<" escaped, the merged arguments in order.
  const std::string wantCtx =
      R"({"inferred_args":)" + writeJson(args, JsonStyle::Compact) +
      R"(,"preferred_mode":" Full ","resolved_domain":"shop.example",)"
      R"("script_snippet":"const {keyword, page} = args;\n)"
      R"(if (a \u003c b) { return args.limit; }\n// )" +
      std::string(3000, 'x') +
      R"(","skill_name":"orders","tool_name":"extract_extract_rows"})";
  // The context must be a whole line of the message, written compactly with keys in alphabetical
  // order. resolved_domain is the URL's host alone.
  EXPECT_NE(content.find("\n" + wantCtx + "\n"), std::string::npos)
      << content.substr(0, 400);
}

// Replies that have only lists and notes must leave every output equal to a run with AI off, with
// AI marked attempted but unused.
TEST_F(PipelineAITest, UnusableReplyFallsBackToTemplates) {
  const std::string script = "const x = fetch(args.url);\nreturn rows";
  // Lists and notes alone do not make a usable proposal.
  const JsonValue proposal = {{"risk_check", {"model_risk"}},
                              {"artifact_fields", {"m"}},
                              {"implementation_notes", "n"}};
  for (Wrap wrap : {Wrap::Bare, Wrap::Fenced}) {
    const int row = static_cast<int>(wrap);
    // The proposal has no tool name, description or document, so the conversion reports it
    // unusable.
    const SkillResult got = convert(request(script), proposal, wrap);
    EXPECT_FALSE(got.AIUsed) << row;
    EXPECT_TRUE(got.AIAttempted) << row;
    EXPECT_EQ(got.AIFallbackReason, "response did not contain usable AI fields")
        << row;

    // A run of the same script with AI off supplies the template output to compare against.
    GenerateRequest plain = request(script);
    plain.UseAi = false;
    Result<SkillResult> templates = runConversion(plain);
    ASSERT_TRUE(templates.ok());
    EXPECT_EQ(got.Files, templates->Files) << row;
    EXPECT_EQ(got.Metadata, templates->Metadata) << row;
    EXPECT_EQ(got.RiskCheck, templates->RiskCheck) << row;
    EXPECT_EQ(got.Validation, templates->Validation) << row;
  }
  // Two requests were made, one per wrapping.
  EXPECT_EQ(server_.requests().size(), 2u);  // none for AI use off
}

}  // namespace
}  // namespace skill
