// The chart of the running total without widgets: its points, their colours
// and tips, the axis ranges, which points are drawn and which one a mouse
// position finds.
#include "ChartPoints.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Hnodes.h"
#include "HnodesTestSupport.h"
#include "Statistics.h"

namespace {

using hnodestest::AddChild;
using hnodestest::Properties;

// Wednesday 13 March 2024, 6:00pm.
const TDateTime kNow = 45364.75;

struct Entry {
    const char* points = nullptr;  // null: no "Points"
    const char* label = "Walk";    // null: no "Label", and so on
    const char* units = nullptr;
    const char* humanDate = "Friday January 05, 2024 at 3:07pm";
    std::string comments = "";     // empty: no "Comments"
};

struct Point {
    double x;
    double y;
    ChartPointColourT colour;
};

// A log of the entries, given oldest first and stored newest first as the
// log keeps them, and the chart of it.
struct ChartOfLog {
    HNodeTreeT tree;
    DiaryStatisticsT statistics;

    explicit ChartOfLog(const std::vector<Entry>& entries)
    {
        HNodeT* logs = AddChild(tree.root, {{"TypeStr", "Logs"}});
        HNodeT* byDate = AddChild(logs, {{"TypeStr", "ByDate"}, {"Category", "By Date"}});
        for (const Entry& e : entries) {
            Properties props = {{"TypeStr", "LogEntry"}, {"Date", "45300.5"}};
            if (e.points)
                props.emplace_back("Points", e.points);
            if (e.label)
                props.emplace_back("Label", e.label);
            if (e.units)
                props.emplace_back("Units", e.units);
            if (e.humanDate)
                props.emplace_back("HumanDate", e.humanDate);
            if (!e.comments.empty())
                props.emplace_back("Comments", e.comments);
            HNodeT* node = hnodestest::MakeNode(tree, props);
            byDate->PrependChild(node);
        }
        ComputeStatistics(logs, byDate, kNow, statistics);
    }
};

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

const std::string kDate = "Friday January 05, 2024 at 3:07pm";
const std::string kEAcute = "\xC3\xA9";            // é, two bytes
const std::string kSmile = "\xF0\x9F\x98\x80";     // 😀, four bytes, two UTF-16 units
const ChartPointColourT kBlue = ChartPointColourT::Blue;
const ChartPointColourT kRed = ChartPointColourT::Red;

TEST(ChartPoints, PointsColoursTipsAndAxisRangesOfTheLog)
{
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        bool asCurrency;
        std::vector<Point> points;
        // The tip of each point; an empty list skips the check.
        std::vector<std::string> tips;
        ChartAxisRangeT left;
        ChartAxisRangeT bottom;
    };
    const Case cases[] = {
        // 0 to 0 is no axis: the empty chart shows 0 to 1.
        {"an empty log", {}, false, {}, {}, {0, 1}, {0, 1.1}},
        {"gains and a loss",
         {{"10"}, {"-30"}, {"50"}},
         false,
         {{1, 10, kBlue}, {2, -20, kRed}, {3, 30, kBlue}},
         {},
         {-24, 36},
         {0, 4.4}},
        {"a 0-point entry takes its number",
         {{"10"}, {"-30"}, {"0"}, {"50"}},
         false,
         {{1, 10, kBlue}, {2, -20, kRed}, {4, 30, kBlue}},
         {},
         {-24, 36},
         {0, 5.5}},
        {"missing and unreadable points take their numbers",
         {{"10"}, {nullptr}, {"abc"}, {"-3"}},
         false,
         {{1, 10, kBlue}, {4, 7, kRed}},
         {},
         {0, 12},
         {0, 5.5}},
        {"only gains start the left axis at 0", {{"5"}, {"7"}}, false, {{1, 5, kBlue}, {2, 12, kBlue}}, {}, {0, 14.4}, {0, 3.3}},
        {"only losses end it at 0", {{"-5"}, {"-7"}}, false, {{1, -5, kRed}, {2, -12, kRed}}, {}, {-14.4, 0}, {0, 3.3}},
        {"totals past the 32-bit limits",
         {{"2147483647"}, {"2147483647"}, {"-2147483648"}, {"-2147483648"}, {"-2147483648"}},
         false,
         {{1, 2147483647.0, kBlue}, {2, 4294967294.0, kBlue}, {3, 2147483646.0, kRed}, {4, -2.0, kRed},
          {5, -2147483650.0, kRed}},
         {},
         {-2147483650.0 * 1.2, 4294967294.0 * 1.2},
         {0, 6.6}},
        {"the tip's lines",
         {{.points = "30", .label = "Jogging", .units = "3 laps"}},
         false,
         {{1, 30, kBlue}},
         {"Jogging (3 laps)\n30 points\n" + kDate},
         {0, 36},
         {0, 2.2}},
        {"no units, no parenthesis; missing label and date leave empty lines",
         {{.points = "-1234", .label = "Cinema"}, {.points = "5", .label = nullptr, .humanDate = nullptr}},
         false,
         {{1, -1234, kRed}, {2, -1229, kBlue}},
         {"Cinema\n-1,234 points\n" + kDate, "\n5 points\n"},
         {-1234 * 1.2, 0},
         {0, 3.3}},
        {"currency: the amount and the unit word",
         {{.points = "30", .label = "Jogging"}},
         true,
         {{1, 30, kBlue}},
         {"Jogging\n$0.30 dollars\n" + kDate},
         {0, 36},
         {0, 2.2}},
        {"comments of 200 characters show whole, of 201 their first 100 and ...",
         {{.points = "1", .comments = std::string(200, 'c')}, {.points = "1", .comments = std::string(201, 'c')}},
         false,
         {{1, 1, kBlue}, {2, 2, kBlue}},
         {"Walk\n1 points\n" + kDate + "\n" + std::string(200, 'c'),
          "Walk\n1 points\n" + kDate + "\n" + std::string(100, 'c') + "..."},
         {0, 2.4},
         {0, 3.3}},
        {"the cut counts characters, never splitting one",
         {{.points = "1", .comments = Repeat(kEAcute, 200)},
          {.points = "1", .comments = Repeat(kEAcute, 201)},
          {.points = "1", .comments = std::string(99, 'a') + Repeat(kSmile, 102)},
          {.points = "1", .comments = Repeat(kSmile, 200)}},
         false,
         {{1, 1, kBlue}, {2, 2, kBlue}, {3, 3, kBlue}, {4, 4, kBlue}},
         {"Walk\n1 points\n" + kDate + "\n" + Repeat(kEAcute, 200),
          "Walk\n1 points\n" + kDate + "\n" + Repeat(kEAcute, 100) + "...",
          "Walk\n1 points\n" + kDate + "\n" + std::string(99, 'a') + kSmile + "...",
          "Walk\n1 points\n" + kDate + "\n" + Repeat(kSmile, 200)},
         {0, 4.8},
         {0, 5.5}},
        {"bytes that are no UTF-8 are read as Latin-1, and the tip is UTF-8",
         {{.points = "1", .label = "Caf\xE9", .comments = std::string(201, '\xE9')}},
         false,
         {{1, 1, kBlue}},
         {"Caf" + kEAcute + "\n1 points\n" + kDate + "\n" + Repeat(kEAcute, 100) + "..."},
         {0, 1.2},
         {0, 2.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChartOfLog log(c.entries);
        const ChartPointsT& chart = log.statistics.chart;
        ASSERT_EQ(chart.points.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(chart.points[i].x, c.points[i].x) << i;
            EXPECT_EQ(chart.points[i].y, c.points[i].y) << i;
            EXPECT_EQ(ChartPointColour(chart.points[i].points), c.points[i].colour) << i;
        }
        for (std::size_t i = 0; i < c.tips.size(); ++i)
            EXPECT_EQ(ChartTipText(chart.points[i].entry, chart.points[i].points, c.asCurrency), c.tips[i]) << i;
        const ChartAxisRangeT left = LeftAxisRange(chart);
        const ChartAxisRangeT bottom = BottomAxisRange(chart);
        EXPECT_DOUBLE_EQ(left.minimum, c.left.minimum);
        EXPECT_DOUBLE_EQ(left.maximum, c.left.maximum);
        EXPECT_DOUBLE_EQ(bottom.minimum, c.bottom.minimum);
        EXPECT_DOUBLE_EQ(bottom.maximum, c.bottom.maximum);
    }
}

TEST(ChartPoints, NoEntryNoTip)
{
    EXPECT_EQ(ChartTipText(nullptr, 5, false), "");
}

TEST(ChartPoints, AxisLabelSteps)
{
    struct Case {
        double span;
        int maxSteps;
        double step;
        int decimals;
    };
    const Case cases[] = {
        {60, 10, 10, 0},   {60, 5, 20, 0},      {4.4, 5, 1, 0},  {1, 5, 0.2, 1},
        {1, 10, 0.1, 1},   {0.03, 3, 0.01, 2},  {1e10, 8, 2e9, 0}, {0, 5, 1, 0},
        {-3, 5, 1, 0},     {100, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.span << " over " << c.maxSteps);
        const double step = AxisLabelStep(c.span, c.maxSteps);
        EXPECT_NEAR(step, c.step, c.step * 1e-9);
        EXPECT_EQ(AxisLabelDecimals(step), c.decimals);
    }
}

// Many points in few columns: every column keeps its first, lowest, highest
// and last point for the line and each colour's lowest and highest for the
// markers; few points are all drawn.
TEST(ChartPoints, SamplingKeepsEachColumnsExtremes)
{
    std::vector<ChartPointT> points;
    // Ten points per column over 3 columns (x 1..30 over 0..30), a zigzag
    // with both colours in every column.
    for (int i = 1; i <= 30; ++i)
        points.push_back(ChartPointT{static_cast<double>(i), static_cast<double>((i * 37) % 11), i % 3 ? 1 : -1,
                                     nullptr});
    ChartSampleT sample;
    SampleChartPoints(points, 0.0, 30.0, 3, sample);
    ASSERT_TRUE(std::is_sorted(sample.line.begin(), sample.line.end()));
    ASSERT_TRUE(std::is_sorted(sample.markers.begin(), sample.markers.end()));
    EXPECT_LE(sample.line.size(), 3u * 4);
    EXPECT_LE(sample.markers.size(), 3u * 4);
    const auto has = [](const std::vector<int>& list, int index) {
        return std::find(list.begin(), list.end(), index) != list.end();
    };
    // Some point of the list among candidates has the lowest (highest) y of them.
    const auto keepsExtremes = [&](const std::vector<int>& list, const std::vector<int>& candidates) {
        double low = points[candidates[0]].y;
        double high = low;
        for (int i : candidates) {
            low = std::min(low, points[i].y);
            high = std::max(high, points[i].y);
        }
        bool lowKept = false;
        bool highKept = false;
        for (int i : candidates)
            if (has(list, i)) {
                lowKept = lowKept || points[i].y == low;
                highKept = highKept || points[i].y == high;
            }
        return lowKept && highKept;
    };
    for (int column = 0; column < 3; ++column) {
        // Column c holds x from 10c to 10c + 10; x 30 falls in the last one.
        std::vector<int> in;
        std::vector<int> blue;
        std::vector<int> red;
        for (int i = 0; i < 30; ++i)
            if (std::min(2, static_cast<int>(points[i].x / 10.0)) == column) {
                in.push_back(i);
                (points[i].points < 0 ? red : blue).push_back(i);
            }
        EXPECT_TRUE(has(sample.line, in.front())) << column;
        EXPECT_TRUE(has(sample.line, in.back())) << column;
        EXPECT_TRUE(keepsExtremes(sample.line, in)) << column;
        EXPECT_TRUE(keepsExtremes(sample.markers, blue)) << column;
        EXPECT_TRUE(keepsExtremes(sample.markers, red)) << column;
    }

    // Zoomed to x 11..20 over 20 columns: all ten drawn, and the line runs on
    // to the points just outside.
    SampleChartPoints(points, 10.5, 20.5, 20, sample);
    EXPECT_EQ(sample.markers, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(sample.line, (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));

    SampleChartPoints({}, 0.0, 1.1, 100, sample);
    EXPECT_TRUE(sample.line.empty());
    EXPECT_TRUE(sample.markers.empty());
}

TEST(ChartPoints, TheNearestPointIsFoundWhetherDrawnOrNot)
{
    std::vector<ChartPointT> points;
    for (int i = 1; i <= 1000; ++i)
        points.push_back(ChartPointT{static_cast<double>(i), static_cast<double>(i % 7), 1, nullptr});
    // One pixel is 0.1 entries wide and 0.01 points high: every point stands apart.
    for (int i = 0; i < 1000; i += 37)
        EXPECT_EQ(NearestChartPoint(points, points[i].x + 0.2, points[i].y - 0.02, 0.1, 0.01, 5.0), i);
    // Too far away.
    EXPECT_EQ(NearestChartPoint(points, 10.0, 3.0 + 0.06, 0.1, 0.01, 5.0), -1);
    EXPECT_EQ(NearestChartPoint(points, 0.0, 1.0, 0.1, 0.01, 5.0), -1);
    // Points a pixel apart: the nearer wins, and of two as near the later,
    // which is drawn on top.
    EXPECT_EQ(NearestChartPoint(points, 5.0, 5.0, 1.0, 1.0, 5.0), 4);
    EXPECT_EQ(NearestChartPoint(points, 5.4, 5.4, 1.0, 1.0, 5.0), 4);
    EXPECT_EQ(NearestChartPoint(points, 5.5, 5.5, 1.0, 1.0, 5.0), 5);
    EXPECT_EQ(NearestChartPoint(points, 1.5, 1.5, 1.0, 1.0, 5.0), 1);
    // No sizes, no point.
    EXPECT_EQ(NearestChartPoint(points, 5.0, 5.0, 0.0, 1.0, 5.0), -1);
    EXPECT_EQ(NearestChartPoint({}, 5.0, 5.0, 1.0, 1.0, 5.0), -1);
}

}  // namespace
