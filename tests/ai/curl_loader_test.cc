// Tests for loading libcurl at run time.
#include "ai/curl_loader.h"

#include <gtest/gtest.h>

namespace skill {
namespace {

TEST(CurlLoaderTest, LoadsOnceWithEveryFunction) {
  Result<const CurlApi*> first = loadCurl();
  ASSERT_TRUE(first.ok()) << first.error().Message;
  const CurlApi& api = **first;
  EXPECT_NE(api.EasyInit, nullptr);
  EXPECT_NE(api.EasySetopt, nullptr);
  EXPECT_NE(api.EasyPerform, nullptr);
  EXPECT_NE(api.EasyGetinfo, nullptr);
  EXPECT_NE(api.EasyCleanup, nullptr);
  EXPECT_NE(api.EasyStrerror, nullptr);
  EXPECT_NE(api.SlistAppend, nullptr);
  EXPECT_NE(api.SlistFreeAll, nullptr);
  EXPECT_STREQ(api.EasyStrerror(CURLE_OK), "No error");

  Result<const CurlApi*> second = loadCurl();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);  // the same table, not a second load
}

}  // namespace
}  // namespace skill
