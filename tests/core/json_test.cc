#include <gtest/gtest.h>
#include "core/json.h"
TEST(Placeholder, Builds) { EXPECT_EQ(skill::renderNumber(1e6), "1e+06"); }
