#include "Statistics.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Hnodes.h"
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
        buckets = CreateStatisticBuckets(manager);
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
        for (const DatePointerT* b : {buckets.totalPoints, buckets.pointsThisDay, buckets.pointsThisWeek,
                                      buckets.pointsThisMonth, buckets.pointsThisYear, buckets.pointsLast24hr,
                                      buckets.pointsLast7days, buckets.pointsLast30days})
            sums.emplace_back(b->earned, b->spent);
        return sums;
    }

    HNodeTreeT tree;
    HNodeT* logs = nullptr;
    HNodeT* byDate = nullptr;
    DatePointerManagerT manager;
    StatisticBucketsT buckets;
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
    const DatePointerT* pointers[] = {buckets.totalPoints, buckets.pointsThisDay, buckets.pointsThisWeek,
                                      buckets.pointsThisMonth, buckets.pointsThisYear, buckets.pointsLast24hr,
                                      buckets.pointsLast7days, buckets.pointsLast30days};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(pointers[i], manager.buckets[i].get());
}

TEST_F(StatisticsTest, SumsEachPeriodFromItsExactStart)
{
    AddBoundaryEntries();
    TDateTime since = kNow;
    EXPECT_EQ(ComputeStatistics(logs, kNow, manager, &since), 15804);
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

TEST_F(StatisticsTest, StatsTextLineForLine)
{
    AddBoundaryEntries();
    TDateTime since = kNow;
    ComputeStatistics(logs, kNow, manager, &since);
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

    const int balance = buckets.totalPoints->Balance();
    EXPECT_EQ(BalanceLabelText(balance, false), "15,804 points");
    EXPECT_EQ(LabelFontSize(static_cast<int>(BalanceLabelText(balance, false).size())), 24);
    EXPECT_EQ(BalanceLabelText(balance, true), "$158.04");
    EXPECT_EQ(LabelFontSize(static_cast<int>(BalanceLabelText(balance, true).size())), 28);
    EXPECT_EQ(LabelPointsColour(balance), BalanceColourT::WindowText);
}

TEST_F(StatisticsTest, EmptyLogShowsZerosAndSinceTheClock)
{
    TDateTime since = kNow;
    EXPECT_EQ(ComputeStatistics(logs, kNow, manager, &since), 0);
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
    TDateTime since = kNow;
    EXPECT_EQ(ComputeStatistics(nullptr, kNow, manager, &since), 0);
    EXPECT_EQ(since, kNow);
    EXPECT_EQ(buckets.totalPoints->earned, 0);
    EXPECT_EQ(buckets.totalPoints->spent, 0);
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
    TDateTime since = kNow;
    EXPECT_EQ(ComputeStatistics(logs, kNow, manager, &since), 12 + 100000 - 200000 + 40 + 50 + 60 + 7 - 2);
    EXPECT_EQ(buckets.totalPoints->earned, 12 + 100000 + 40 + 50 + 60 + 7);
    EXPECT_EQ(buckets.totalPoints->spent, -200002);
    EXPECT_EQ(buckets.pointsThisDay->earned, 12 + 60 + 7);
    EXPECT_EQ(buckets.pointsThisDay->spent, -2);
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
    EXPECT_EQ(ComputeStatistics(logs, kNow, manager), 10);
    EXPECT_EQ(buckets.totalPoints->spent, 0);

    // With the log as the tree's last node the walk still ends cleanly.
    HNodeTreeT second;
    HNodeT* lastLogs = AddNode(second.root, "Logs");
    HNodeT* lastByDate = AddNode(lastLogs, "ByDate");
    AddEntry(lastByDate, {"45364.5", "1"});
    AddEntry(lastByDate, {"45364.5", "2"});
    EXPECT_EQ(ComputeStatistics(lastLogs, kNow, manager), 3);
    // A log entry handed in as the top: only its own subtree, never its siblings.
    EXPECT_EQ(ComputeStatistics(lastByDate->firstChild, kNow, manager), 0);
}

TEST_F(StatisticsTest, BalanceNeverWraps)
{
    for (int i = 0; i < 3; ++i)
        AddEntry(byDate, {"45364.5", "2000000000"});
    EXPECT_EQ(ComputeStatistics(logs, kNow, manager), INT_MAX);
    EXPECT_EQ(BalanceLabelText(INT_MAX, false), "2,147,483,647 points");
    EXPECT_EQ(LabelPointsColour(INT_MAX), BalanceColourT::WindowText);

    for (int i = 0; i < 6; ++i)
        AddEntry(byDate, {"45364.5", "-2147483648"});
    EXPECT_EQ(ComputeStatistics(logs, kNow, manager), 0);
    EXPECT_EQ(buckets.totalPoints->spent, -INT_MAX);
    EXPECT_EQ(buckets.pointsThisDay->GetSpentText(false), "2,147,483,647");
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
    EXPECT_FALSE(testenv::PathExists(path + ".tmp"));
}

TEST(StatsFileTest, FailureIsReportedAndLeavesNothingBehind)
{
    testenv::TempDir dir;
    // A path below a regular file cannot be written, not even by root.
    const std::string blocker = dir.file("plainfile");
    testenv::WriteFile(blocker, "x");
    EXPECT_FALSE(WriteStatsFile(blocker + "/last.summarystats.txt", "text"));
    EXPECT_EQ(testenv::ReadFile(blocker), "x");
    EXPECT_FALSE(WriteStatsFile("", "text"));

    // A folder in the file's place: the temporary file is written but cannot
    // replace it; it is removed again.
    const std::string folderPath = dir.file("taken.summarystats.txt");
    testenv::WriteFile(folderPath + "/inside", "y");
    EXPECT_FALSE(WriteStatsFile(folderPath, "text"));
    EXPECT_FALSE(testenv::PathExists(folderPath + ".tmp"));
    EXPECT_EQ(testenv::ReadFile(folderPath + "/inside"), "y");
}

}  // namespace
