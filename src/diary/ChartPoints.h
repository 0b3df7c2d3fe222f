#pragma once

#include <cstdint>
#include <string>
#include <vector>

class HNodeT;

// One point of the chart of the running total: a diary entry with points.
struct ChartPointT {
    // The entry's number, counting the entries of the by-date node from the
    // oldest as 1, 2, 3 ...
    double x = 0.0;
    // The running total after the entry.
    double y = 0.0;
    // The entry's own points (never 0): the sign gives the point's colour.
    int points = 0;
    // The entry, for the point's tip text.
    const HNodeT* entry = nullptr;
};

// The chart of the running total, oldest entry first. An entry whose points
// are missing, 0 or no number uses up its number but gets no point.
struct ChartPointsT {
    std::vector<ChartPointT> points;
    // The highest and lowest running totals, starting from 0: highest is
    // never below 0, lowest never above.
    int64_t highest = 0;
    int64_t lowest = 0;
    // One more than the number of entries: the number after the last entry.
    int number = 1;

    // The axis ranges that show every point with a margin; the left axis
    // always includes 0.
    double LeftAxisMinimum() const { return lowest < 0 ? static_cast<double>(lowest) * 1.2 : 0.0; }
    double LeftAxisMaximum() const { return static_cast<double>(highest) * 1.2; }
    double BottomAxisMinimum() const { return 0.0; }
    double BottomAxisMaximum() const { return number * 1.1; }
};

// ---- how the chart draws its points ------------------------------------------

// A point is red for an entry that cost points, blue for one that earned them.
enum class ChartPointColourT { Blue, Red };
ChartPointColourT ChartPointColour(int points);

// An axis range a chart can draw: minimum < maximum.
struct ChartAxisRangeT {
    double minimum = 0.0;
    double maximum = 0.0;
};
// The left axis: LeftAxisMinimum() to LeftAxisMaximum(). A chart without
// points would get 0 to 0, which no axis can show: it gets 0 to 1.
ChartAxisRangeT LeftAxisRange(const ChartPointsT& chart);
// The bottom axis: 0 to number × 1.1.
ChartAxisRangeT BottomAxisRange(const ChartPointsT& chart);
// The step between an axis's labels: 1, 2 or 5 times a power of ten, the
// smallest that gives at most maxSteps steps over span (1 for an unusable span).
double AxisLabelStep(double span, int maxSteps);
// The decimals an axis's labels need to tell steps of that size apart.
int AxisLabelDecimals(double step);

// ---- tips ----------------------------------------------------------------------

// The tip of a point, one line per part: the entry's "Label" (with its
// "Units" in parentheses when there are any), its points with the unit word,
// its "HumanDate", and its "Comments" when there are any, shortened by
// ChartTipComment. Missing properties give empty parts. The text is UTF-8
// whatever the entry's bytes are (read as QtText reads them).
inline constexpr char kChartTipLineSeparator = '\n';
std::string ChartTipText(const HNodeT* entry, int points, bool asCurrency);
// A comment of at most 200 characters as it is; a longer one cut to its first
// 100 characters and "...". Characters, not bytes: a multi-byte character is
// never split. UTF-8 in, UTF-8 out.
std::string ChartTipComment(const std::string& comments);

// ---- a chart of many points on a screen of few pixels ----------------------------

// Which points to draw when the bottom axis shows xMin to xMax over columns
// pixel columns: never more than a few per column, and the drawing looks the
// same as with every point. Indices into the points, ascending.
struct ChartSampleT {
    // For the line: in each column its first, lowest, highest and last point,
    // and the nearest point outside each end of the range, so the line runs
    // on to the edges.
    std::vector<int> line;
    // For the markers: in each column the lowest and highest point of each
    // colour.
    std::vector<int> markers;
};
// With no more points in view than columns, every one is drawn. points must
// be in ascending x, as ChartPointsT keeps them.
void SampleChartPoints(const std::vector<ChartPointT>& points, double xMin, double xMax, int columns,
                       ChartSampleT& into);

// The point nearest to (x, y) within radius pixels, where a pixel is
// xPerPixel wide and yPerPixel high in axis units; -1 when none is that near.
// Of points equally near, the later one, which is drawn on top. Every point
// is found, whether or not it was drawn.
int NearestChartPoint(const std::vector<ChartPointT>& points, double x, double y, double xPerPixel, double yPerPixel,
                      double radius);
