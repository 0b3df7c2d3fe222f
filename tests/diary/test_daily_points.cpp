/*
 * Checks the daily-points rules: how a new day's typed points and percent texts, applied to the
 * previous balance, become log entries, how each field's text is read, when a stored date text
 * means a new day, and whether the log already credits a given day. ComputeDailyEntries,
 * DailyPointsAdded and DailyPercentLost are driven by tables of cases. CheckNewDay compares text
 * formatted with kDailyDatePattern. HoldsDailyEntryOn walks a node tree built with the hnodestest
 * helpers.
 */
#include "DailyPoints.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "Hnodes.h"
#include "HnodesTestSupport.h"

// Lets gtest print a DailyEntry as {kind, points, "label"} in failure messages, so a mismatched
// vector shows readable entries.
void PrintTo(const DailyEntry& e, std::ostream* os)
{
    *os << "{" << e.kind << ", " << e.points << ", \"" << e.label << "\"}";
}

namespace {

// Expected loss entry; the label copies percentText unchanged, so the cases also check that the
// label keeps the exact typed text, e.g. "10 %".
DailyEntry Loss(int points, const std::string& percentText)
{
    return DailyEntry{"DailyLoss", points, "Daily Loss (" + percentText + "%)"};
}

DailyEntry Points(int points)
{
    return DailyEntry{"DailyPoints", points, "Daily Points"};
}

// One row: the balance before the day, the two raw texts, and the entries expected in order. An
// empty vector means the day adds no entry at all.
struct EntryCase {
    int64_t balance;
    std::string pointsText;
    std::string percentText;
    std::vector<DailyEntry> expected;
};

TEST(DailyPoints, EntriesOfANewDay)
{
    // Worked rows: balance 1000 with "10" loses 1000 × 0.10 = 100, giving -100, then adds 5
    // points. Balance 999 loses 99.9, truncated to -99. Points that truncate to 0, such as "0.9"
    // or "-0.9", add no entry. A comma works as the decimal separator.
    const EntryCase cases[] = {
        // The loss comes first (from the balance before the day's points).
        {1000, "5", "10", {Loss(-100, "10"), Points(5)}},
        {999, "0", "10", {Loss(-99, "10")}},
        // The fraction held as a 32-bit float decides edge values.
        {100, "0", "1", {Loss(0, "1")}},
        {100, "0", "3", {Loss(-2, "3")}},
        {100, "0", "7", {Loss(-7, "7")}},
        {100, "0", "150", {Loss(-100, "150")}},
        {100, "0", "-5", {Loss(5, "-5")}},
        {1000, "0", "0.05", {}},
        {1000, "0", "0.1", {Loss(-1, "0.1")}},
        {1000, "0", "-0.1", {Loss(1, "-0.1")}},
        {1000, "0", "0,1", {Loss(-1, "0,1")}},
        {1000, "0", "-0.05", {}},
        // The daily points, truncated toward zero.
        {100, "2.5", "0", {Points(2)}},
        {100, "2,5", "0", {Points(2)}},
        {100, "-3.9", "0", {Points(-3)}},
        {100, "0.9", "0", {}},
        {100, "-0.9", "", {}},
        // No loss from a balance that is not positive.
        {0, "5", "10", {Points(5)}},
        {-50, "0", "10", {}},
        {-50, "0", "-10", {}},
        // Text that is no number counts as 0; the label keeps the text as typed.
        {1000, "abc", "xyz", {}},
        {1000, "", "", {}},
        {1000, "3 points", "10 %", {Loss(-100, "10 %"), Points(3)}},
    };
    // The message names the inputs because a failing row can't otherwise be told apart from the
    // others in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeDailyEntries(c.balance, c.pointsText, c.percentText), c.expected)
            << "balance " << c.balance << ", points \"" << c.pointsText << "\", percent \"" << c.percentText << "\"";
    }
}

TEST(DailyPoints, ValuesOutsideTheirRangeAreZeroOrClamped)
{
    // Above 100 percent, a positive percent loses at most the whole balance: 150 on 100 gives
    // -100, and 1e300 on 1000 gives -1000. Any other result past 32 bits is clamped, e.g. -1e300
    // on 100 gives INT_MAX.
    const EntryCase cases[] = {
        // Not finite: counts as 0.
        {1000, "inf", "inf", {}},
        {1000, "-inf", "-inf", {}},
        {1000, "nan", "nan", {}},
        {1000, "1e999", "1e999", {}},
        {1000, "-1e999", "-1e999", {}},
        // Finite but beyond 32 bits: clamped.
        {1000, "1e10", "0", {Points(INT_MAX)}},
        {1000, "-1e10", "0", {Points(INT_MIN)}},
        {1000, "1e300", "1e300", {Loss(-1000, "1e300"), Points(INT_MAX)}},
        {100, "0", "-1e300", {Loss(INT_MAX, "-1e300")}},
        {1, "0", "-1e41", {Loss(INT_MAX, "-1e41")}},
        {INT64_MAX, "0", "100", {Loss(INT_MIN, "100")}},
        {INT64_MAX, "0", "-100", {Loss(INT_MAX, "-100")}},
        {INT64_MIN, "0", "100", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeDailyEntries(c.balance, c.pointsText, c.percentText), c.expected)
            << "balance " << c.balance << ", points \"" << c.pointsText << "\", percent \"" << c.percentText << "\"";
    }
}

TEST(DailyPoints, ReadersOfTheTwoFields)
{
    struct Case {
        std::string text;
        double points;
        double fraction;
    };
    // Each text is read twice: as points it is taken as written, and as a percent it becomes a
    // fraction of one ("5" gives 0.05). Empty text, non-numeric text and non-finite text all read
    // as 0.
    const Case cases[] = {
        {"5", 5.0, 0.05},
        {"2,5", 2.5, 0.025},
        {"-3.9", -3.9, -0.039},
        {"", 0.0, 0.0},
        {"abc", 0.0, 0.0},
        {"inf", 0.0, 0.0},
        {"nan", 0.0, 0.0},
        {"1e999", 0.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DailyPointsAdded(c.text), c.points) << c.text;
        EXPECT_DOUBLE_EQ(DailyPercentLost(c.text), c.fraction) << c.text;
    }
}

TEST(DailyPoints, NewDayWhenTheDateTextDiffers)
{
    const TDateTime morning = EncodeDateTime(2024, 3, 5, 9, 30);
    const TDateTime evening = EncodeDateTime(2024, 3, 5, 23, 59);
    const TDateTime nextDay = EncodeDateTime(2024, 3, 6, 0, 1);
    // The daily pattern yields mm/dd/yyyy, ten characters, checked by position so that a change of
    // field order fails here.
    const std::string today = FormatDateTime(kDailyDatePattern, morning);
    ASSERT_EQ(today.size(), 10u);
    EXPECT_EQ(today.substr(0, 2), "03");
    EXPECT_EQ(today.substr(3, 2), "05");
    EXPECT_EQ(today.substr(6), "2024");

    // First start, an edited date, and yesterday all start a new day.
    for (const std::string& stored : {std::string(), std::string("garbage"), FormatDateTime(kDailyDatePattern, morning - 1)}) {
        const NewDayCheck check = CheckNewDay(stored, morning);
        EXPECT_TRUE(check.isNewDay) << stored;
        EXPECT_EQ(check.dateText, today);
    }

    // A second start on the same day adds nothing and keeps the text.
    const NewDayCheck same = CheckNewDay(today, evening);
    EXPECT_FALSE(same.isNewDay);
    EXPECT_EQ(same.dateText, today);

    const NewDayCheck after = CheckNewDay(today, nextDay);
    EXPECT_TRUE(after.isNewDay);
    EXPECT_EQ(after.dateText, FormatDateTime(kDailyDatePattern, nextDay));
}

// Whether the log holds an entry of the day's points made on a given day:
// only "DailyPoints" and "DailyLoss" entries of the by-date nodes count, by
// the calendar day of their "Date".
TEST(DailyPoints, TheLogTellsWhetherADayWasCredited)
{
    using hnodestest::AddChild;
    const TDateTime day = EncodeDateTime(2024, 3, 5, 10, 0);
    // The log stores "Date" as the text of a day count, so the cases build their dates from this
    // midnight value.
    const double midnight = EncodeDateTime(2024, 3, 5, 0, 0);
    struct Case {
        const char* name;
        const char* parentKind;
        const char* kind;
        std::string date;
        bool credited;
    };
    // A day spans [midnight, midnight + 1): 0.0001 after midnight counts, midnight + 1.0 belongs
    // to the next day. Empty or "nan" dates never count.
    const Case cases[] = {
        {"points that day", "ByDate", "DailyPoints", std::to_string(midnight + 0.9), true},
        {"loss just after midnight", "ByDate", "DailyLoss", std::to_string(midnight + 0.0001), true},
        {"the day before", "ByDate", "DailyPoints", std::to_string(midnight - 0.0001), false},
        {"the day after", "ByDate", "DailyPoints", std::to_string(midnight + 1.0), false},
        {"another kind", "ByDate", "CustomEntry", std::to_string(midnight + 0.5), false},
        {"outside the by-date node", "Section", "DailyPoints", std::to_string(midnight + 0.5), false},
        {"no date", "ByDate", "DailyPoints", "", false},
        {"no number", "ByDate", "DailyPoints", "nan", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HNodeTreeT tree;
        HNodeT* logs = AddChild(tree.root, {{"TypeStr", "Logs"}});
        // Every tree also holds a CustomEntry dated that very day under a ByDate node, so a credit
        // must come from the entry kind and not from the date alone.
        AddChild(AddChild(logs, {{"TypeStr", "ByDate"}}), {{"TypeStr", "CustomEntry"}, {"Date", std::to_string(midnight)}});
        HNodeT* parent = AddChild(logs, {{"TypeStr", c.parentKind}});
        AddChild(parent, {{"TypeStr", c.kind}, {"Date", c.date}});
        EXPECT_EQ(HoldsDailyEntryOn(logs, day), c.credited);
    }
    // A null log node reads as not credited.
    EXPECT_FALSE(HoldsDailyEntryOn(nullptr, day));
}

}  // namespace
