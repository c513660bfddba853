// Tests for the convert endpoint: replies by method, body and pipeline
// outcome, the lenient reading of every request member, and strValue.
#include "server/convert_handler.h"

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_util.h"

namespace skill {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;

// env_ lives for the whole of each test, so whatever environment ScopedAIEnv sets up holds across
// every convertHandler call the test makes.
class ConvertHandlerTest : public ::testing::Test {
 protected:
  testing::ScopedAIEnv env_;
};

// Builds a POST to /api/convert carrying the given body; Replies then overwrites Method and
// BodyReadFailed, so only the body is fixed here.
HttpRequest post(std::string body) {
  HttpRequest r;
  r.Method = "POST";
  r.Path = "/api/convert";
  r.Body = std::move(body);
  return r;
}

// The exact error reply text: one "error" member indented by two spaces, with no trailing newline.
// The message is spliced in as is, so it fits only messages with no quote or backslash.
std::string errorBody(const std::string& message) {
  return "{\n  \"error\": \"" + message + "\"\n}";
}

// An ASSERT_NE failure returns only from this helper, so the caller's loop still checks its
// remaining cases.
void expectCORS(const HttpReply& w, const std::string& context) {
  const std::pair<const char*, const char*> want[] = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "Content-Type"},
      {"Access-Control-Allow-Methods", "GET,POST,OPTIONS"},
  };
  for (const auto& [name, value] : want) {
    const std::string* got = w.header(name);
    ASSERT_NE(got, nullptr) << context << ": " << name;
    EXPECT_EQ(*got, value) << context << ": " << name;
  }
}

// On a parse failure it records a non-fatal failure and returns a default JsonValue instead of
// dereferencing the failed Result.
JsonValue bodyJson(const HttpReply& w) {
  Result<JsonValue> v = parseJson(w.Body);
  EXPECT_TRUE(v.ok()) << w.Body;
  return v.ok() ? *v : JsonValue();
}

// stat follows symlinks, so this is true whenever the path resolves to anything at all.
bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The table fixes the order of the handler's checks. The method comes first ("post" with "{}" gets
// 405, not 400), then the body-read flag, then the JSON shape, then the two script members, and
// last the pipeline. A pipeline error comes back as 500 with its own message unchanged.
TEST_F(ConvertHandlerTest, Replies) {
  struct Case {
    const char* comment;
    std::string method;
    std::string body;
    bool readFailed;
    int wantStatus;
    std::string wantBody;
  } cases[] = {
      {"preflight", "OPTIONS", "", false, 204, ""},
      {"GET is not served", "GET", "", false, 405,
       errorBody("method not allowed")},
      {"methods compare case-sensitively", "post", "{}", false, 405,
       errorBody("method not allowed")},
      {"HEAD", "HEAD", "", false, 405, errorBody("method not allowed")},
      {"body broken off", "POST", R"({"js_script_code":"x"})", true, 400,
       errorBody("invalid body")},
      {"empty body", "POST", "", false, 400, errorBody("bad json")},
      {"array", "POST", "[]", false, 400, errorBody("bad json")},
      {"string", "POST", R"("js")", false, 400, errorBody("bad json")},
      {"number", "POST", "42", false, 400, errorBody("bad json")},
      {"text after the object", "POST", R"({"js_script_code":"x"} x)", false,
       400, errorBody("bad json")},
      {"byte-order mark", "POST", "\xEF\xBB\xBF{}", false, 400,
       errorBody("bad json")},
      {"null is an empty object", "POST", "null", false, 400,
       errorBody("missing js_script_code or js_script_path")},
      {"empty object", "POST", " {} ", false, 400,
       errorBody("missing js_script_code or js_script_path")},
      {"empty texts and null", "POST",
       R"({"js_script_code":"","js_script_path":null})", false, 400,
       errorBody("missing js_script_code or js_script_path")},
      {"code of spaces passes the check, the pipeline refuses it", "POST",
       R"({"js_script_code":"   "})", false, 500, errorBody("脚本内容为空")},
      {"missing script file", "POST",
       R"({"js_script_path":"/nonexistent-dir/x.js"})", false, 500,
       errorBody("读取 js_script_path 失败: open /nonexistent-dir/x.js: "
                 "no such file or directory")},
  };
  for (const Case& c : cases) {
    HttpRequest r = post(c.body);
    r.Method = c.method;
    // With the flag set, even a well-formed body gets "invalid body", so the flag must be checked
    // before any parsing.
    r.BodyReadFailed = c.readFailed;
    const HttpReply w = convertHandler(r, "skills");
    // The parentheses make ": " + c.body a std::string first; without them c.comment + ": " would
    // add two pointers and not compile.
    const std::string context = c.comment + (": " + c.body);
    EXPECT_EQ(w.Status, c.wantStatus) << context;
    EXPECT_EQ(w.Body, c.wantBody) << context;
    expectCORS(w, context);
    const std::string* type = w.header("Content-Type");
    // Only the 204 preflight carries no Content-Type; every other status, errors included, is JSON
    // with the utf-8 charset.
    if (c.wantStatus == 204) {
      EXPECT_EQ(type, nullptr) << context;
    } else {
      ASSERT_NE(type, nullptr) << context;
      EXPECT_EQ(*type, "application/json; charset=utf-8") << context;
    }
  }
}

// Each body must reach 200, which shows how leniently members are read. A numeric code becomes its
// text and the script file gains a trailing newline ("42" gives "42\n"). use_ai turns off only for
// the boolean false, so the string "false" leaves it on and the fallback reason becomes the
// missing key. A bad arg_spec is dropped rather than refused.
TEST_F(ConvertHandlerTest, SuccessfulConversion) {
  struct Case {
    const char* comment;
    std::string body;
    std::string wantScript;
    std::string wantFallback;
  } cases[] = {
      {"a number as code is its plain text",
       R"({"js_script_code":42,"tool_name":"t","use_ai":false})", "42\n",
       "AI disabled by request"},
      {"use_ai as a string stays on",
       R"({"js_script_code":"return 1","tool_name":"t","use_ai":"false"})",
       "return 1\n", "missing AI api_key"},
      {"absent use_ai is on",
       R"({"js_script_code":"return 1","tool_name":"t"})", "return 1\n",
       "missing AI api_key"},
      {"an argument file that does not exist is ignored",
       R"({"js_script_code":"return 1","tool_name":"t","use_ai":false,
           "arg_spec":"@/nonexistent-dir/args.json"})",
       "return 1\n", "AI disabled by request"},
      {"braced text that is not JSON is ignored",
       R"({"js_script_code":"return 1","tool_name":"t","use_ai":false,
           "arg_spec":"{oops}"})",
       "return 1\n", "AI disabled by request"},
  };
  for (const Case& c : cases) {
    const HttpReply w = convertHandler(post(c.body), "skills");
    ASSERT_EQ(w.Status, 200) << c.comment << ": " << w.Body;
    expectCORS(w, c.comment);
    ASSERT_NE(w.header("Content-Type"), nullptr) << c.comment;
    EXPECT_EQ(*w.header("Content-Type"), "application/json; charset=utf-8");
    ASSERT_FALSE(w.Body.empty());
    // The body ends at '}' with no trailing newline and starts with a two-space indent.
    EXPECT_EQ(w.Body.back(), '}') << c.comment;
    EXPECT_EQ(w.Body.substr(0, 4), "{\n  ") << c.comment;  // indented
    const JsonValue got = bodyJson(w);
    // The script is keyed by tool_name, so "t" gives "scripts/t.js".
    EXPECT_EQ(got["files"]["scripts/t.js"], c.wantScript) << c.comment;
    EXPECT_EQ(got["ai_fallback_reason"], c.wantFallback) << c.comment;
    EXPECT_TRUE(got["metadata"]["skill_contract"].is_object()) << c.comment;
  }
}

// The target is the root joined with skill_name. A non-blank request skill_root replaces the
// service root after trimming, and only the boolean write true puts the package on disk.
TEST_F(ConvertHandlerTest, SkillRootAndWrite) {
  ScopedTempDir service;
  ScopedTempDir own;
  // Padded on purpose, so " <dir> " must come back as "<dir>/demo".
  const std::string serviceRoot = " " + service.path() + " ";
  struct Case {
    const char* comment;
    std::string members;
    std::string wantTarget;
    bool wantWritten;
  } cases[] = {
      {"absent: the service root, trimmed", "", service.path() + "/demo",
       false},
      {"blank: the service root", R"(,"skill_root":" \t")",
       service.path() + "/demo", false},
      {"padded: trimmed", R"(,"skill_root":"  )" + own.path() + R"( ")",
       own.path() + "/demo", false},
      {"write as a string reading true writes nothing", R"(,"write":"true")",
       service.path() + "/demo", false},
      {"write true writes the package", R"(,"write":true)",
       service.path() + "/demo", true},
  };
  for (const Case& c : cases) {
    // Each members string starts with its own comma and is spliced in just before the closing
    // brace; the empty string adds nothing.
    const std::string body =
        R"({"js_script_code":"return 1","skill_name":"demo","use_ai":false)" +
        c.members + "}";
    const HttpReply w = convertHandler(post(body), serviceRoot);
    ASSERT_EQ(w.Status, 200) << c.comment << ": " << w.Body;
    EXPECT_EQ(bodyJson(w)["target_dir"], c.wantTarget) << c.comment;
    // All cases but one share service.path()/demo, and the only writing case is last. If it ran
    // earlier, the later cases would find its SKILL.toml and fail.
    EXPECT_EQ(exists(c.wantTarget + "/SKILL.toml"), c.wantWritten) << c.comment;
  }
}

// Renders every field as text so that two requests compare as strings and a mismatch prints
// readably. Cancelled shows only whether it is set, since function objects cannot be compared, and
// AiOverrides prints its first four fields or "none".
std::string describe(const GenerateRequest& r) {
  std::ostringstream os;
  os << "{code=" << ::testing::PrintToString(r.ScriptCode)
     << " path=" << ::testing::PrintToString(r.ScriptPath)
     << " name=" << ::testing::PrintToString(r.SkillName)
     << " domain=" << ::testing::PrintToString(r.SkillDomain)
     << " useCase=" << ::testing::PrintToString(r.SkillUseCase)
     << " tool=" << ::testing::PrintToString(r.ToolName)
     << " toolDesc=" << ::testing::PrintToString(r.ToolDescription)
     << " args={";
  // Order takes part in the comparison. In the arg_spec object case the JSON gives n, z, s, but
  // the expected list is n, s, z.
  for (const auto& [name, desc] : r.ArgSpec) {
    os << ::testing::PrintToString(name) << ":"
       << ::testing::PrintToString(desc) << " ";
  }
  os << "} mode=" << ::testing::PrintToString(r.PreferredMode)
     << " fields=" << ::testing::PrintToString(r.ArtifactFields)
     << " write=" << r.Write
     << " root=" << ::testing::PrintToString(r.SkillRoot)
     << " useAI=" << r.UseAi
     << " cancellable=" << static_cast<bool>(r.Cancelled) << " ai=";
  if (r.AiOverrides) {
    os << "{" << r.AiOverrides->BaseURL << "|" << r.AiOverrides->APIKey << "|"
       << r.AiOverrides->Model << "|" << r.AiOverrides->TimeoutSecond << "}";
  } else {
    os << "none";
  }
  os << "}";
  return os.str();
}

// The request that an empty object gives with the service root "root".
GenerateRequest defaults() {
  // "root" is the trimmed form of the " root\t" that Members passes in as the service root.
  GenerateRequest r;
  r.PreferredMode = "compact";
  r.UseAi = true;
  r.SkillRoot = "root";
  return r;
}

template <typename F>
GenerateRequest with(F change) {
  // Starts from defaults, so each case names only the fields in which it differs.
  GenerateRequest r = defaults();
  change(r);
  return r;
}

// Fills the map with one set call per pair, in the order listed.
ArgMap argsOf(std::initializer_list<std::pair<const char*, const char*>> e) {
  ArgMap m;
  for (const auto& [name, desc] : e) {
    m.set(name, desc);
  }
  return m;
}

// Calls readConvertRequest directly with the padded service root, an argument-file loader
// restricted to regular files, and a client check. A member of the wrong type falls back to its
// default instead of failing, and text members accept any JSON kind as rendered by strValue.
// Because describe prints only whether Cancelled is set, the lambda in the cancel_on_disconnect
// case just marks that the check was handed over.
TEST(ReadConvertRequestTest, Members) {
  struct Case {
    const char* comment;
    std::string body;
    GenerateRequest want;
  } cases[] = {
      {"nothing given", "{}", defaults()},
      {"null reads as an empty object", "null", defaults()},
      {"texts of every kind",
       R"({"js_script_code":42,"js_script_path":"  p.js ",
           "skill_name":true,"skill_domain":1e-7,"skill_use_case":[1,"a",null],
           "tool_name":{"k":null,"b":2},"tool_description":-0})",
       with([](GenerateRequest& r) {
         // Text members take any JSON kind: 1e-7 becomes "0.0000001", an array becomes "[1 a
         // <nil>]", and an object gets sorted keys, "map[b:2 k:<nil>]". Unlike skill_root,
         // js_script_path keeps its spaces.
         r.ScriptCode = "42";
         r.ScriptPath = "  p.js ";
         r.SkillName = "true";
         r.SkillDomain = "0.0000001";
         r.SkillUseCase = "[1 a <nil>]";
         r.ToolName = "map[b:2 k:<nil>]";
         r.ToolDescription = "-0";
       })},
      {"preferred_mode empty is compact", R"({"preferred_mode":""})",
       defaults()},
      {"preferred_mode of one space is kept", R"({"preferred_mode":" "})",
       with([](GenerateRequest& r) { r.PreferredMode = " "; })},
      {"preferred_mode as a number", R"({"preferred_mode":5})",
       with([](GenerateRequest& r) { r.PreferredMode = "5"; })},
      {"artifact fields: array strings trimmed, then the raw list, deduped",
       R"({"artifact_fields":[" a ","",5,"a",null],
           "artifact_fields_raw":"a, b"})",
       with([](GenerateRequest& r) {
         // Array strings are trimmed, while empty and non-string items are dropped, leaving a. The
         // raw list "a, b" then adds a and b, and duplicates keep their first place, which gives
         // {a, b}.
         r.ArtifactFields = {"a", "b"};
       })},
      {"artifact_fields as one string is ignored",
       R"({"artifact_fields":"x,y"})", defaults()},
      {"artifact_fields_raw alone, full-width comma",
       R"({"artifact_fields_raw":" x\uff0cy ,x"})",
       with([](GenerateRequest& r) {
         // The full-width comma also splits: " x，y ,x" becomes x, y, x, which dedupes to {x, y}.
         r.ArtifactFields = {"x", "y"};
       })},
      {"arg_spec object: descriptions rendered with %v",
       R"({"arg_spec":{"n":1000000,"z":null,"s":" text "}})",
       with([](GenerateRequest& r) {
         // 1000000 turns into "1e+06" here, though strValue gives "1000000" for the same number at
         // top level. Descriptions keep their spaces, and null becomes "<nil>".
         r.ArgSpec = argsOf({{"n", "1e+06"}, {"s", " text "}, {"z", "<nil>"}});
       })},
      {"arg_spec inline list", R"({"arg_spec":"q=query text"})",
       with([](GenerateRequest& r) {
         // A string with no "@" and no braces is read as an inline name=description list.
         r.ArgSpec = argsOf({{"q", "query text"}});
       })},
      {"arg_spec naming a missing file",
       R"({"arg_spec":"@/nonexistent-dir/a.json"})", defaults()},
      {"arg_spec braced but not JSON", R"({"arg_spec":" {q:1} "})", defaults()},
      {"arg_spec as an array", R"({"arg_spec":[{"q":1}]})", defaults()},
      {"write and use_ai as booleans", R"({"write":true,"use_ai":false})",
       with([](GenerateRequest& r) {
         // Only JSON booleans change these two; the strings and the numbers 1 and 0 in the next
         // cases leave the defaults.
         r.Write = true;
         r.UseAi = false;
       })},
      {"write and use_ai as strings keep their defaults",
       R"({"write":"true","use_ai":"false"})", defaults()},
      {"write and use_ai as null or numbers", R"({"write":1,"use_ai":0})",
       defaults()},
      {"cancel_on_disconnect hands the client check over",
       R"({"cancel_on_disconnect":true})",
       with([](GenerateRequest& r) { r.Cancelled = [] { return false; }; })},
      {"cancel_on_disconnect false is off", R"({"cancel_on_disconnect":false})",
       defaults()},
      {"cancel_on_disconnect as a string is off",
       R"({"cancel_on_disconnect":"true"})", defaults()},
      {"skill_root padded is trimmed", R"({"skill_root":"  mine "})",
       with([](GenerateRequest& r) { r.SkillRoot = "mine"; })},
      {"skill_root blank falls back", R"({"skill_root":" \u3000 "})",
       defaults()},
      {"skill_root as a number", R"({"skill_root":7})",
       with([](GenerateRequest& r) { r.SkillRoot = "7"; })},
      {"ai_config overrides",
       R"({"ai_config":{"model":" m ","timeout":"45","enabled":false}})",
       with([](GenerateRequest& r) {
         // The model is trimmed from " m " to "m", and the timeout string "45" becomes 45. An
         // ai_config that only sets enabled true yields no overrides at all.
         r.AiOverrides = AiConfig{"", "", "m", 45, false};
       })},
      {"ai_config overriding nothing", R"({"ai_config":{"enabled":true}})",
       defaults()},
      {"ai_config as a string", R"({"ai_config":"k"})", defaults()},
  };
  for (const Case& c : cases) {
    // parseJsonObject accepts "null", which the null case reads as an empty object.
    Result<JsonValue> payload = parseJsonObject(c.body);
    ASSERT_TRUE(payload.ok()) << c.body;
    const GenerateRequest got = readConvertRequest(
        *payload, " root\t", argFileLoader(FileAccess::RegularOnly),
        [] { return false; });
    EXPECT_EQ(describe(got), describe(c.want)) << c.comment << ": " << c.body;
  }
}

// Numbers print in plain decimal, never as an exponent, with the shortest digits that round-trip.
// 1e21 becomes a 1 with 21 zeros, the largest double is 17976931348623157 with 292 zeros, and
// 5e-324 is "0.", 323 zeros, then 5. Negative zero keeps its sign, while numbers inside arrays or
// objects do use an exponent ("1e+06").
TEST(StrValueTest, Kinds) {
  struct Case {
    std::string json;  // "" stands for an absent member
    std::string want;
  } cases[] = {
      {"", ""},
      {"null", ""},
      {R"("  as is ")", "  as is "},
      {"1000000", "1000000"},
      {"1e21", "1000000000000000000000"},
      {"123456789012345680000", "123456789012345680000"},
      {"0.5", "0.5"},
      {"1e-7", "0.0000001"},
      {"-1.5e-10", "-0.00000000015"},
      {"0", "0"},
      {"-0", "-0"},
      {"-0.0", "-0"},
      {"123.456", "123.456"},
      {"100.0", "100"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"1.7976931348623157e308", "17976931348623157" + std::string(292, '0')},
      {"5e-324", "0." + std::string(323, '0') + "5"},
      {"true", "true"},
      {"false", "false"},
      {R"([1e6,"a",[],{}])", "[1e+06 a [] map[]]"},
      {R"({"b":0.5,"a":null})", "map[a:<nil> b:0.5]"},
  };
  for (const Case& c : cases) {
    // An empty json string stands for an absent member, passed as a null pointer, which must give
    // "".
    if (c.json.empty()) {
      EXPECT_EQ(strValue(nullptr), c.want);
      continue;
    }
    Result<JsonValue> v = parseJson(c.json);
    ASSERT_TRUE(v.ok()) << c.json;
    EXPECT_EQ(strValue(&*v), c.want) << c.json;
  }
}

}  // namespace
}  // namespace skill
