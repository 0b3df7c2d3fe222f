/*
 * Checks DatePointerT, a period bucket that derives its start from a now value, a mode, an offset
 * and an hour. Entries dated at or after that start are summed into earned (positive) and spent
 * (negative), and the sums are formatted as plain or currency text. DatePointerManagerT owns a
 * list of buckets and applies each call to all of them. The tests call ComputeStartDate first,
 * then Reset, then AddEntry, and only then read the sums or texts.
 */
#include "Datepointer.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// offsetDays matters only for the rolling mode. hour moves the day and week boundaries from
// midnight to that hour.
struct StartCase {
    const char* what;
    TDateTime now;
    int mode;
    double offsetDays;
    uint16_t hour;
    TDateTime expectedStart;
};

TEST(DatePointerTest, PeriodStartsFollowTheCalendar)
{
    const TDateTime wednesday = EncodeDateTime(2024, 3, 13, 15, 30);
    const TDateTime sunday = EncodeDateTime(2024, 3, 17, 10, 0);
    const TDateTime mondayMidnight = EncodeDateTime(2024, 3, 11);
    // Weeks start on Monday: Wednesday 13 March and Sunday 17 March both map to Monday 11 March. A
    // week beginning on 30 Dec 2024 crosses the year. Rolling is now minus offsetDays with the
    // time of day kept. All time is 1 Jan 0001 whatever the hour.
    const StartCase cases[] = {
        {"day", wednesday, kDatePointerDay, 0, 0, EncodeDateTime(2024, 3, 13)},
        {"week", wednesday, kDatePointerWeek, 0, 0, mondayMidnight},
        {"week on a Sunday: the Monday six days before", sunday, kDatePointerWeek, 0, 0, mondayMidnight},
        {"week on a Monday: that day", mondayMidnight, kDatePointerWeek, 0, 0, mondayMidnight},
        {"week across a month and year", EncodeDateTime(2025, 1, 2, 9), kDatePointerWeek, 0, 0,
         EncodeDateTime(2024, 12, 30)},
        {"month", wednesday, kDatePointerMonth, 0, 0, EncodeDateTime(2024, 3, 1)},
        {"year", wednesday, kDatePointerYear, 0, 0, EncodeDateTime(2024, 1, 1)},
        {"all time", wednesday, kDatePointerAllTime, 0, 0, EncodeDateTime(1, 1, 1)},
        {"rolling keeps the time of day", wednesday, kDatePointerRolling, 7.0, 0, wednesday - 7.0},
        {"day at an hour", wednesday, kDatePointerDay, 0, 6, EncodeDateTime(2024, 3, 13, 6)},
        {"week at an hour", sunday, kDatePointerWeek, 0, 6, EncodeDateTime(2024, 3, 11, 6)},
        {"all time ignores the hour", wednesday, kDatePointerAllTime, 0, 6, EncodeDateTime(1, 1, 1)},
    };
    for (const StartCase& c : cases) {
        DatePointerT bucket("id", "label", c.mode, c.offsetDays);
        bucket.ComputeStartDate(c.now, c.hour);
        EXPECT_EQ(bucket.start, c.expectedStart) << c.what;
    }
}

TEST(DatePointerTest, DaylightSavingChangesLeaveWeekAndDayStartsAtMidnight)
{
    // TZ is saved and restored afterwards because setenv changes it for the whole process and
    // later tests must see the original zone.
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 31 March 2024 (clocks forward) is a Sunday; 27 October 2024 (back) too.
    struct {
        TDateTime now;
        TDateTime day;
        TDateTime week;
    } cases[] = {
        {EncodeDateTime(2024, 3, 31, 12), EncodeDateTime(2024, 3, 31), EncodeDateTime(2024, 3, 25)},
        {EncodeDateTime(2024, 4, 1, 0, 30), EncodeDateTime(2024, 4, 1), EncodeDateTime(2024, 4, 1)},
        {EncodeDateTime(2024, 10, 27, 2, 30), EncodeDateTime(2024, 10, 27), EncodeDateTime(2024, 10, 21)},
        {EncodeDateTime(2024, 10, 29, 23), EncodeDateTime(2024, 10, 29), EncodeDateTime(2024, 10, 28)},
    };
    for (const auto& c : cases) {
        DatePointerT day("d", "d", kDatePointerDay, 0);
        DatePointerT week("w", "w", kDatePointerWeek, 0);
        DatePointerT last24("r", "r", kDatePointerRolling, 1.0);
        day.ComputeStartDate(c.now, 0);
        week.ComputeStartDate(c.now, 0);
        last24.ComputeStartDate(c.now, 0);
        EXPECT_EQ(day.start, c.day);
        EXPECT_EQ(week.start, c.week);
        EXPECT_EQ(last24.start, c.now - 1.0);
        EXPECT_EQ(DecodeDateTime(week.start).isoDayOfWeek, 1);
        EXPECT_EQ(DecodeDateTime(week.start).hour, 0);
    }
    if (saved)
        setenv("TZ", saved->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DatePointerTest, CountsEntriesFromStartOnwardsIntoEarnedAndSpent)
{
    DatePointerT bucket("PointsThisDay", "Points Today", kDatePointerDay, 0);
    // The start is midnight of 13 March. The entry exactly at start counts, the one a second
    // earlier does not, and future entries count too. A zero entry changes neither sum, so the
    // balance is 120 + 5 - 20 = 105.
    bucket.ComputeStartDate(EncodeDateTime(2024, 3, 13, 15), 0);
    bucket.Reset();
    bucket.AddEntry(nullptr, EncodeDateTime(2024, 3, 13), 120);              // exactly at start
    bucket.AddEntry(nullptr, EncodeDateTime(2024, 3, 12, 23, 59, 59), 1000);  // the day before
    bucket.AddEntry(nullptr, EncodeDateTime(2024, 3, 13, 9), -20);
    bucket.AddEntry(nullptr, EncodeDateTime(2030, 1, 1), 5);  // the future counts
    bucket.AddEntry(nullptr, EncodeDateTime(2024, 3, 13, 10), 0);
    EXPECT_EQ(bucket.earned, 125);
    EXPECT_EQ(bucket.spent, -20);
    EXPECT_EQ(bucket.Balance(), 105);

    const TDateTime start = bucket.start;
    // Reset clears both sums but keeps the computed start, so it can be repeated without calling
    // ComputeStartDate again.
    bucket.Reset();
    EXPECT_EQ(bucket.earned, 0);
    EXPECT_EQ(bucket.spent, 0);
    EXPECT_EQ(bucket.start, start);
}

TEST(DatePointerTest, SumsSaturateInsteadOfWrapping)
{
    DatePointerT bucket("TotalPoints", "Total Points", kDatePointerAllTime, 0);
    bucket.ComputeStartDate(45000.0, 0);
    bucket.Reset();
    // 2e9 + 2e9 stops at INT_MAX. INT_MIN and then -5 stop spent at -INT_MAX, not INT_MIN, so
    // Balance adds INT_MAX and -INT_MAX to exactly 0 without overflow. The currency text reads the
    // sums as cents.
    bucket.AddEntry(nullptr, 45000.0, 2000000000);
    bucket.AddEntry(nullptr, 45000.0, 2000000000);
    bucket.AddEntry(nullptr, 45000.0, INT_MIN);
    bucket.AddEntry(nullptr, 45000.0, -5);
    EXPECT_EQ(bucket.earned, INT_MAX);
    EXPECT_EQ(bucket.spent, -INT_MAX);
    EXPECT_EQ(bucket.Balance(), 0);
    EXPECT_EQ(bucket.GetSummaryText(false), "0 (2,147,483,647 - 2,147,483,647)");
    EXPECT_EQ(bucket.GetSpentText(true), "$21,474,836.47");

    // Going back under the limit after saturating still works from the limit.
    bucket.Reset();
    // After saturating, a +1 is lost but a later -1 still lands in spent, giving INT_MAX - 1.
    bucket.AddEntry(nullptr, 45000.0, INT_MAX);
    bucket.AddEntry(nullptr, 45000.0, 1);
    EXPECT_EQ(bucket.earned, INT_MAX);
    bucket.AddEntry(nullptr, 45000.0, -1);
    EXPECT_EQ(bucket.Balance(), INT_MAX - 1);
}

struct TextCase {
    int earned;
    int spent;
    bool currency;
    const char* summary;
    const char* earnedText;
    const char* spentText;
};

TEST(DatePointerTest, TextsShowBalanceAndItsParts)
{
    // With spent at 0 the summary is just the balance; otherwise it is balance (earned - |spent|).
    // The currency form puts the sign after the dollar sign ("$-1.50"), and the plain form groups
    // digits with commas.
    const TextCase cases[] = {
        {120, -20, false, "100 (120 - 20)", "120", "20"},
        {50, 0, false, "50", "50", "0"},
        {0, -30, false, "-30 (0 - 30)", "0", "30"},
        {0, 0, false, "0", "0", "0"},
        {1234567, -1, false, "1,234,566 (1,234,567 - 1)", "1,234,567", "1"},
        {1254, -20, true, "$12.34 ($12.54 - $0.20)", "$12.54", "$0.20"},
        {0, -150, true, "$-1.50 ($0.00 - $1.50)", "$0.00", "$1.50"},
        {5, 0, true, "$0.05", "$0.05", "$0.00"},
    };
    for (const TextCase& c : cases) {
        DatePointerT bucket("id", "label", kDatePointerAllTime, 0);
        bucket.earned = c.earned;
        bucket.spent = c.spent;
        EXPECT_EQ(bucket.GetSummaryText(c.currency), c.summary);
        EXPECT_EQ(bucket.GetEarnedText(c.currency), c.earnedText);
        EXPECT_EQ(bucket.GetSpentText(c.currency), c.spentText);
    }
}

TEST(DatePointerManagerTest, WalksEveryBucketInOrderAndOwnsThem)
{
    DatePointerManagerT manager;
    // Append takes ownership and returns the raw bucket pointer. A null append still takes a slot
    // (size 3), so every walk over buckets must skip empty slots.
    DatePointerT* day = manager.Append(std::make_unique<DatePointerT>("day", "Day", kDatePointerDay, 0));
    manager.Append(nullptr);
    DatePointerT* rolling = manager.Append(std::make_unique<DatePointerT>("r", "Rolling", kDatePointerRolling, 1.0));
    ASSERT_EQ(manager.buckets.size(), 3u);
    EXPECT_EQ(manager.buckets[0].get(), day);
    EXPECT_EQ(manager.buckets[2].get(), rolling);
    EXPECT_EQ(manager.Find("r"), rolling);
    EXPECT_EQ(manager.Find("missing"), nullptr);

    const TDateTime now = EncodeDateTime(2024, 3, 13, 6);
    // The day bucket starts at 13 March 00:00 and the rolling bucket at 12 March 06:00, which is
    // why the noon entry on the 12th below reaches only the rolling bucket.
    manager.ComputeStartDates(now, 0);
    EXPECT_EQ(day->start, EncodeDateTime(2024, 3, 13));
    EXPECT_EQ(rolling->start, now - 1.0);

    manager.ResetAll();
    manager.AddEntryToAll(nullptr, EncodeDateTime(2024, 3, 12, 12), 7);  // rolling only
    manager.AddEntryToAll(nullptr, EncodeDateTime(2024, 3, 13, 1), -3);  // both
    EXPECT_EQ(day->earned, 0);
    EXPECT_EQ(day->spent, -3);
    EXPECT_EQ(rolling->earned, 7);
    EXPECT_EQ(rolling->spent, -3);

    manager.ResetAll();
    EXPECT_EQ(rolling->earned, 0);
    // DeleteAll empties the list, leaving the returned pointers dangling. The later ResetAll must
    // then do nothing.
    manager.DeleteAll();
    EXPECT_TRUE(manager.buckets.empty());
    manager.ResetAll();  // nothing left to walk
}

}  // namespace
