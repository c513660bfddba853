// Tests for the configuration endpoint: the seven keys, key masking, and
// the replies by method.
#include "server/config_handler.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_util.h"

namespace skill {
namespace {

using testing::ScopedEnv;
using testing::ScopedTempDir;

class ConfigHandlerTest : public ::testing::Test {
 protected:
  testing::ScopedAIEnv env_;
};

HttpRequest request(const std::string& method) {
  HttpRequest r;
  r.Method = method;
  r.Path = "/api/config";
  return r;
}

void expectCORS(const HttpReply& w, const std::string& context) {
  ASSERT_NE(w.header("Access-Control-Allow-Origin"), nullptr) << context;
  EXPECT_EQ(*w.header("Access-Control-Allow-Origin"), "*") << context;
  ASSERT_NE(w.header("Access-Control-Allow-Headers"), nullptr) << context;
  EXPECT_EQ(*w.header("Access-Control-Allow-Headers"), "Content-Type")
      << context;
  ASSERT_NE(w.header("Access-Control-Allow-Methods"), nullptr) << context;
  EXPECT_EQ(*w.header("Access-Control-Allow-Methods"), "GET,POST,OPTIONS")
      << context;
}

TEST_F(ConfigHandlerTest, Settings) {
  struct Case {
    const char* comment;
    const char* settings;  // ~/.claude/settings.json, nullptr for none
    std::string skillRoot;
    std::string want;
  } cases[] = {
      {"no key anywhere", nullptr, "skills",
       "{\n"
       "  \"ai_enabled\": false,\n"
       "  \"api_key_masked\": \"\",\n"
       "  \"api_key_present\": false,\n"
       "  \"base_url\": \"https://open.bigmodel.cn/api/paas/v4\",\n"
       "  \"model\": \"glm-5.1\",\n"
       "  \"skill_root\": \"skills\",\n"
       "  \"timeout\": 30\n"
       "}"},
      {"a twelve-character key, timeout in milliseconds; the root unchanged",
       R"({"apiKey":"abcSECRET789","env":{"API_TIMEOUT_MS":"90000",
           "ANTHROPIC_BASE_URL":"https://m.example/v1/"}})",
       " ./my skills/ ",
       "{\n"
       "  \"ai_enabled\": true,\n"
       "  \"api_key_masked\": \"abc***789\",\n"
       "  \"api_key_present\": true,\n"
       "  \"base_url\": \"https://m.example/v1\",\n"
       "  \"model\": \"glm-5.1\",\n"
       "  \"skill_root\": \" ./my skills/ \",\n"
       "  \"timeout\": 90\n"
       "}"},
      {"credentials in the address and a short key are masked whole",
       R"({"api_key":"SECRET","base_url":"https://me:SECRET@m.example/v1"})",
       "skills",
       "{\n"
       "  \"ai_enabled\": true,\n"
       "  \"api_key_masked\": \"***\",\n"
       "  \"api_key_present\": true,\n"
       "  \"base_url\": \"https://***@m.example/v1\",\n"
       "  \"model\": \"glm-5.1\",\n"
       "  \"skill_root\": \"skills\",\n"
       "  \"timeout\": 30\n"
       "}"},
  };
  for (const Case& c : cases) {
    if (c.settings != nullptr) {
      env_.write(".claude/settings.json", c.settings);
    }
    const HttpReply w = configHandler(request("GET"), c.skillRoot);
    EXPECT_EQ(w.Status, 200) << c.comment;
    EXPECT_EQ(w.Body, c.want) << c.comment;
    EXPECT_EQ(w.Body.find("SECRET"), std::string::npos) << c.comment;
    ASSERT_NE(w.header("Content-Type"), nullptr) << c.comment;
    EXPECT_EQ(*w.header("Content-Type"), "application/json; charset=utf-8");
    expectCORS(w, c.comment);
  }
}

TEST_F(ConfigHandlerTest, Methods) {
  struct Case {
    std::string method;
    int wantStatus;
    std::string wantBody;
  } cases[] = {
      {"OPTIONS", 204, ""},
      {"POST", 405, "{\n  \"error\": \"method not allowed\"\n}"},
      {"DELETE", 405, "{\n  \"error\": \"method not allowed\"\n}"},
      {"get", 405, "{\n  \"error\": \"method not allowed\"\n}"},
  };
  for (const Case& c : cases) {
    const HttpReply w = configHandler(request(c.method), "skills");
    EXPECT_EQ(w.Status, c.wantStatus) << c.method;
    EXPECT_EQ(w.Body, c.wantBody) << c.method;
    expectCORS(w, c.method);
  }
}

}  // namespace
}  // namespace skill
