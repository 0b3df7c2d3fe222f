/*
 * Tests the text and number helpers from Nxutils_mini.h: field splitting, trimming, replacing,
 * number reading and writing, and small conversions. Each block feeds one helper a table of inputs
 * and compares the output with gtest expectations, usually through a parameterized fixture or a
 * loop over pairs. The number tests take the C library in the C locale as the reference and
 * compare bit for bit. Other tests switch to a decimal-comma locale or set TZ through ScopedEnv,
 * to show which results ignore the environment and which follow it.
 */
#include "Nxutils_mini.h"
#include "ScopedEnv.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// ---- PopField ---------------------------------------------------------------

struct PopFieldCase {
    std::string text;
    char separator;
    // Every field PopField gives before it returns false.
    std::vector<std::string> fields;  // every field until PopField gives false
};

class PopFieldFields : public ::testing::TestWithParam<PopFieldCase> {};

TEST_P(PopFieldFields, GivesTheFieldsOneByOne)
{
    std::string text = GetParam().text;
    std::string field = "junk";
    std::vector<std::string> fields;
    // The guard of 100 ends the loop if PopField never returns false; afterwards field and text
    // must both be empty.
    for (int guard = 0; guard < 100 && PopField(text, field, GetParam().separator); ++guard)
        fields.push_back(field);
    EXPECT_EQ(fields, GetParam().fields);
    EXPECT_EQ(field, "");
    EXPECT_EQ(text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PopFieldFields,
    ::testing::Values(PopFieldCase{"a.b.c", '.', {"a", "b", "c"}}, PopFieldCase{"a.", '.', {"a"}},
                      PopFieldCase{".a", '.', {"", "a"}}, PopFieldCase{"a..b", '.', {"a", "", "b"}},
                      PopFieldCase{" a . b", '.', {"a", "b"}}, PopFieldCase{"\ta\r\n,\n b ", ',', {"a", "b"}},
                      PopFieldCase{"\"a.b\".c", '.', {"\"a.b\"", "c"}},
                      PopFieldCase{"\"a.b.c", '.', {"\"a.b.c"}}, PopFieldCase{"   ", '.', {""}},
                      PopFieldCase{"", '.', {}}, PopFieldCase{"key = \"x=y\" = z", '=', {"key", "\"x=y\"", "z"}},
                      PopFieldCase{"a\"b\"c", '"', {"a\"b\"c"}}, PopFieldCase{"C:\\a\\\\b\\", '\\', {"C:", "a", "", "b"}},
                      PopFieldCase{"1.2.3.4", '.', {"1", "2", "3", "4"}}));

TEST(PopField, LeavesTheTrimmedRest)
{
    std::string text = "a . b.c ";
    std::string field;
    ASSERT_TRUE(PopField(text, field, '.'));
    EXPECT_EQ(field, "a");
    // The rest is trimmed as well: " b.c " becomes "b.c".
    EXPECT_EQ(text, "b.c");
}

TEST(PopField, EmptyTextClearsTheFieldAndGivesFalse)
{
    std::string text;
    std::string field = "old";
    EXPECT_FALSE(PopField(text, field, '.'));
    EXPECT_EQ(field, "");
}

// ---- TrimWhitespace ---------------------------------------------------------

TEST(TrimWhitespace, RemovesOnlyBlankTabCrLfFromBothEnds)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" \t\r\na b\n", "a b"}, {"   ", ""}, {"", ""}, {"\va\f", "\va\f"}, {"x", "x"}, {"\xA0x\xA0", "\xA0x\xA0"}};
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        TrimWhitespace(text);
        EXPECT_EQ(text, expected) << "input: [" << input << "]";
    }
}

// ---- numbers ----------------------------------------------------------------

TEST(StrToIntSafe, ReadsLikeAtolAndWrapsModulo2To32)
{
    const std::vector<std::pair<const char*, int>> cases = {
        {" 42", 42},           {"-7x", -7},       {"x7", 0},          {"+5", 5},
        {"", 0},               {"4294967297", 1}, {"2147483647", INT_MAX},
        {"2147483648", INT_MIN}, {"-2147483648", INT_MIN}, {"99999999999", 1215752191},
        {"\t\n\v\f\r 9", 9},   {"- 5", 0},        {"+-5", 0},         {"0x10", 0},
        {"007", 7},            {"12.9", 12},      {"-0", 0}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StrToIntSafe(text), expected) << "text: [" << text << "]";
    EXPECT_EQ(StrToIntSafe(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(StrToIntSafe(std::string("12")), 12);
}

TEST(StrToDoubleSafe, ReadsTheDecimalFormAndStopsAtTheFirstOtherCharacter)
{
    const std::vector<std::pair<const char*, double>> cases = {
        {"2.5", 2.5}, {"abc", 0.0}, {"1,5", 1.0}, {"1.5e3", 1500.0}, {" -0.25", -0.25}, {".5", 0.5},
        {"", 0.0},    {"39812.7500", 39812.75},   {"1E-2x", 0.01},    {"+3.", 3.0}};
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(StrToDoubleSafe(text), expected) << "text: [" << text << "]";
    EXPECT_DOUBLE_EQ(StrToDoubleSafe(static_cast<const char*>(nullptr)), 0.0);
}

// Plain decimal numbers take a faster road than the rest: every text reads
// as the C library reads it in the C locale, bit for bit.
TEST(StrToDoubleSafe, ReadsEveryTextAsTheCLibraryDoes)
{
    // A C locale object, so strtod_l gives the reference reading whatever locale the process has.
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    ASSERT_NE(c, static_cast<locale_t>(0));
    // Covers hex forms, inf and nan, overflow and underflow, subnormals, values on rounding
    // boundaries and partial exponents.
    const char* const texts[] = {
        "45366.1234", "-0", "-0.0", "0", "0.0000", ".5", "-.5", ".", "-.", "-", "5.", "1e5", "1E-2x", "1e", "1e+",
        "1e-", "1.5e3.2", "1,5", "0x1p3", "-0x10", "0X.8", "00x1", "0x", "inf", "-infinity", "nan", "-nan(12)",
        " 1.5", "\t-2", "+3.5", "++1", "1e308", "1.8e308", "-1e400", "1e-400", "4.9e-324", "2.2250738585072011e-308",
        "2.2250738585072014e-308", "9007199254740993", "123456789012345678901234567890.123456789",
        "0.1000000000000000055511151231257827021181583404541015625", "7.2057594037927933e16", "1_000", "12abc"};
    for (const char* text : texts) {
        const double expected = strtod_l(text, nullptr, c);
        const double read = StrToDoubleSafe(text);
        const double readString = StrToDoubleSafe(std::string(text));
        // memcmp compares the bits, so -0 must stay -0 and NaN must match NaN, which a ==
        // comparison of doubles would not check.
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << "text: [" << text << "] " << read << " " << expected;
        EXPECT_EQ(std::memcmp(&readString, &expected, sizeof read), 0) << "as std::string: [" << text << "]";
    }
    freelocale(c);
}

TEST(NumberText, IntToStringAndDoubleToString)
{
    EXPECT_EQ(IntToString(-12), "-12");
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(INT_MIN), "-2147483648");
    EXPECT_EQ(IntToString(INT_MAX), "2147483647");
    EXPECT_EQ(DoubleToString(39812.75), "39812.7500");
    EXPECT_EQ(DoubleToString(-0.5), "-0.5000");
    EXPECT_EQ(DoubleToString(0.0), "0.0000");
    // Four decimals, rounded: 1.23456 gives 1.2346.
    EXPECT_EQ(DoubleToString(1.23456), "1.2346");
}

TEST(NumberText, DoubleToStringMatchesPrintfInTheCLocale)
{
    // Includes half-way values such as 0.00005 and very large magnitudes, so rounding and the
    // width of long integer parts must match "%.4f".
    for (double v : {0.00005, 0.00015, 2.5e-5, 1e20, -123456.789012, 39812.999951, 1e300, -1e308}) {
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.4f", v);
        EXPECT_EQ(DoubleToString(v), expected) << v;
    }
}

struct AmountCase {
    int value;
    // thousands is the FormatThousands text; money is FormatAmount with the value in cents.
    const char* thousands;
    const char* money;
};

class FormatAmountTable : public ::testing::TestWithParam<AmountCase> {};

TEST_P(FormatAmountTable, GroupsDigitsAndWritesCents)
{
    EXPECT_EQ(FormatThousands(GetParam().value), GetParam().thousands);
    EXPECT_EQ(FormatAmount(GetParam().value, false), GetParam().thousands);
    // The money form puts "$" before the sign and groups the whole units: -150 gives "$-1.50", and
    // INT_MIN gives "$-21,474,836.48".
    EXPECT_EQ(FormatAmount(GetParam().value, true), GetParam().money);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatAmountTable,
    ::testing::Values(AmountCase{0, "0", "$0.00"}, AmountCase{5, "5", "$0.05"}, AmountCase{999, "999", "$9.99"},
                      AmountCase{1000, "1,000", "$10.00"}, AmountCase{123456789, "123,456,789", "$1,234,567.89"},
                      AmountCase{-50, "-50", "$-0.50"}, AmountCase{-150, "-150", "$-1.50"},
                      AmountCase{-1234567, "-1,234,567", "$-12,345.67"},
                      AmountCase{INT_MIN, "-2,147,483,648", "$-21,474,836.48"},
                      AmountCase{INT_MAX, "2,147,483,647", "$21,474,836.47"}, AmountCase{100000, "100,000", "$1,000.00"}));

TEST(NumberText, AbsInt)
{
    EXPECT_EQ(AbsInt(-5), 5);
    EXPECT_EQ(AbsInt(5), 5);
    EXPECT_EQ(AbsInt(0), 0);
}

// Numbers in files must not follow the user's regional settings.
TEST(NumberText, ParsingAndFormattingIgnoreACommaLocale)
{
    // Switches to a decimal-comma locale for this test; the test is skipped when the machine has
    // none.
    testenv::CommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    EXPECT_DOUBLE_EQ(StrToDoubleSafe("1,5"), 1.0);
    EXPECT_DOUBLE_EQ(StrToDoubleSafe("2.5"), 2.5);
    EXPECT_EQ(DoubleToString(39812.75), "39812.7500");
    EXPECT_EQ(IntToString(1234567), "1234567");
    EXPECT_EQ(FormatThousands(1234567), "1,234,567");
    EXPECT_EQ(FormatAmount(123456, true), "$1,234.56");
    // Only the Comma variant reads "1,5" as 1.5; StrToDoubleSafe above stops at the comma.
    EXPECT_DOUBLE_EQ(StrToFloatCommaSafe("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatCommaSafe("1.5"), 1.5);
    EXPECT_EQ(StrToULongSafe("0xff"), 255u);
}

// ---- ReplaceAll -------------------------------------------------------------

struct ReplaceCase {
    std::string text;
    std::string from;
    std::string to;
    bool skipEscaped;
    std::string expected;
    int count;
};

class ReplaceAllTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTable, ReplacesLeftToRightWithoutSearchingInsertedText)
{
    const ReplaceCase& c = GetParam();
    std::string text = c.text;
    // A replacement is never searched again: "aaa" with a→aa gives six a's and a count of 3, and
    // matches do not overlap, so "aaaa" with aa→b gives "bb".
    EXPECT_EQ(ReplaceAll(text, c.from, c.to, c.skipEscaped), c.count);
    EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTable,
    ::testing::Values(ReplaceCase{"a.b.c", ".", "", false, "abc", 2}, ReplaceCase{"abc", "x", "y", false, "abc", 0},
                      ReplaceCase{"abx", "x", "yz", false, "abyz", 1}, ReplaceCase{"aaa", "a", "aa", false, "aaaaaa", 3},
                      ReplaceCase{"x%A%y%A%", "%A%", "%A%%A%", false, "x%A%%A%y%A%%A%", 2},
                      ReplaceCase{"aaaa", "aa", "b", false, "bb", 2},
                      ReplaceCase{"a\\\\n", "\\n", "X", true, "a\\\\n", 0},
                      ReplaceCase{"a\\\\n", "\\n", "X", false, "a\\X", 1},
                      ReplaceCase{"\\nab\\n", "\\n", "X", true, "XabX", 2},
                      ReplaceCase{"a\\x", "x", "y", true, "a\\y", 1},
                      // An empty search text would otherwise match for ever.
                      ReplaceCase{"abc", "", "x", false, "abc", 0}, ReplaceCase{"", "", "x", true, "", 0},
                      ReplaceCase{"", "a", "b", false, "", 0}));

TEST(ReplaceAllAnsi, SameRuleAsReplaceAll)
{
    std::string text = "x%A%y%A%";
    EXPECT_EQ(ReplaceAllAnsi(text, "%A%", "%A%%A%"), 2);
    EXPECT_EQ(text, "x%A%%A%y%A%%A%");
    text = "a.b.c";
    EXPECT_EQ(ReplaceAllAnsi(text, ".", ""), 2);
    EXPECT_EQ(text, "abc");
    text = "a\\\\n";
    // ReplaceAllAnsi takes no escape flag, so this match is replaced.
    EXPECT_EQ(ReplaceAllAnsi(text, "\\n", "X"), 1);  // no escape rule here
    EXPECT_EQ(text, "a\\X");
}

TEST(ReplaceAllAnsi, EmptySearchTextChangesNothing)
{
    std::string text = "abc";
    EXPECT_EQ(ReplaceAllAnsi(text, "", "x"), 0);
    EXPECT_EQ(text, "abc");
}

TEST(ReplaceAllAnsi, SearchStopsAtAZeroByte)
{
    // Only the "ab" before the zero byte is replaced; the bytes after it are kept.
    std::string text("ab\0ab", 5);
    EXPECT_EQ(ReplaceAllAnsi(text, "ab", "x"), 1);
    EXPECT_EQ(text, std::string("x\0ab", 4));
}

// ---- small text helpers -----------------------------------------------------

TEST(RemoveTrailingSlash, RemovesOneTrailingSeparatorFromTwoOrMoreCharacters)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "/"},         {"\\", "\\"},     {"C:\\a\\", "C:\\a"}, {"C:\\a\\\\", "C:\\a\\"},
        {"/a/", "/a"},      {"/a//", "/a/"},  {"", ""},             {"ab", "ab"},
        {"a/", "a"}};
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        RemoveTrailingSlash(text);
        EXPECT_EQ(text, expected) << "input: [" << input << "]";
    }
}

struct SplitCase {
    std::string text;
    std::string separator;
    bool trim;
    // ok is false only for empty text; without the separator, or with an empty one, the whole text
    // becomes the head and the rest is empty.
    bool ok;
    std::string head;
    std::string rest;
};

class SplitAtFirstTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAtFirstTable, SplitsAtTheFirstSeparator)
{
    const SplitCase& c = GetParam();
    std::string text = c.text;
    std::string head = "junk";
    EXPECT_EQ(SplitAtFirst(text, head, c.separator, c.trim), c.ok);
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(text, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAtFirstTable,
    ::testing::Values(SplitCase{"key=value", "=", false, true, "key", "value"},
                      SplitCase{"key=", "=", false, true, "key", ""}, SplitCase{"=value", "=", false, true, "", "value"},
                      SplitCase{" a ", "=", true, true, "a", ""}, SplitCase{" a ", "=", false, true, " a ", ""},
                      SplitCase{"", "=", true, false, "", ""}, SplitCase{" k = v ", "=", true, true, "k", "v"},
                      SplitCase{" k = v ", "=", false, true, " k ", " v "},
                      SplitCase{"a=b=c", "=", false, true, "a", "b=c"}, SplitCase{"a::b", "::", false, true, "a", "b"},
                      SplitCase{"abc", "", false, true, "abc", ""},
                      SplitCase{"\x01" "a\x1f=\tb\x7f", "=", true, true, "a", "b\x7f"},
                      SplitCase{"caf\xC3\xA9 = \xE9t\xE9 ", "=", true, true, "caf\xC3\xA9", "\xE9t\xE9"}));

TEST(RemoveWhitespace, RemovesBlankTabCrLfAnywhere)
{
    std::string text = " a\tb\r\nc \v";
    RemoveWhitespace(text);
    // The vertical tab is kept, as in TrimWhitespace.
    EXPECT_EQ(text, "abc\v");
}

TEST(StripQuotes, RemovesOneSurroundingPair)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"", "\""},      {"\"a", "\"a"},  {"\"abc", "\"abc"}, {"\"\"", ""}, {"\"a\"b\"", "a\"b"},
        {"a\"", "a\""},    {"\"a\"", "a"},  {"\"\"\"\"", "\"\""}, {"", ""}};
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        StripQuotes(text);
        EXPECT_EQ(text, expected) << "input: [" << input << "]";
    }
}

TEST(CutAtControlChar, EndsTheTextAtTheFirstByteUpTo13)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc\r\n", "abc"},   {"a\tb", "a"},    {"a b", "a b"},         {"x\ry\n", "x"},
        {"\x0e" "a", "\x0e" "a"}, {"", ""},     {"\x01" "abc", ""},
        // Non-ASCII bytes are letters, not control characters.
        {"Caf\xC3\xA9", "Caf\xC3\xA9"}, {"Caf\xE9", "Caf\xE9"}, {"\xFF\x80\r", "\xFF\x80"}};
    for (const auto& [input, expected] : cases) {
        std::vector<char> buffer(input.begin(), input.end());
        buffer.push_back('\0');
        CutAtControlChar(buffer.data());
        EXPECT_EQ(std::string(buffer.data()), expected) << "input: [" << input << "]";
    }
    CutAtControlChar(nullptr);
}

TEST(IsInCommaList, ComparesTrimmedFieldsExactly)
{
    EXPECT_TRUE(IsInCommaList("b", "a, b ,c"));
    EXPECT_FALSE(IsInCommaList("b", "a,bb"));
    // An empty middle field matches "", but a trailing comma gives no empty field, which matches
    // the PopField rule.
    EXPECT_TRUE(IsInCommaList("", "a,,b"));
    EXPECT_FALSE(IsInCommaList("", "a,"));
    EXPECT_FALSE(IsInCommaList("B", "a,b"));
    EXPECT_TRUE(IsInCommaList("\"x,y\"", "a,\"x,y\""));
    EXPECT_FALSE(IsInCommaList("a", ""));
    EXPECT_TRUE(IsInCommaList("a", "a"));
}

// ---- conversions ------------------------------------------------------------

TEST(StrToFloatCommaSafe, ReadsCommasAsPoints)
{
    const std::vector<std::pair<std::string, double>> cases = {
        {"1,5", 1.5}, {"1.5", 1.5}, {"1,000.5", 1.0}, {"abc", 0.0}, {"", 0.0}, {"-2,25", -2.25}};
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(StrToFloatCommaSafe(text), expected) << "text: [" << text << "]";
}

TEST(StrToULongSafe, ReadsLike32BitStrtoulWithBase0)
{
    const std::vector<std::pair<const char*, uint32_t>> cases = {
        {"0xff", 255u},  {"010", 8u},    {"abc", 0u},       {"  42z", 42u},       {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},     {"99999999999999999999999", 4294967295u}, {"0X1F", 31u},
        {"", 0u},        {"09", 0u},     {"+7", 7u},        {"-1", 4294967295u},
        // A 32-bit strtoul negates the value it read.
        {"-5", 4294967291u}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StrToULongSafe(text), expected) << "text: [" << text << "]";
    EXPECT_EQ(StrToULongSafe(nullptr), 0u);
}

TEST(ParseBool, WordsThenTheNumberAboveZero)
{
    // Words match only in these three casings and are not trimmed; other texts are true when their
    // leading number is above zero, so " 7" is true but " true" is false.
    for (const char* text : {"true", "True", "TRUE", "5", " 7", "1x", "+2"})
        EXPECT_TRUE(ParseBool(text)) << text;
    for (const char* text : {"tRUE", "false", "False", "FALSE", "0", "-3", "no", "", "yes", " true"})
        EXPECT_FALSE(ParseBool(text)) << text;
    EXPECT_FALSE(ParseBool(nullptr));
}

TEST(NumberText, BoolLongAndULongToString)
{
    EXPECT_EQ(BoolToString(true), "true");
    EXPECT_EQ(BoolToString(false), "false");
    EXPECT_EQ(LongToString(INT32_MIN), "-2147483648");
    EXPECT_EQ(LongToString(42), "42");
    EXPECT_EQ(ULongToString(4294967295u), "4294967295");
    EXPECT_EQ(ULongToString(0u), "0");
}

TEST(ZeroPaddedIntToString, PadsWithZerosToTheWidth)
{
    // The minus sign counts toward the width: -7 at width 3 gives "-07"; a narrower width keeps
    // every digit.
    EXPECT_EQ(ZeroPaddedIntToString(7, 3), "007");
    EXPECT_EQ(ZeroPaddedIntToString(1234, 2), "1234");
    EXPECT_EQ(ZeroPaddedIntToString(-7, 3), "-07");
    EXPECT_EQ(ZeroPaddedIntToString(0, 0), "0");
    EXPECT_EQ(ZeroPaddedIntToString(5, 1), "5");
}

TEST(ZeroPaddedIntToString, HugeWidthStaysWithin79Characters)
{
    // A width of 500 is capped; the text stays under 80 characters and still ends with the digit.
    const std::string text = ZeroPaddedIntToString(5, 500);
    EXPECT_LE(text.size(), 79u);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '5');
}

TEST(TimeToText, IsTheCtimeTextInLocalTime)
{
    testenv::ScopedEnv env;
    env.Set("TZ", "UTC");
    // The ctime form, with its trailing newline; TZ is set first so the local time is known.
    EXPECT_EQ(TimeToText(315626635), "Wed Jan 02 02:03:55 1980\n");
    EXPECT_EQ(TimeToText(0), "Thu Jan 01 00:00:00 1970\n");
    EXPECT_EQ(TimeToText(1700000000), "Tue Nov 14 22:13:20 2023\n");
    // POSIX TZ signs are inverted: UTC-2 lies two hours east, so the epoch reads as 02:00.
    env.Set("TZ", "UTC-2");
    EXPECT_EQ(TimeToText(0), "Thu Jan 01 02:00:00 1970\n");
}

TEST(AbsDouble, Magnitude)
{
    EXPECT_DOUBLE_EQ(AbsDouble(-2.5), 2.5);
    EXPECT_DOUBLE_EQ(AbsDouble(0.0), 0.0);
    EXPECT_DOUBLE_EQ(AbsDouble(3.0), 3.0);
}

}  // namespace
