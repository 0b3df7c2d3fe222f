/*
 * Checks reading single environment variables and expanding %NAME% references in a text. Names are
 * case-sensitive. A defined name, even one with an empty value, is replaced by its value exactly
 * once, and anything undefined or malformed is left as written.
 */
#include "Environment.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

class EnvironmentText : public ::testing::Test {
protected:
    testenv::ScopedEnv env;
    void SetUp() override
    {
        env.Set("TW_A", "alpha");
        env.Set("TW_B", "%TW_A%");
        env.Set("TW_EMPTY", "");
        env.Set("TW_Mixed", "mixed");
        // The names that differ only in case are unset, so they are surely undefined here.
        for (const char* name : {"TW_UNDEF", "TW_MIXED", "tw_a"})
            env.Unset(name);
    }
};

TEST_F(EnvironmentText, GetEnvironmentValue)
{
    std::string value = "old";
    EXPECT_TRUE(GetEnvironmentValue("TW_A", value));
    EXPECT_EQ(value, "alpha");
    EXPECT_TRUE(GetEnvironmentValue("TW_EMPTY", value));
    EXPECT_EQ(value, "");
    value = "old";
    // A failed lookup leaves value as it was.
    EXPECT_FALSE(GetEnvironmentValue("TW_UNDEF", value));
    EXPECT_FALSE(GetEnvironmentValue("tw_a", value));
    EXPECT_FALSE(GetEnvironmentValue("", value));
    EXPECT_FALSE(GetEnvironmentValue("TW_A=alpha", value));
    EXPECT_EQ(value, "old");
}

TEST_F(EnvironmentText, ExpandsDefinedNamesAndKeepsTheRest)
{
    // Each %...% pair is used up whole. In %TW_UNDEF%TW_A%, the undefined name keeps both its
    // percents and the scan goes on after them, so the remaining TW_A% is plain text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%TW_A%", "alpha"},
        {"x%TW_A%y%TW_A%z", "xalphayalphaz"},
        {"%TW_A%%TW_A%", "alphaalpha"},
        {"%TW_UNDEF%", "%TW_UNDEF%"},
        {"%TW_UNDEF%%TW_A%", "%TW_UNDEF%alpha"},
        {"%TW_UNDEF%TW_A%", "%TW_UNDEF%TW_A%"},
        {"%tw_a%", "%tw_a%"},
        {"%TW_MIXED%|%TW_Mixed%", "%TW_MIXED%|mixed"},
        {"%TW_EMPTY%x", "x"},
        {"%TW_B%", "%TW_A%"},  // a value is never expanded again
        {"100%", "100%"},
        {"%%", "%%"},
        {"%", "%"},
        {"a%TW_A", "a%TW_A"},
        {"", ""},
        {"no variables", "no variables"},
        {"%TW_A=x%", "%TW_A=x%"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ExpandEnvironmentText(input), expected) << "input: [" << input << "]";
}

}  // namespace
