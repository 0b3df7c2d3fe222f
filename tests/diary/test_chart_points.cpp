// The chart of the running total without widgets: its points, their colours
// and tips, the axis ranges, which points are drawn and which one a mouse
// position finds.
#include "ChartPoints.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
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

    // Finer steps of the same kind, and how many labels a range shows.
    for (const auto& [step, finer] : std::vector<std::pair<double, double>>{
             {10, 5}, {5, 2}, {2, 1}, {1, 0.5}, {0.2, 0.1}, {0.1, 0.05}, {50000, 20000}, {0, 1}})
        EXPECT_NEAR(FinerAxisLabelStep(step), finer, finer * 1e-9) << step;
    for (const auto& [step, coarser] : std::vector<std::pair<double, double>>{
             {1, 2}, {2, 5}, {5, 10}, {0.1, 0.2}, {0.05, 0.1}, {1e-3, 2e-3}, {50000, 100000}, {0, 1}})
        EXPECT_NEAR(CoarserAxisLabelStep(step), coarser, coarser * 1e-9) << step;
    // Every multiple of a step of 2.5 times a power of ten shown exactly.
    for (const auto& [step, decimals] : std::vector<std::pair<double, int>>{{25000, 0}, {2.5, 1}, {0.25, 2}, {0.025, 3}})
        EXPECT_EQ(AxisLabelDecimals(step), decimals) << step;
    EXPECT_EQ(AxisLabelCount({0, 200307}, 100000), 3);
    EXPECT_EQ(AxisLabelCount({30000, 135000}, 50000), 2);
    EXPECT_EQ(AxisLabelCount({30000, 135000}, 20000), 5);
    EXPECT_EQ(AxisLabelCount({-24, 36}, 10), 6);
    EXPECT_EQ(AxisLabelCount({0.3, 0.9}, 1), 0);
    EXPECT_EQ(AxisLabelCount({0, 1}, 0), 0);
}

// A label as wide as a text of 7-pixel characters with a pixel of margin.
double LabelWidth(double value, int decimals)
{
    char text[64];
    // Thousands separators as the chart writes them: one per three digits.
    const int written = std::snprintf(text, sizeof text, "%.*f", decimals, value);
    const int integerDigits = static_cast<int>(std::string(text).find_first_of(".") == std::string::npos
                                                   ? written - (value < 0)
                                                   : std::string(text).find('.') - (value < 0));
    return 7.0 * (written + (integerDigits - 1) / 3) + 1.0;
}

double LabelHeight(double, int) { return 15.0; }

// The labels of an axis fit their share of the room, as the chart shares
// it, and stand apart; steps as fine as that allows, at least three labels
// where they fit, never one cut short.
TEST(ChartPoints, AxisLabelStepsFitTheirRoom)
{
    constexpr double kPadding = 4.0;
    struct Case {
        const char* what;
        ChartAxisRangeT range;
        double length;
        double shared;  // 0: the length
        double spacing;
        double smallest;
        bool across;  // the labels' widths count, else their heights
        double step;  // 0: any that passes the checks
    };
    const Case cases[] = {
        // Labels 1.3 heights apart would be 33 of them, each given 17.6
        // pixels less the padding, too little for 15: every one cut short.
        {"a zoom into the first thousand entries, totals", {-4653.69, 61182.57}, 582.5, 0, 1.3, 0.0, false, 5000},
        {"the same, entries", {11.2, 1004.23}, 1196.4, 0, 1.6, 1.0, true, 50},
        {"the whole of a long diary, totals", {-100, 240000}, 582.5, 0, 1.3, 0.0, false, 10000},
        {"the whole of a long diary, entries", {0, 22001.1}, 1196.4, 0, 1.6, 1.0, true, 2000},
        {"the first-start plot, totals", {0, 1200}, 300, 0, 1.3, 0.0, false, 100},
        {"the first-start plot, entries", {0, 2200.1}, 470, 0, 1.6, 1.0, true, 500},
        {"a small plot: three labels", {0, 1.2}, 100, 0, 1.3, 0.0, false, 0.5},
        {"a narrow band of totals", {0, 0.03}, 300, 0, 1.3, 0.0, false, 0.005},
        {"a few entries", {3.2, 9.8}, 1196.4, 0, 1.6, 1.0, true, 1},
        // 20,000 would give two labels, 10,000 five that do not fit on 100
        // pixels; the labels share more than the plot's height.
        {"fewer than three at steps of 1, 2 or 5", {66911.7, 178487.2}, 100.5, 175, 1.3, 0.0, false, 25000},
        {"entry numbers are whole: no step of 2.5", {0, 7.4}, 60, 0, 1.6, 1.0, true, 5},
        // Labels three widths apart would be one or two; closer, three fit.
        {"closer than comfortable for a third label", {0, 22001.1}, 160, 0, 3.0, 1.0, true, 10000},
        {"no room for a third label", {0, 22001.1}, 140, 0, 3.0, 1.0, true, 20000},
        {"a plot shorter than two labels", {0, 100}, 20, 0, 1.3, 0.0, false, 0},
        {"an empty chart", {0, 1}, 582.5, 0, 1.3, 0.0, false, 0.05},
        {"no range", {5, 5}, 582.5, 0, 1.3, 0.0, false, 1},
        {"no length", {0, 1000}, 0, 0, 1.3, 1.0, true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AxisLabelSizeT size = c.across ? AxisLabelSizeT(LabelWidth) : AxisLabelSizeT(LabelHeight);
        const AxisLabelRoomT room{c.length, c.shared > 0 ? c.shared : c.length, kPadding};
        const double step = FittingAxisLabelStep(c.range, room, c.spacing, c.smallest, size);
        if (c.step > 0) {
            EXPECT_NEAR(step, c.step, c.step * 1e-9);
        }
        if (!(c.length > 0) || !(c.range.maximum > c.range.minimum))
            continue;
        EXPECT_GE(step, c.smallest);
        if (c.smallest > 0) {
            EXPECT_NEAR(step / c.smallest, std::round(step / c.smallest), 1e-9) << step;
        }
        const double span = c.range.maximum - c.range.minimum;
        const int count = AxisLabelCount(c.range, step);
        const auto fits = [&](double s) {
            const int n = AxisLabelCount(c.range, s);
            const double share = std::min(room.shared / n - 2 * kPadding, c.length * s / span);
            for (double k = std::ceil(c.range.minimum / s - 1e-9); k * s <= c.range.maximum + s * 1e-9; k += 1)
                if (size(k * s + 0.0, AxisLabelDecimals(s)) > share)
                    return false;
            return true;
        };
        if (count > 1) {
            EXPECT_TRUE(fits(step)) << step;
        }
        // A finer step of 1, 2 or 5 would be cut short, too close, or below
        // the smallest step.
        const double finer = FinerAxisLabelStep(step);
        if (finer >= c.smallest && fits(finer)) {
            EXPECT_GE(count, 3) << step;
            EXPECT_LT(c.length * finer / span,
                      c.spacing * std::max(size(std::ceil(c.range.minimum / finer) * finer, AxisLabelDecimals(finer)),
                                           size(std::floor(c.range.maximum / finer) * finer, AxisLabelDecimals(finer))))
                << step;
        }
    }
}

// A running total of count entries, most of them earning, as a long diary
// gives; the same seed gives the same points.
std::vector<ChartPointT> RandomWalk(int count, unsigned seed, int earningPercent = 80)
{
    std::vector<ChartPointT> points;
    unsigned state = seed;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFF;
    };
    double total = 0;
    int x = 0;
    for (int i = 0; i < count; ++i) {
        x += 1 + static_cast<int>(next() % 3 == 0);  // some entries have no points
        const int earned = next() % 100 < static_cast<unsigned>(earningPercent) ? 1 + static_cast<int>(next() % 30)
                                                                               : -1 - static_cast<int>(next() % 40);
        total += earned;
        points.push_back(ChartPointT{static_cast<double>(x), total, earned, nullptr});
    }
    return points;
}

int BruteLowest(const std::vector<ChartPointT>& points, int from, int to)
{
    int lowest = -1;
    for (int i = from; i < to; ++i)
        if (lowest < 0 || points[i].y < points[lowest].y)
            lowest = i;
    return lowest;
}

int BruteHighest(const std::vector<ChartPointT>& points, int from, int to)
{
    int highest = -1;
    for (int i = from; i < to; ++i)
        if (highest < 0 || points[i].y > points[highest].y)
            highest = i;
    return highest;
}

// The extremes answer every range as a walk over it does, after the points
// were built at once, appended one by one, dropped at the end and changed in
// the middle.
TEST(ChartPoints, ExtremesFollowThePointsAsTheyChange)
{
    std::vector<ChartPointT> points = RandomWalk(300, 3);
    ChartExtremesT extremes;
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(extremes.Count(), points.size());
        const int n = static_cast<int>(points.size());
        for (int from = 0; from <= n; from += 7)
            for (int to = from; to <= n; to += 5) {
                EXPECT_EQ(points[std::max(0, extremes.LowestIn(points, from, to))].y,
                          points[std::max(0, BruteLowest(points, from, to))].y)
                    << from << ".." << to;
                EXPECT_EQ(points[std::max(0, extremes.HighestIn(points, from, to))].y,
                          points[std::max(0, BruteHighest(points, from, to))].y)
                    << from << ".." << to;
                EXPECT_EQ(extremes.LowestIn(points, from, to) < 0, from == to);
                // The last point outside a band of totals.
                const double low = points[std::min(from, n - 1)].y - 20;
                const double high = low + 40;
                int expected = -1;
                for (int i = to - 1; i >= from && expected < 0; --i)
                    if (points[i].y < low || points[i].y > high)
                        expected = i;
                EXPECT_EQ(extremes.LastOutside(points, from, to, [&](double y) { return y >= low && y <= high; }),
                          expected)
                    << from << ".." << to;
            }
    };
    extremes.Update(points, 0);
    check("built at once");

    const std::vector<ChartPointT> more = RandomWalk(700, 4);
    points.clear();
    extremes.Clear();
    for (const ChartPointT& p : more) {
        points.push_back(p);
        extremes.Update(points, points.size() - 1);
    }
    check("appended one by one");

    points.resize(513);
    extremes.Update(points, points.size());
    check("dropped at the end");

    for (std::size_t i = 200; i < points.size(); ++i)
        points[i].y -= 1000;
    extremes.Update(points, 200);
    check("changed from the middle on");

    points.clear();
    extremes.Update(points, 0);
    EXPECT_EQ(extremes.Count(), 0u);
    EXPECT_EQ(extremes.LowestIn(points, 0, 0), -1);
    EXPECT_EQ(extremes.LastOutside(points, 0, 5, [](double) { return false; }), -1);
}

// Many points in few columns: every column keeps its first, lowest, highest
// and last point for the line; few points are all drawn, and the line runs
// on to the points just outside the range.
TEST(ChartPoints, TheLineKeepsEachColumnsExtremes)
{
    std::vector<ChartPointT> points;
    // Ten points per column over 3 columns (x 1..30 over 0..30), a zigzag.
    for (int i = 1; i <= 30; ++i)
        points.push_back(ChartPointT{static_cast<double>(i), static_cast<double>((i * 37) % 11), 1, nullptr});
    ChartExtremesT extremes;
    extremes.Update(points, 0);
    std::vector<int> line;
    SampleChartLine(points, extremes, 0.0, 30.0, 3, line);
    ASSERT_TRUE(std::is_sorted(line.begin(), line.end()));
    EXPECT_LE(line.size(), 3u * 4);
    const auto has = [&line](int index) { return std::find(line.begin(), line.end(), index) != line.end(); };
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        // Column c holds x from 10c to 10c + 10; x 30 falls in the last one.
        std::vector<int> in;
        for (int i = 0; i < 30; ++i)
            if (std::min(2, static_cast<int>(points[i].x / 10.0)) == column)
                in.push_back(i);
        EXPECT_TRUE(has(in.front()));
        EXPECT_TRUE(has(in.back()));
        bool lowKept = false;
        bool highKept = false;
        const int from = in.front();
        const int to = in.back() + 1;
        for (int i : in)
            if (has(i)) {
                lowKept = lowKept || points[i].y == points[BruteLowest(points, from, to)].y;
                highKept = highKept || points[i].y == points[BruteHighest(points, from, to)].y;
            }
        EXPECT_TRUE(lowKept);
        EXPECT_TRUE(highKept);
    }

    SampleChartLine(points, extremes, 10.5, 20.5, 20, line);
    EXPECT_EQ(line, (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));

    const std::vector<ChartPointT> none;
    ChartExtremesT noExtremes;
    noExtremes.Update(none, 0);
    SampleChartLine(none, noExtremes, 0.0, 1.1, 100, line);
    EXPECT_TRUE(line.empty());
}

// A canvas of device pixels, each holding the index of the point whose
// square was drawn there last (-1: none).
struct Canvas {
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), -1) {}

    void Draw(const std::vector<ChartPointT>& points, const ChartMarkerGridT& grid, int index)
    {
        const long long left = grid.Start(grid.Column(points[index].x));
        const long long top = grid.Start(grid.Row(points[index].y));
        for (long long y = std::max(0LL, top); y < std::min<long long>(height, top + grid.size); ++y)
            for (long long x = std::max(0LL, left); x < std::min<long long>(width, left + grid.size); ++x)
                pixels[static_cast<std::size_t>(y * width + x)] = index;
    }

    int At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }

    int width;
    int height;
    std::vector<int> pixels;
};

// The grid that puts x from 0 to xMax and y from yMin to yMax on a canvas.
ChartMarkerGridT GridFor(const Canvas& canvas, double xMax, double yMin, double yMax, int size)
{
    ChartMarkerGridT grid;
    grid.xScale = canvas.width / xMax;
    grid.xOffset = 0.0;
    grid.yScale = -canvas.height / (yMax - yMin);
    grid.yOffset = canvas.height + yMin * canvas.height / (yMax - yMin);
    grid.size = size;
    return grid;
}

// The markers left out are those that later markers cover completely: the
// picture of the markers drawn is the picture of every marker drawn in
// entry order, pixel for pixel, on dense and on sparse charts, for even and
// odd marker sizes; and the point found at a pixel is the one drawn there.
TEST(ChartPoints, MarkersLeftOutAreCoveredCompletely)
{
    struct Case {
        const char* what;
        int count;
        int width;
        int height;
        int size;
        int earningPercent;
    };
    const Case cases[] = {
        {"20,000 points, most earning, on 400 columns", 20000, 400, 150, 8, 80},
        {"as many earning as spending: a flat, dense band", 20000, 300, 200, 8, 50},
        {"fewer points than columns", 150, 600, 300, 8, 80},
        {"a printer's large odd-sized squares", 5000, 900, 700, 33, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ChartPointT> points = RandomWalk(c.count, 11, c.earningPercent);
        ChartExtremesT extremes;
        extremes.Update(points, 0);
        double low = 0;
        double high = 0;
        for (const ChartPointT& p : points) {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
        Canvas every(c.width, c.height);
        Canvas shown(c.width, c.height);
        const ChartMarkerGridT grid = GridFor(every, points.back().x * 1.1, low * 1.2, high * 1.2, c.size);
        const int n = static_cast<int>(points.size());
        for (int i = 0; i < n; ++i)
            every.Draw(points, grid, i);
        std::vector<int> drawn;
        VisibleChartMarkers(points, extremes, grid, 0, n, drawn);
        ASSERT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
        ASSERT_TRUE(std::adjacent_find(drawn.begin(), drawn.end()) == drawn.end());
        for (int i : drawn)
            shown.Draw(points, grid, i);
        EXPECT_TRUE(every.pixels == shown.pixels);
        // Dozens of points per column leave most out; points columns apart
        // are all drawn.
        if (c.count >= 20 * c.width) {
            EXPECT_LT(drawn.size(), points.size() / 3);
        }
        if (c.count * 4 <= c.width) {
            EXPECT_EQ(drawn.size(), points.size());
        }
        // The tip's point is the one on top, and none where nothing is drawn.
        for (int y = 0; y < c.height; y += 3)
            for (int x = 0; x < c.width; x += 2)
                ASSERT_EQ(TopChartMarkerAt(points, grid, 0, n, x, y), every.At(x, y)) << x << "," << y;
    }
}

TEST(ChartPoints, PointsBetweenTwoValues)
{
    std::vector<ChartPointT> points;
    for (int x : {1, 2, 4, 5, 9})
        points.push_back(ChartPointT{static_cast<double>(x), 0.0, 1, nullptr});
    const auto between = [&](double from, double to) {
        const ChartIndexRangeT range = ChartPointsBetween(points, from, to);
        return std::make_pair(range.first, range.end);
    };
    EXPECT_EQ(between(0.0, 10.0), std::make_pair(0, 5));
    EXPECT_EQ(between(2.0, 5.0), std::make_pair(1, 4));
    EXPECT_EQ(between(2.5, 3.5), std::make_pair(2, 2));
    EXPECT_EQ(between(10.0, 20.0), std::make_pair(5, 5));
    EXPECT_EQ(between(5.0, 1.0), std::make_pair(3, 3));
}

}  // namespace
