/*
 * Checks NxSimpleVariantT, a value that is either unset or holds text, and VarValmapT, a map from
 * keys to those values with string, int and double getters. A getter returns the caller's default
 * only when the key is missing or its value is unset; text that is set always wins, even text that
 * is empty or not a number. Further tests pin down that keys are compared exactly, walk and dump
 * order, the ToString layout, copy independence and number parsing under a comma locale.
 */
#include "ScopedEnv.h"
#include "Varvalmap.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(NxSimpleVariant, DefaultIsUnsetAndFallsBack)
{
    const NxSimpleVariantT v;
    EXPECT_EQ(v.isSet, 0);
    EXPECT_EQ(v.value, "");
    EXPECT_EQ(v.GetString("dflt"), "dflt");
    EXPECT_EQ(v.GetInt(7), 7);
    EXPECT_DOUBLE_EQ(v.GetDouble(1.5), 1.5);
}

TEST(NxSimpleVariant, SetValueIsReadWithoutTheDefault)
{
    NxSimpleVariantT v("abc");
    EXPECT_NE(v.isSet, 0);
    EXPECT_EQ(v.GetString("dflt"), "abc");
    // Once a value is set, GetInt parses it and never falls back; "abc" has no leading digits, so
    // it reads as 0.
    EXPECT_EQ(v.GetInt(7), 0);  // set but no number: 0, not the default
    v.SetString("");
    EXPECT_NE(v.isSet, 0);
    EXPECT_EQ(v.GetString("dflt"), "");
    v.SetString(" 12x");
    // Leading blanks are skipped and parsing stops at the first character that is not a digit, so
    // " 12x" reads as 12.
    EXPECT_EQ(v.GetInt(7), 12);
}

struct IntCase {
    const char* stored;  // nullptr: key missing
    int expected;
};

class VarValmapGetInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(VarValmapGetInt, ParsesOrFallsBack)
{
    VarValmapT map;
    if (GetParam().stored)
        map.SetString("Points", GetParam().stored);
    EXPECT_EQ(map.GetInt("Points", 7), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, VarValmapGetInt,
                         ::testing::Values(IntCase{nullptr, 7}, IntCase{"abc", 0}, IntCase{" 12x", 12}, IntCase{"", 0},
                                           IntCase{"-3", -3}, IntCase{"4294967297", 1}));

struct DoubleCase {
    const char* stored;
    double expected;
};

class VarValmapGetDouble : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(VarValmapGetDouble, ParsesOrFallsBack)
{
    VarValmapT map;
    if (GetParam().stored)
        map.SetString("Date", GetParam().stored);
    EXPECT_DOUBLE_EQ(map.GetDouble("Date", 1.5), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, VarValmapGetDouble,
                         ::testing::Values(DoubleCase{nullptr, 1.5}, DoubleCase{"39812.7500", 39812.75},
                                           DoubleCase{"1,5", 1.0}, DoubleCase{"abc", 0.0}, DoubleCase{"", 0.0}));

TEST(VarValmap, GetStringGivesStoredEmptyTextNotTheDefault)
{
    VarValmapT map;
    EXPECT_EQ(map.GetString("Label", "none"), "none");
    map.SetString("Label", "");
    EXPECT_EQ(map.GetString("Label", "none"), "");
}

TEST(VarValmap, UnsetValueStoredWithSetReadsAsDefault)
{
    VarValmapT map;
    map.SetString("Name", "Run");
    // Set stores a default-constructed, unset variant: the key exists, yet every getter treats it
    // as missing.
    map.Set("Name", NxSimpleVariantT());
    EXPECT_TRUE(map.Has("Name"));
    EXPECT_EQ(map.GetString("Name", "dflt"), "dflt");
    EXPECT_EQ(map.GetInt("Name", 4), 4);
    EXPECT_DOUBLE_EQ(map.GetDouble("Name", 2.5), 2.5);
    EXPECT_EQ(map.Get("Name").isSet, 0);
}

TEST(VarValmap, GetOfMissingKeyIsUnsetAndAddsNothing)
{
    const VarValmapT map;
    const NxSimpleVariantT v = map.Get("x");
    EXPECT_EQ(v.isSet, 0);
    EXPECT_EQ(v.value, "");
    // Get on a missing key must not insert it, which is why the check can run on a const map.
    EXPECT_TRUE(map.empty());
}

TEST(VarValmap, HasAndRemove)
{
    VarValmapT map;
    map.SetString("k", "");
    EXPECT_TRUE(map.Has("k"));
    map.Remove("k");
    EXPECT_FALSE(map.Has("k"));
    map.SetString("other", "1");
    map.Remove("missing");
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.GetString("other", ""), "1");
}

TEST(VarValmap, EmptyKeyIsAnOrdinaryKey)
{
    VarValmapT map;
    map.SetString("", "v");
    EXPECT_TRUE(map.Has(""));
    EXPECT_EQ(map.GetString("", "d"), "v");
    // The line layout is prefix, key, " = ", value, "\r\n"; an empty key leaves only " = v".
    EXPECT_EQ(map.ToString(""), " = v\r\n");
}

TEST(VarValmap, KeysAreUsedExactlyAsPassed)
{
    VarValmapT map;
    map.SetString("Name", "a");
    map.SetString(" Name", "b");
    map.SetString("name", "c");
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.GetString("Name", ""), "a");
    EXPECT_EQ(map.GetString(" Name", ""), "b");
    EXPECT_EQ(map.GetString("name", ""), "c");
}

TEST(VarValmap, WalkIsInUnsignedByteOrder)
{
    VarValmapT map;
    for (const char* key : {"a", "\xC3\xA9t\xC3\xA9", "TypeStr", "name", "Name", "CostX", "Cost", "Category", "Z"})
        map.SetString(key, "1");
    std::vector<std::string> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    // Bytes compare as unsigned, so upper case sorts before lower case, "Cost" comes before
    // "CostX", and the 0xC3 lead byte of the UTF-8 key sorts after all ASCII.
    const std::vector<std::string> expected = {"Category", "Cost", "CostX", "Name", "TypeStr", "Z", "a", "name",
                                               "\xC3\xA9t\xC3\xA9"};
    EXPECT_EQ(keys, expected);
}

TEST(VarValmap, OverwriteKeepsThePlaceAndReplacesOnlyTheValue)
{
    VarValmapT map;
    map.SetString("A", "1");
    map.SetString("B", "2");
    map.SetString("C", "3");
    map.SetString("B", "two");
    EXPECT_EQ(map.size(), 3u);
    // The dump follows key order, not insertion order, and the overwritten "B" stays in one entry.
    EXPECT_EQ(map.ToString(""), "A = 1\r\nB = two\r\nC = 3\r\n");
}

TEST(VarValmap, ToStringDumpsOneLinePerEntryWithThePrefix)
{
    VarValmapT map;
    EXPECT_EQ(map.ToString("    "), "");
    map.SetString("Points", "5");
    map.SetString("Name", "Run");
    // "Name" sorts before "Points", so it is printed first even though it was inserted second.
    EXPECT_EQ(map.ToString("    "), "    Name = Run\r\n    Points = 5\r\n");
}

TEST(VarValmap, CopiesAreIndependent)
{
    VarValmapT source;
    source.SetString("Name", "Run");
    VarValmapT copy = source;
    copy.SetString("Name", "Walk");
    copy.SetString("Extra", "x");
    EXPECT_EQ(source.GetString("Name", ""), "Run");
    EXPECT_FALSE(source.Has("Extra"));

    VarValmapT target;
    target.SetString("Old", "gone");
    target = source;
    // Assignment drops every entry the target had before, rather than merging the two maps.
    EXPECT_FALSE(target.Has("Old"));
    EXPECT_EQ(target.ToString(""), "Name = Run\r\n");
}

TEST(VarValmap, NumbersReadTheSameUnderACommaLocale)
{
    testenv::CommaLocale locale;
    // Skipped when no decimal-comma locale can be set. When one is active, the dot must still be
    // read as the decimal mark and the comma must still end the number.
    if (!locale.Active())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    VarValmapT map;
    map.SetString("Date", "39812.7500");
    map.SetString("Comma", "1,5");
    EXPECT_DOUBLE_EQ(map.GetDouble("Date", 0), 39812.75);
    EXPECT_DOUBLE_EQ(map.GetDouble("Comma", 0), 1.0);
}

}  // namespace
