#include "Statistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "Hnodes.h"
#include "Nxutils_mini.h"
#include "StatisticsCompare.h"
#include "TestEnvironment.h"

namespace {

// The header and "Since" lines use the system locale's names: fix it before
// anything asks, so the texts below hold on any machine.
const bool g_localeFixed = [] {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

// Wednesday 13 March 2024, 6:00pm: the week began on Monday the 11th, the
// last 24 hours on the 12th at 6:00pm, the last 7 days on the 6th and the last
// 30 days on 12 February, each at 6:00pm.
const TDateTime kNow = 45364.75;

struct EntrySpec {
    const char* date;    // null: no "Date"
    const char* points;  // null: no "Points"
};

HNodeT* AddNode(HNodeT* parent, const std::string& kind)
{
    HNodeT* node = new HNodeT(parent->tree);
    node->properties.SetString("TypeStr", kind);
    parent->AppendChild(node);
    return node;
}

void AddEntry(HNodeT* byDate, const EntrySpec& spec, const std::string& kind = "LogEntry")
{
    HNodeT* entry = AddNode(byDate, kind);
    entry->properties.SetString("Label", "entry");
    if (spec.date)
        entry->properties.SetString("Date", spec.date);
    if (spec.points)
        entry->properties.SetString("Points", spec.points);
}

// A main tree with item roots around the log; those roots carry "Points" that
// must never be counted.
class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_localeFixed);
        HNodeT* activities = AddNode(tree.root, "Activities");
        AddNode(activities, "Item")->properties.SetString("Points", "999");
        logs = AddNode(tree.root, "Logs");
        logs->properties.SetString("Points", "3");
        byDate = AddNode(logs, "ByDate");
        byDate->properties.SetString("Points", "5");
        byDate->properties.SetString("Date", "45364.5");
        HNodeT* rewards = AddNode(tree.root, "Rewards");
        AddNode(rewards, "Item")->properties.SetString("Points", "777");
        AddNode(tree.root, "Section")->properties.SetString("Points", "-555");
    }

    // One walk from top: the balance; since becomes the earliest date
    // counted, or stays as it was when none counted.
    int Compute(const HNodeT* top)
    {
        ComputeStatistics(top, byDate, kNow, statistics);
        if (!std::isnan(statistics.oldestEntry))
            since = statistics.oldestEntry;
        return statistics.Balance();
    }

    void AddBoundaryEntries()
    {
        const EntrySpec entries[] = {
            {"45400.5000", "16384"},  // the future: every period
            {"45364.5000", "-3"},     // today at noon
            {"45364.0000", "1"},      // today exactly at midnight
            {"45363.9999", "2"},      // yesterday 23:59:51
            {"45363.7500", "4"},      // exactly 24 hours ago
            {"45363.7499", "8"},      // just before
            {"45362.0000", "16"},     // Monday 00:00, the week's start
            {"45361.9999", "-32"},    // Sunday night before it
            {"45357.7500", "64"},     // exactly 7 days ago
            {"45357.7499", "128"},    // just before
            {"45352.0000", "-256"},   // 1 March 00:00
            {"45351.9999", "512"},    // 29 February, late
            {"45334.7500", "1024"},   // exactly 30 days ago
            {"45334.7499", "2048"},   // just before
            {"45292.0000", "4096"},   // 1 January 00:00
            {"45291.9999", "-8192"},  // New Year's Eve, late
        };
        for (const EntrySpec& e : entries)
            AddEntry(byDate, e);
    }

    std::vector<std::pair<int, int>> Sums() const
    {
        std::vector<std::pair<int, int>> sums;
        for (const DatePointerT* b : BucketsInOrder())
            sums.emplace_back(b->earned, b->spent);
        return sums;
    }

    std::vector<const DatePointerT*> BucketsInOrder() const
    {
        return {&buckets.TotalPoints(),     &buckets.PointsThisDay(),  &buckets.PointsThisWeek(),
                &buckets.PointsThisMonth(), &buckets.PointsThisYear(), &buckets.PointsLast24hr(),
                &buckets.PointsLast7days(), &buckets.PointsLast30days()};
    }

    HNodeTreeT tree;
    HNodeT* logs = nullptr;
    HNodeT* byDate = nullptr;
    DiaryStatisticsT statistics;
    const StatisticBucketsT& buckets = statistics.buckets;
    const DatePointerManagerT& manager = statistics.buckets.Manager();
    TDateTime since = kNow;
};

TEST_F(StatisticsTest, CreatesTheEightBucketsInOrder)
{
    struct {
        const char* id;
        const char* label;
        int mode;
        double offsetDays;
    } expected[] = {
        {"TotalPoints", "Total Points", 6, 0.0},
        {"PointsThisDay", "Points Today", 2, 0.0},
        {"PointsThisWeek", "Points This Week", 3, 0.0},
        {"PointsThisMonth", "Points This Month", 4, 0.0},
        {"PointsThisYear", "Points This Year", 5, 0.0},
        {"PointsLast24hr", "Points in the Last 24 hours", 1, 1.0},
        {"PointsLast7days", "Points in the Last 7 days", 1, 7.0},
        {"PointsLast30days", "Points in the Last 30 days", 1, 30.0},
    };
    ASSERT_EQ(manager.buckets.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(manager.buckets[i]->id, expected[i].id);
        EXPECT_EQ(manager.buckets[i]->label, expected[i].label);
        EXPECT_EQ(manager.buckets[i]->mode, expected[i].mode);
        if (expected[i].mode == 1) {
            EXPECT_EQ(manager.buckets[i]->offsetDays, expected[i].offsetDays);
        }
    }
    const std::vector<const DatePointerT*> named = BucketsInOrder();
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(named[i], manager.buckets[i].get());
}

TEST_F(StatisticsTest, SumsEachPeriodFromItsExactStart)
{
    AddBoundaryEntries();
    EXPECT_EQ(Compute(logs), 15804);
    const std::vector<std::pair<int, int>> expected = {
        {24287, -8483},  // all time
        {16385, -3},     // today: midnight, noon, the future
        {16415, -3},     // this week
        {16607, -291},   // this month
        {24287, -291},   // this year
        {16391, -3},     // last 24 hours
        {16479, -35},    // last 7 days
        {18143, -291},   // last 30 days
    };
    EXPECT_EQ(Sums(), expected);
    EXPECT_EQ(since, 45291.9999);
}

// The sums counted again at another moment, from what the last walk read,
// are the sums a walk at that moment gives: the period starts move, the
// entries stay.
TEST_F(StatisticsTest, ARecountAtAnotherMomentGivesWhatAWalkThereGives)
{
    AddBoundaryEntries();
    AddEntry(byDate, {nullptr, "7"});        // no date: counted from the beginning
    AddEntry(byDate, {"45364.6", nullptr});  // no points: not counted
    AddEntry(byDate, {"nan", "3"});            // no date either
    Compute(logs);
    const TDateTime moments[] = {kNow, kNow + 0.25, kNow + 1.0, kNow + 5.0, kNow + 19.0, kNow + 300.0, kNow - 40.0};
    for (const TDateTime moment : moments) {
        SCOPED_TRACE(moment);
        RecountStatistics(moment, statistics);
        DiaryStatisticsT walked;
        ComputeStatistics(logs, byDate, moment, walked);
        ExpectSameStatistics(statistics, walked);
        EXPECT_EQ(statistics.Balance(), walked.Balance());
    }
}

// Statistics kept up to date entry by entry show, after any sequence of
// additions, deletions and moves of the clock, what a walk of the log shows:
// every sum, the oldest entry, the chart and the texts.
TEST_F(StatisticsTest, EntriesTakenInAndOutShowWhatAWalkShows)
{
    AddBoundaryEntries();
    AddEntry(byDate, {nullptr, "7"});
    AddEntry(byDate, {"45364.6", nullptr});
    AddEntry(byDate, {"nan", "3"});
    // Enough older entries that the sums are kept in several stretches.
    for (int i = 0; i < 700; ++i)
        AddEntry(byDate, {DoubleToString(45290.0 - i * 0.6 + (i % 7 == 0 ? 30.0 : 0.0)).c_str(),
                          std::to_string(i % 5 == 0 ? -i : i).c_str()});
    HNodeT* second = AddNode(logs, "ByDate");
    AddEntry(second, {"45364.1", "40"});
    AddEntry(second, {"45300.1", "-9"});
    HNodeT* aside = AddNode(logs, "Notes");
    AddEntry(aside, {"45364.1", "500"});
    TDateTime now = kNow;
    ComputeStatistics(logs, byDate, now, statistics);

    const auto expectSameAsWalk = [&](const std::string& step) {
        SCOPED_TRACE(step);
        DiaryStatisticsT walked;
        ComputeStatistics(logs, byDate, now, walked);
        ExpectSameStatistics(statistics, walked);
        ASSERT_EQ(statistics.counted.size(), walked.counted.size());
        for (std::size_t i = 0; i < walked.counted.size(); ++i)
            ASSERT_EQ(statistics.counted.Entries()[i].date, walked.counted.Entries()[i].date) << i;
        const TDateTime sinceShown = std::isnan(walked.oldestEntry) ? now : walked.oldestEntry;
        ASSERT_EQ(BuildStatsText("Tarnwick", now, sinceShown, buckets, false),
                  BuildStatsText("Tarnwick", now, sinceShown, walked.buckets, false));
    };

    std::mt19937 random(20240315);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const auto childAt = [](HNodeT* parent, int position) {
        HNodeT* child = parent->firstChild;
        for (; child && position > 0; --position)
            child = child->nextSibling;
        return child;
    };
    const auto childCount = [](const HNodeT* parent) {
        int count = 0;
        for (const HNodeT* child = parent->firstChild; child; child = child->nextSibling)
            ++count;
        return count;
    };
    // Dates mostly now, some older, some in the future, some unreadable;
    // points of either sign, some 0 or none, and late in the run some huge
    // (from then on the all-time sums stay saturated).
    bool huge = false;
    const auto newEntry = [&](HNodeT* parent) {
        auto* entry = new HNodeT(&tree);
        entry->properties.SetString("TypeStr", "LogEntry");
        const int dateKind = pick(10);
        if (dateKind < 6)
            entry->properties.SetString("Date", DoubleToString(now));
        else if (dateKind < 8)
            entry->properties.SetString("Date", DoubleToString(now - pick(400) * 0.37));
        else if (dateKind == 8)
            entry->properties.SetString("Date", DoubleToString(now + pick(40)));
        else if (pick(2))
            entry->properties.SetString("Date", "no date");
        const int pointsKind = pick(12);
        if (pointsKind == 0)
            entry->properties.SetString("Points", "0");
        else if (pointsKind == 1 && huge)
            entry->properties.SetString("Points", pick(2) ? "2147483647" : "-2147483648");
        else if (pointsKind != 2)
            entry->properties.SetString("Points", std::to_string(pick(401) - 150));
        parent->PrependChild(entry);
        return entry;
    };

    for (int step = 0; step < 500; ++step) {
        huge = step >= 350;
        const int what = pick(20);
        std::string done;
        if (what < 8) {
            HNodeT* parent = what == 7 ? second : byDate;
            HNodeT* entry = newEntry(parent);
            done = "added under " + std::string(parent == byDate ? "the chart's" : "another") + " by-date node";
            ASSERT_TRUE(CountAddedEntry(entry, logs, byDate, now, statistics)) << done;
        } else if (what < 14) {
            // Any node of the log but the chart's by-date node and the log itself.
            HNodeT* parent = what == 13 ? second : what == 12 ? aside : byDate;
            const int count = childCount(parent);
            if (count == 0)
                continue;
            HNodeT* node = childAt(parent, pick(count));
            if (what == 11 && node->firstChild)
                node = node->firstChild;
            done = "deleted " + node->properties.GetString("Points", "(none)");
            const CountedRemovalT removal = PlanRemoval(node, logs, byDate, statistics);
            ASSERT_NE(removal.kind, CountedRemovalT::Walk) << done;
            delete node;
            ASSERT_TRUE(ApplyRemoval(removal, now, statistics)) << done;
        } else if (what == 14) {
            // A node below an entry: never counted.
            HNodeT* entry = childAt(byDate, pick(std::max(1, childCount(byDate))));
            if (!entry)
                continue;
            AddEntry(entry, {"45364.5", "77"});
            done = "a node below an entry";
            ASSERT_TRUE(CountAddedEntry(entry->firstChild, logs, byDate, now, statistics) == false) << done;
            const CountedRemovalT removal = PlanRemoval(entry->LastChild(), logs, byDate, statistics);
            EXPECT_EQ(removal.kind, CountedRemovalT::Nothing);
        } else if (what == 15 && pick(8) == 0) {
            // A whole by-date node the walk counts: only a walk will do.
            const CountedRemovalT removal = PlanRemoval(second, logs, byDate, statistics);
            ASSERT_EQ(removal.kind, CountedRemovalT::Walk);
            delete second;
            second = AddNode(logs, "ByDate");
            ComputeStatistics(logs, byDate, now, statistics);
            done = "another by-date node replaced";
        } else {
            // The clock moves: minutes, past midnight, weeks; now and then back.
            const double moves[] = {0.001, 0.04, 0.3, 1.0, 2.5, 7.0, 31.0, -0.2, -3.0};
            now += moves[pick(9)];
            RecountStatistics(now, statistics);
            done = "the clock moved";
        }
        expectSameAsWalk("step " + std::to_string(step) + ": " + done);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(StatisticsTest, StatsTextLineForLine)
{
    AddBoundaryEntries();
    Compute(logs);
    const std::string rule(60, '-');
    const std::string plain =
        "Tarnwick Stats\r\n"
        "6:00pm - Wednesday - March 13 - 2024\r\n"
        "\r\n" +
        rule + "\r\n" +
        "Since Dec 31, 2023:\r\n"
        " Total earned:\t24,287\r\n"
        " Total spent:\t8,483\r\n" +
        rule + "\r\n" +
        "This Year:\t23,996 (24,287 - 291)\r\n"
        "This Month:\t16,316 (16,607 - 291)\r\n"
        "This Week:\t16,412 (16,415 - 3)\r\n"
        "Today:\t\t16,382 (16,385 - 3)\r\n" +
        rule + "\r\n" +
        "Last 30 days:\t17,852 (18,143 - 291)\r\n"
        "Last 7 days:\t16,444 (16,479 - 35)\r\n"
        "Last 24 hours:\t16,388 (16,391 - 3)\r\n" +
        rule + "\r\n";
    EXPECT_EQ(BuildStatsText("Tarnwick", kNow, since, buckets, false), plain);

    const std::string currency =
        "Tarnwick Stats\r\n"
        "6:00pm - Wednesday - March 13 - 2024\r\n"
        "\r\n" +
        rule + "\r\n" +
        "Since Dec 31, 2023:\r\n"
        " Total earned:\t$242.87\r\n"
        " Total spent:\t$84.83\r\n" +
        rule + "\r\n" +
        "This Year:\t$239.96 ($242.87 - $2.91)\r\n"
        "This Month:\t$163.16 ($166.07 - $2.91)\r\n"
        "This Week:\t$164.12 ($164.15 - $0.03)\r\n"
        "Today:\t\t$163.82 ($163.85 - $0.03)\r\n" +
        rule + "\r\n" +
        "Last 30 days:\t$178.52 ($181.43 - $2.91)\r\n"
        "Last 7 days:\t$164.44 ($164.79 - $0.35)\r\n"
        "Last 24 hours:\t$163.88 ($163.91 - $0.03)\r\n" +
        rule + "\r\n";
    EXPECT_EQ(BuildStatsText("Tarnwick", kNow, since, buckets, true), currency);

    EXPECT_EQ(QuickSummaryText(buckets, false),
              "Total earned:\t24,287\r\n"
              "Total spent:\t8,483\r\n"
              "This Year:\t23,996 (24,287 - 291)\r\n"
              "This Month:\t16,316 (16,607 - 291)\r\n"
              "This Week:\t16,412 (16,415 - 3)\r\n"
              "Today:\t\t16,382 (16,385 - 3)\r\n");
    EXPECT_EQ(QuickSummaryText(buckets, true),
              "Total earned:\t$242.87\r\n"
              "Total spent:\t$84.83\r\n"
              "This Year:\t$239.96 ($242.87 - $2.91)\r\n"
              "This Month:\t$163.16 ($166.07 - $2.91)\r\n"
              "This Week:\t$164.12 ($164.15 - $0.03)\r\n"
              "Today:\t\t$163.82 ($163.85 - $0.03)\r\n");

    const int balance = buckets.TotalPoints().Balance();
    EXPECT_EQ(BalanceLabelText(balance, false), "15,804 points");
    EXPECT_EQ(LabelFontSize(static_cast<int>(BalanceLabelText(balance, false).size())), 24);
    EXPECT_EQ(BalanceLabelText(balance, true), "$158.04");
    EXPECT_EQ(LabelFontSize(static_cast<int>(BalanceLabelText(balance, true).size())), 28);
    EXPECT_EQ(LabelPointsColour(balance), BalanceColourT::WindowText);
}

TEST_F(StatisticsTest, EmptyLogShowsZerosAndSinceTheClock)
{
    EXPECT_EQ(Compute(logs), 0);
    EXPECT_EQ(since, kNow);
    for (const auto& [earned, spent] : Sums()) {
        EXPECT_EQ(earned, 0);
        EXPECT_EQ(spent, 0);
    }
    EXPECT_EQ(BalanceLabelText(0, false), "0 points");
    EXPECT_EQ(LabelFontSize(8), 28);
    EXPECT_EQ(LabelPointsColour(0), BalanceColourT::WindowText);
    EXPECT_EQ(QuickSummaryText(buckets, false),
              "Total earned:\t0\r\n"
              "Total spent:\t0\r\n"
              "This Year:\t0\r\n"
              "This Month:\t0\r\n"
              "This Week:\t0\r\n"
              "Today:\t\t0\r\n");
    const std::string text = BuildStatsText("Tarnwick", kNow, since, buckets, false);
    EXPECT_NE(text.find("\r\nSince Mar 13, 2024:\r\n"), std::string::npos);
}

TEST_F(StatisticsTest, NoLogsNodeCountsNothing)
{
    EXPECT_EQ(Compute(nullptr), 0);
    EXPECT_EQ(since, kNow);
    EXPECT_TRUE(std::isnan(statistics.oldestEntry));
    EXPECT_EQ(buckets.TotalPoints().earned, 0);
    EXPECT_EQ(buckets.TotalPoints().spent, 0);
}

TEST_F(StatisticsTest, OnlyEntriesWithReadablePointsCount)
{
    const EntrySpec entries[] = {
        {"45364.2", "0"},            // zero points: nowhere
        {"45364.2", nullptr},        // no points: nowhere
        {"45364.2", "abc"},          // unreadable points: nowhere
        {"45364.2", ""},             // empty points: nowhere
        {"45364.2", " 12x"},         // a number followed by text reads as the number
        {nullptr, "100000"},         // no date: all time only
        {"yesterday", "-200000"},    // unreadable date: all time only
        {"nan", "40"},               // not a number: all time only
        {"-1.25", "50"},             // before 1899: all time only
        {"1e300", "60"},             // far future: every period
    };
    for (const EntrySpec& e : entries)
        AddEntry(byDate, e);
    AddEntry(byDate, {"45364.3", "7"}, "CustomEntry");
    AddEntry(byDate, {"45364.4", "-2"}, "DailyLoss");
    EXPECT_EQ(Compute(logs), 12 + 100000 - 200000 + 40 + 50 + 60 + 7 - 2);
    EXPECT_EQ(buckets.TotalPoints().earned, 12 + 100000 + 40 + 50 + 60 + 7);
    EXPECT_EQ(buckets.TotalPoints().spent, -200002);
    EXPECT_EQ(buckets.PointsThisDay().earned, 12 + 60 + 7);
    EXPECT_EQ(buckets.PointsThisDay().spent, -2);
    EXPECT_EQ(since, -1.25);
    EXPECT_EQ(FormatDateTime(kSincePattern, since), "Dec 29, 1899");
}

TEST_F(StatisticsTest, OnlyTheEntriesUnderTheByDateNodeCount)
{
    HNodeT* entry = AddNode(byDate, "LogEntry");
    entry->properties.SetString("Points", "10");
    entry->properties.SetString("Date", "45364.5");
    // Nested below an entry is no entry; neither is a node beside the by-date
    // node (a save of the log would not even keep it).
    AddNode(entry, "Note")->properties.SetString("Points", "20");
    AddNode(logs, "Other")->properties.SetString("Points", "500");
    // A second "ByDate" node is a container too, never an entry.
    AddNode(logs, "ByDate")->properties.SetString("Points", "40");
    EXPECT_EQ(Compute(logs), 10);
    EXPECT_EQ(buckets.TotalPoints().spent, 0);

    // With the log as the tree's last node the walk still ends cleanly.
    HNodeTreeT second;
    HNodeT* lastLogs = AddNode(second.root, "Logs");
    HNodeT* lastByDate = AddNode(lastLogs, "ByDate");
    AddEntry(lastByDate, {"45364.5", "1"});
    AddEntry(lastByDate, {"45364.5", "2"});
    EXPECT_EQ(Compute(lastLogs), 3);
    // A log entry handed in as the top: only its own subtree, never its siblings.
    EXPECT_EQ(Compute(lastByDate->firstChild), 0);
}

TEST_F(StatisticsTest, BalanceNeverWraps)
{
    for (int i = 0; i < 3; ++i)
        AddEntry(byDate, {"45364.5", "2000000000"});
    EXPECT_EQ(Compute(logs), INT_MAX);
    EXPECT_EQ(BalanceLabelText(INT_MAX, false), "2,147,483,647 points");
    EXPECT_EQ(LabelPointsColour(INT_MAX), BalanceColourT::WindowText);

    for (int i = 0; i < 6; ++i)
        AddEntry(byDate, {"45364.5", "-2147483648"});
    EXPECT_EQ(Compute(logs), 0);
    EXPECT_EQ(buckets.TotalPoints().spent, -INT_MAX);
    EXPECT_EQ(buckets.PointsThisDay().GetSpentText(false), "2,147,483,647");
}

// ---- the chart's points ----------------------------------------------------------

// Entries given oldest first, stored as the log keeps them: newest first.
void AddOldestFirst(HNodeT* byDate, const std::vector<const char*>& points)
{
    for (const char* p : points)
        AddEntry(byDate, {"45364.5", p});
    std::vector<HNodeT*> entries;
    for (HNodeT* n = byDate->firstChild; n; n = n->nextSibling)
        entries.push_back(n);
    for (HNodeT* n : entries) {
        n->Unlink();
        byDate->PrependChild(n);
    }
}

using XY = std::vector<std::pair<double, double>>;

XY PointsOf(const ChartPointsT& chart)
{
    XY xy;
    for (const ChartPointT& p : chart.points)
        xy.emplace_back(p.x, p.y);
    return xy;
}

TEST_F(StatisticsTest, ChartPointsAreTheRunningTotalFromTheOldestEntry)
{
    struct Case {
        const char* what;
        std::vector<const char*> points;  // oldest first; null: no "Points"
        XY xy;
        double left[2];
        double bottom;
    };
    const Case cases[] = {
        {"three entries", {"10", "-30", "50"}, {{1, 10}, {2, -20}, {3, 30}}, {-24, 36}, 4.4},
        {"a 0-point entry takes its number", {"10", "-30", "0", "50"}, {{1, 10}, {2, -20}, {4, 30}}, {-24, 36}, 5.5},
        {"no entries", {}, {}, {0, 0}, 1.1},
        {"only gains", {"5", "7"}, {{1, 5}, {2, 12}}, {0, 14.4}, 3.3},
        {"only losses", {"-5", "-7"}, {{1, -5}, {2, -12}}, {-14.4, 0}, 3.3},
        {"unreadable points", {"10", nullptr, "abc", "-3"}, {{1, 10}, {4, 7}}, {0, 12}, 5.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        byDate->DeleteAllChildren();
        AddOldestFirst(byDate, c.points);
        Compute(logs);
        const ChartPointsT& chart = statistics.chart;
        EXPECT_EQ(PointsOf(chart), c.xy);
        EXPECT_DOUBLE_EQ(chart.LeftAxisMinimum(), c.left[0]);
        EXPECT_DOUBLE_EQ(chart.LeftAxisMaximum(), c.left[1]);
        EXPECT_DOUBLE_EQ(chart.BottomAxisMinimum(), 0.0);
        EXPECT_DOUBLE_EQ(chart.BottomAxisMaximum(), c.bottom);
        for (const ChartPointT& point : chart.points) {
            ASSERT_NE(point.entry, nullptr);
            EXPECT_EQ(point.entry->parent, byDate);
            EXPECT_EQ(point.points, point.entry->properties.GetInt("Points", 0));
        }
    }
}

// The statistics count every by-date node of the log, newest entry first;
// the chart reads only the by-date node new entries go to, oldest first. One
// walk gives both as their own walks would.
TEST_F(StatisticsTest, OneWalkGivesTheChartItsOwnWalkWould)
{
    AddBoundaryEntries();
    AddEntry(byDate, {nullptr, "0"});
    AddEntry(byDate, {"45364.2", "abc"});
    AddEntry(byDate, {"45364.2", "-70000"});
    HNodeT* second = AddNode(logs, "ByDate");
    AddEntry(second, {"45364.5", "1000"});
    EXPECT_EQ(Compute(logs), 15804 - 70000 + 1000);

    ChartPointsT expected;
    int64_t total = 0;
    int number = 1;
    for (const HNodeT* n = byDate->LastChild(); n; n = n->prevSibling, ++number) {
        const int points = n->properties.GetInt("Points", 0);
        if (points == 0)
            continue;
        total += points;
        expected.highest = std::max(expected.highest, total);
        expected.lowest = std::min(expected.lowest, total);
        expected.points.push_back(ChartPointT{static_cast<double>(number), static_cast<double>(total), points, n});
    }
    expected.number = number;

    const ChartPointsT& chart = statistics.chart;
    ASSERT_EQ(chart.points.size(), expected.points.size());
    for (std::size_t i = 0; i < expected.points.size(); ++i) {
        EXPECT_EQ(chart.points[i].x, expected.points[i].x) << i;
        EXPECT_EQ(chart.points[i].y, expected.points[i].y) << i;
        EXPECT_EQ(chart.points[i].points, expected.points[i].points) << i;
        EXPECT_EQ(chart.points[i].entry, expected.points[i].entry) << i;
    }
    EXPECT_EQ(chart.highest, expected.highest);
    EXPECT_EQ(chart.lowest, expected.lowest);
    EXPECT_EQ(chart.number, expected.number);

    // Another by-date node, even one outside the log, gets its own chart;
    // without one there are no points.
    ComputeStatistics(logs, second, kNow, statistics);
    EXPECT_EQ(PointsOf(statistics.chart), (XY{{1, 1000}}));
    HNodeTreeT other;
    HNodeT* elsewhere = AddNode(other.root, "ByDate");
    AddEntry(elsewhere, {"45364.5", "4"});
    ComputeStatistics(logs, elsewhere, kNow, statistics);
    EXPECT_EQ(PointsOf(statistics.chart), (XY{{1, 4}}));
    EXPECT_EQ(statistics.Balance(), 15804 - 70000 + 1000);
    ComputeStatistics(logs, nullptr, kNow, statistics);
    EXPECT_TRUE(statistics.chart.points.empty());
    EXPECT_EQ(statistics.chart.number, 1);
}

struct LabelCase {
    int total;
    bool currency;
    const char* text;
    BalanceColourT colour;
    int size;
};

TEST(BalanceLabelTest, TextColourAndSize)
{
    const LabelCase cases[] = {
        {0, false, "0 points", BalanceColourT::WindowText, 28},
        {1, false, "1 points", BalanceColourT::WindowText, 28},
        {-5, false, "-5 points", BalanceColourT::Red, 28},
        {100, false, "100 points", BalanceColourT::WindowText, 28},
        {1234567, false, "1,234,567 points", BalanceColourT::WindowText, 24},
        {12345678, false, "12,345,678 points", BalanceColourT::WindowText, 22},
        {-12345678, false, "-12,345,678 points", BalanceColourT::Red, 22},
        {INT_MIN + 1, false, "-2,147,483,647 points", BalanceColourT::Red, 20},
        {1234, true, "$12.34", BalanceColourT::WindowText, 28},
        {-5, true, "$-0.05", BalanceColourT::Red, 28},
        {INT_MAX, true, "$21,474,836.47", BalanceColourT::WindowText, 24},
    };
    for (const LabelCase& c : cases) {
        const std::string text = BalanceLabelText(c.total, c.currency);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(LabelPointsColour(c.total), c.colour) << c.text;
        EXPECT_EQ(LabelFontSize(static_cast<int>(text.size())), c.size) << c.text;
    }
    const std::pair<int, int> sizes[] = {{11, 28}, {12, 24}, {16, 24}, {17, 22}, {18, 22},
                                         {19, 20}, {22, 20}, {23, 12}, {40, 12}, {0, 28}};
    for (const auto& [length, size] : sizes)
        EXPECT_EQ(LabelFontSize(length), size) << length;
}

TEST(StatsFileTest, NameReplacesTheExtensionOfTheFilePart)
{
    const struct {
        const char* log;
        const char* config;
        const char* expected;
    } cases[] = {
        {"/home/u/logs/mydiarylog.logxml", "/cfg/", "/home/u/logs/mydiarylog.summarystats.txt"},
        {"", "/home/u/.config/Tarnwick/", "/home/u/.config/Tarnwick/last.summarystats.txt"},
        {"/home/u/my.logs/diary", "/cfg/", "/home/u/my.logs/diary.summarystats.txt"},
        {"/home/u/x.tar.logxml", "/cfg/", "/home/u/x.tar.summarystats.txt"},
        {"/home/u/.logxml", "/cfg/", "/home/u/.summarystats.txt"},
        {"/home/u/diary.", "/cfg/", "/home/u/diary.summarystats.txt"},
        {"diary.logxml", "/cfg/", "diary.summarystats.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatsFileNameFor(c.log, c.config), c.expected) << c.log;
}

TEST(StatsFileTest, WritesTheTextByteForByteAndReplacesThePreviousFile)
{
    testenv::TempDir dir;
    const std::string path = dir.file("mydiarylog.summarystats.txt");
    ASSERT_TRUE(WriteStatsFile(path, "old\r\n"));
    const std::string text = "Tarnwick Stats\r\nline\twith tab\r\n";
    ASSERT_TRUE(WriteStatsFile(path, text));
    EXPECT_EQ(testenv::ReadFile(path), text);
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
    // Derived from the log: no backup is kept.
    EXPECT_FALSE(testenv::PathExists(path + ".bak"));
}

TEST(StatsFileTest, FailureIsReportedAndLeavesNothingBehind)
{
    testenv::TempDir dir;
    // A path below a regular file cannot be written, not even by root.
    const std::string blocker = dir.file("plainfile");
    testenv::WriteFile(blocker, "x");
    const std::string under = blocker + "/last.summarystats.txt";
    std::string error;
    EXPECT_FALSE(WriteStatsFile(under, "text", &error));
    EXPECT_EQ(error, "Could not save '" + under + "': its folder cannot be reached (Not a directory).");
    EXPECT_EQ(testenv::ReadFile(blocker), "x");
    EXPECT_FALSE(WriteStatsFile("", "text"));

    // A folder in the file's place is left as it is, and nothing stays behind.
    const std::string folderPath = dir.file("taken.summarystats.txt");
    testenv::WriteFile(folderPath + "/inside", "y");
    EXPECT_FALSE(WriteStatsFile(folderPath, "text", &error));
    EXPECT_EQ(error, "Could not save '" + folderPath + "': it is not a regular file.");
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
    EXPECT_EQ(testenv::ReadFile(folderPath + "/inside"), "y");
}

}  // namespace
