#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// The next smaller step of the kind AxisLabelStep gives: 5 for 10, 2 for 5,
// 1 for 2.
double FinerAxisLabelStep(double step);
// The next larger step of that kind: 2 for 1, 5 for 2, 10 for 5.
double CoarserAxisLabelStep(double step);
// How many multiples of step lie within range: the labels it shows.
int AxisLabelCount(const ChartAxisRangeT& range, double step);
// The decimals an axis's labels need to show multiples of step exactly.
int AxisLabelDecimals(double step);

// The room an axis gives its labels. A length is shared equally among them,
// less padding on either side of each: a label larger than its share along
// the axis is drawn cut short. A label that reaches into the next one is not
// drawn.
struct AxisLabelRoomT {
    // The axis's pixels over its range: labels stand step × length / span
    // apart.
    double length = 0.0;
    // The pixels shared among the labels.
    double shared = 0.0;
    // Pixels on either side of every label.
    double padding = 0.0;
};
// The size along the axis, in pixels, of the label of value shown with that
// many decimals.
using AxisLabelSizeT = std::function<double(double value, int decimals)>;
// The step between an axis's labels, of the kind AxisLabelStep gives and a
// whole number of smallestStep (where that is above 0): the finest at which
// neighbouring labels stand at least spacing times the size of the range's
// outermost labels apart, and finer where that shows fewer than three labels
// (2.5 times a power of ten too, between 5 and 2 times it). Every label is
// drawn, and whole: a step whose labels would be cut short or reach into
// each other is taken only where it shows at most one label.
double FittingAxisLabelStep(const ChartAxisRangeT& range, const AxisLabelRoomT& room, double spacing,
                            double smallestStep, const AxisLabelSizeT& labelSize);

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

// The lowest and highest running totals over any run of the points, kept up
// to date as points are appended or dropped at the end: a chart of many
// points is drawn a pixel column at a time without visiting every point.
class ChartExtremesT {
public:
    // Takes in points from index changedFrom on; those before it are as the
    // last call saw them. Points beyond points.size() are dropped. With more
    // points than room the whole is rebuilt (room doubles, so appending one
    // point at a time costs a constant on average).
    void Update(const std::vector<ChartPointT>& points, std::size_t changedFrom);
    void Clear();
    std::size_t Count() const { return Size; }

    // The index of the lowest (highest) point in [from, to), -1 when empty.
    int LowestIn(const std::vector<ChartPointT>& points, int from, int to) const;
    int HighestIn(const std::vector<ChartPointT>& points, int from, int to) const;

    // The last index in [from, to) whose y makes inside(y) false, -1 when
    // there is none. inside must hold on an interval of y (all y between two
    // for which it holds), so that a run whose lowest and highest are inside
    // is skipped whole.
    template <class Inside>
    int LastOutside(const std::vector<ChartPointT>& points, int from, int to, const Inside& inside) const
    {
        if (from < 0)
            from = 0;
        if (to > static_cast<int>(Size))
            to = static_cast<int>(Size);
        if (from >= to)
            return -1;
        return LastOutsideIn(points, 1, 0, Leaves, from, to, inside);
    }

private:
    template <class Inside>
    int LastOutsideIn(const std::vector<ChartPointT>& points, int node, int nodeFrom, int nodeTo, int from, int to,
                      const Inside& inside) const
    {
        if (nodeTo <= from || nodeFrom >= to || Low[static_cast<std::size_t>(node)] < 0)
            return -1;
        if (from <= nodeFrom && nodeTo <= to && inside(points[static_cast<std::size_t>(Low[static_cast<std::size_t>(node)])].y) &&
            inside(points[static_cast<std::size_t>(High[static_cast<std::size_t>(node)])].y))
            return -1;
        if (nodeTo - nodeFrom == 1)
            return nodeFrom;
        const int middle = (nodeFrom + nodeTo) / 2;
        const int later = LastOutsideIn(points, 2 * node + 1, middle, nodeTo, from, to, inside);
        return later >= 0 ? later : LastOutsideIn(points, 2 * node, nodeFrom, middle, from, to, inside);
    }
    // The best point of [from, to) by better, over the nodes of Low or High.
    int Query(const std::vector<ChartPointT>& points, const std::vector<int>& nodes, int from, int to,
              int (*better)(const std::vector<ChartPointT>&, int, int)) const;
    void Rebuild(const std::vector<ChartPointT>& points);
    void Recompute(const std::vector<ChartPointT>& points, std::size_t first, std::size_t last);

    // A complete binary tree over Leaves leaves (a power of two): node 1 is
    // the root, node n has the children 2n and 2n + 1, leaf i is node
    // Leaves + i. Each node holds the index of its lowest and highest point,
    // -1 for none.
    int Leaves = 0;
    std::size_t Size = 0;
    std::vector<int> Low;
    std::vector<int> High;
};

// Which points draw the line when the bottom axis shows xMin to xMax over
// columns pixel columns: in each column its first, lowest, highest and last
// point, and the nearest point outside each end of the range, so the line
// runs on to the edges. With no more points in view than columns, every one.
// Indices into the points, ascending. points must be in ascending x, as
// ChartPointsT keeps them, and extremes up to date with them.
void SampleChartLine(const std::vector<ChartPointT>& points, const ChartExtremesT& extremes, double xMin, double xMax,
                     int columns, std::vector<int>& into);

// Where a chart's markers land on a device: a point's square is size device
// pixels wide and high, its centre at the pixel nearest to
// (xScale × x + xOffset, yScale × y + yOffset). Squares at one pixel cover
// each other exactly, whatever the device's scale.
struct ChartMarkerGridT {
    double xScale = 1.0;
    double xOffset = 0.0;
    double yScale = -1.0;
    double yOffset = 0.0;
    int size = 8;

    long long Column(double x) const;
    long long Row(double y) const;
    // The first pixel column (row) of the square centred on column (row) c.
    long long Start(long long c) const { return c - size / 2; }
};

// The indices, ascending (the order to draw them in), of the markers in
// [from, to) that show when every marker in that range is drawn in entry
// order: a square that the later squares of its pixel column cover
// completely is left out, every other one kept. xScale must be positive.
void VisibleChartMarkers(const std::vector<ChartPointT>& points, const ChartExtremesT& extremes,
                         const ChartMarkerGridT& grid, int from, int to, std::vector<int>& into);

// The point whose square is drawn on top at the device pixel (column, row),
// of the points in [from, to); -1 when no square covers it.
int TopChartMarkerAt(const std::vector<ChartPointT>& points, const ChartMarkerGridT& grid, int from, int to,
                     long long column, long long row);

// The indices [first, end) of the points with x in [xMin, xMax].
struct ChartIndexRangeT {
    int first = 0;
    int end = 0;
};
ChartIndexRangeT ChartPointsBetween(const std::vector<ChartPointT>& points, double xMin, double xMax);
