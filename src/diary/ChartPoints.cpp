/*
 * Turns a series of points ordered by x into what a chart shows: point colours, axis ranges, label
 * steps of 1, 2 or 5 times a power of ten, tooltip text, and the points worth drawing at the
 * present scale. FittingAxisLabelStep builds on AxisLabelStep, the coarser and finer steps and
 * AxisLabelsAt, measuring labels through the caller's AxisLabelSizeT. ChartExtremesT is a segment
 * tree over point indices that gives the lowest and highest point by y in any index range. Update
 * must follow each change to the points and come before LowestIn or HighestIn. SampleChartLine and
 * VisibleChartMarkers combine it with ColumnEnd to keep only a few points per pixel column.
 */
#include "ChartPoints.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "Hnodes.h"
#include "NodeKeys.h"
#include "PointsFormat.h"
#include "QtText.h"

namespace {

// A comment of more than 200 code points shows as its first 100 and "...".
constexpr int kCommentShownWhole = 200;
constexpr int kCommentShortened = 100;

// A property's text as UTF-8, however the file had it.
std::string PropertyText(const HNodeT* entry, const char* key)
{
    return FromQString(ToQString(entry->properties.GetString(key, "")));
}

// The first point at or after x, and the first after it.
int FirstAtOrAfter(const std::vector<ChartPointT>& points, double x)
{
    // lower_bound needs the points ascending by x; when every x is below the given one it returns
    // points.size().
    const auto it = std::lower_bound(points.begin(), points.end(), x,
                                     [](const ChartPointT& p, double value) { return p.x < value; });
    return static_cast<int>(it - points.begin());
}

int FirstAfter(const std::vector<ChartPointT>& points, double x)
{
    // Points equal to x come before this index, so FirstAfter less FirstAtOrAfter counts the
    // points at exactly x.
    const auto it = std::upper_bound(points.begin(), points.end(), x,
                                     [](double value, const ChartPointT& p) { return value < p.x; });
    return static_cast<int>(it - points.begin());
}

// Appends the indices that are set (>= 0), ascending and each once.
void AppendSorted(std::vector<int>& into, int a, int b, int c, int d)
{
    // For example (3, -1, 5, 3) sorts to -1, 3, 3, 5: -1 and the second 3 are skipped, and 3 and 5
    // are appended.
    int picked[] = {a, b, c, d};
    std::sort(std::begin(picked), std::end(picked));
    int last = -1;
    for (int index : picked)
        if (index >= 0 && index != last) {
            into.push_back(index);
            last = index;
        }
}

// The end of the run of points from start on that share start's column:
// the first index in (start, end) of another column, or end. columnOf must
// not decrease along the points. Short runs cost little: the run is
// stepped through in growing strides, then halved.
template <class ColumnOf>
int ColumnEnd(int start, int end, const ColumnOf& columnOf)
{
    const auto column = columnOf(start);
    int known = start;
    int step = 1;
    // Checking end - known > step first means columnOf is only ever asked for indices before end.
    while (end - known > step && columnOf(known + step) == column) {
        known += step;
        step *= 2;
    }
    // The column changes somewhere in (known, known + step]. For example, with columns 0,0,0,0,0,1
    // and end 10, the strides reach known 3 and step 4; the halving over 4..7 then returns 5.
    int low = known + 1;
    int high = std::min(end, known + step);
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (columnOf(middle) == column)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// -1 stands for no point, so the other index wins; on equal y, a is kept.
int Lower(const std::vector<ChartPointT>& points, int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return points[static_cast<std::size_t>(b)].y < points[static_cast<std::size_t>(a)].y ? b : a;
}

int Higher(const std::vector<ChartPointT>& points, int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return points[static_cast<std::size_t>(b)].y > points[static_cast<std::size_t>(a)].y ? b : a;
}

// A device coordinate as a whole pixel; far outside any device stays far.
long long NearestPixel(double coordinate)
{
    // Clamping keeps the rounded value within long long range for far-off coordinates.
    return std::llround(std::clamp(coordinate, -1e15, 1e15));
}

}  // namespace

ChartPointColourT ChartPointColour(int points)
{
    // Negative points are red; zero and positive points are blue.
    return points < 0 ? ChartPointColourT::Red : ChartPointColourT::Blue;
}

ChartAxisRangeT LeftAxisRange(const ChartPointsT& chart)
{
    ChartAxisRangeT range{chart.LeftAxisMinimum(), chart.LeftAxisMaximum()};
    // An empty or reversed range, or one with NaN ends, falls back to 0 to 1.
    if (!(range.maximum > range.minimum))
        range = {0.0, 1.0};
    return range;
}

ChartAxisRangeT BottomAxisRange(const ChartPointsT& chart)
{
    ChartAxisRangeT range{chart.BottomAxisMinimum(), chart.BottomAxisMaximum()};
    // Here the fallback is 0 to 1.1.
    if (!(range.maximum > range.minimum))
        range = {0.0, 1.1};
    return range;
}

double AxisLabelStep(double span, int maxSteps)
{
    if (!std::isfinite(span) || span <= 0.0 || maxSteps < 1)
        return 1.0;
    // The smallest step that keeps within maxSteps steps, raised to the next 1, 2, 5 or 10 times a
    // power of ten. For example, span 37 and 5 steps give 7.4, power 1, and so 10. The tolerance
    // lets a step that equals smallest up to rounding qualify.
    const double smallest = span / maxSteps;
    const double power = std::pow(10.0, std::floor(std::log10(smallest)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= smallest * (1.0 - 1e-9))
            return factor * power;
    return 10.0 * power;
}

namespace {

// A step of the kind AxisLabelStep gives as mantissa (1, 2 or 5) times a
// power of ten.
struct StepParts {
    double mantissa = 1.0;
    double power = 1.0;
};

StepParts SplitStep(double step)
{
    StepParts parts;
    parts.power = std::pow(10.0, std::floor(std::log10(step)));
    // For example 0.2 gives power 0.1 and mantissa 2.
    parts.mantissa = std::round(step / parts.power);
    // The logarithm of a power of ten can come out a hair below it.
    if (parts.mantissa >= 10.0) {
        parts.power *= 10.0;
        parts.mantissa = 1.0;
    }
    return parts;
}

}  // namespace

double FinerAxisLabelStep(double step)
{
    if (!std::isfinite(step) || step <= 0.0)
        return 1.0;
    const auto [mantissa, power] = SplitStep(step);
    // One place down the 1, 2, 5 sequence: 500 gives 200, 20 gives 10, 1 gives 0.5.
    return mantissa >= 5.0 ? 2.0 * power : mantissa >= 2.0 ? power : power / 2.0;
}

double CoarserAxisLabelStep(double step)
{
    if (!std::isfinite(step) || step <= 0.0)
        return 1.0;
    const auto [mantissa, power] = SplitStep(step);
    // One place up: 1 gives 2, 2 gives 5, 5 gives 10.
    return mantissa >= 5.0 ? 10.0 * power : mantissa >= 2.0 ? 5.0 * power : 2.0 * power;
}

int AxisLabelCount(const ChartAxisRangeT& range, double step)
{
    if (!std::isfinite(step) || step <= 0.0 || !(range.maximum >= range.minimum))
        return 0;
    // Labels sit on the whole multiples of step inside the range. For example, 0.3 to 2.1 at step
    // 0.5 gives multiples 1 to 4, which is four labels. The cap keeps the int cast in range.
    const double first = std::ceil(range.minimum / step - 1e-9);
    const double last = std::floor(range.maximum / step + 1e-9);
    return last >= first ? static_cast<int>(std::min(last - first + 1.0, 1e9)) : 0;
}

int AxisLabelDecimals(double step)
{
    constexpr int kMostDecimals = 12;
    if (!std::isfinite(step) || step <= 0.0)
        return 0;
    // The fewest decimals that make step whole: 0.25 needs 2 and 2.5 needs 1, up to a limit of 12.
    for (int decimals = 0; decimals < kMostDecimals; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled))
            return decimals;
    }
    return kMostDecimals;
}

namespace {

// The labels of an axis over range at one step.
class AxisLabelsAt {
public:
    // Label i stands for (First + i) * Step. LabelSize is held by reference, so these objects only
    // live inside the caller's function.
    AxisLabelsAt(const ChartAxisRangeT& range, double step, const AxisLabelSizeT& labelSize)
        : Step(step),
          First(std::ceil(range.minimum / step - 1e-9)),
          Labels(AxisLabelCount(range, step)),
          Decimals(AxisLabelDecimals(step)),
          LabelSize(labelSize)
    {
    }

    int Count() const { return Labels; }

    // The larger of the first and the last label, the widest as a rule: the
    // most digits and any minus sign are there.
    double OutermostSize() const { return Labels > 0 ? std::max(SizeOf(0), SizeOf(Labels - 1)) : 0.0; }

    // Whether every label fits in share pixels; the outermost are tried first.
    bool EachFits(double share) const
    {
        if (Labels == 0)
            return true;
        // Trying the widest labels first lets most failing steps stop after two measurements.
        if (OutermostSize() > share)
            return false;
        for (int i = 1; i < Labels - 1; ++i)
            if (SizeOf(i) > share)
                return false;
        return true;
    }

private:
    // Adding 0 turns a -0 into 0, as the label shows it.
    double SizeOf(int i) const { return LabelSize((First + i) * Step + 0.0, Decimals); }

    double Step;
    double First;
    int Labels;
    int Decimals;
    const AxisLabelSizeT& LabelSize;
};

// The next finer step where fewer than three labels show: between 5 and 2
// times a power of ten, 2.5 times it too.
double FinerFallbackStep(double step)
{
    // Unrounded: 2.5 is a mantissa of its own here.
    const double power = SplitStep(step).power;
    // The sequence runs 50, 25, 20, 10. The mantissa of 25 is taken unrounded here, because
    // SplitStep would round 2.5 to 3.
    const double mantissa = step / power;
    if (std::abs(mantissa - 5.0) < 1e-6)
        return 2.5 * power;
    if (std::abs(mantissa - 2.5) < 1e-6)
        return 2.0 * power;
    return FinerAxisLabelStep(step);
}

// A step at least smallest, and a whole number of it.
bool StepAllowed(double step, double smallest)
{
    // Without a smallest step, any positive step is allowed. With smallest 1, 5 is allowed and 2.5
    // is not.
    if (!(smallest > 0.0))
        return step > 0.0;
    const double times = step / smallest;
    return times >= 1.0 - 1e-9 && std::abs(times - std::round(times)) <= 1e-9 * times;
}

}  // namespace

double FittingAxisLabelStep(const ChartAxisRangeT& range, const AxisLabelRoomT& room, double spacing,
                            double smallestStep, const AxisLabelSizeT& labelSize)
{
    const double span = range.maximum - range.minimum;
    if (!std::isfinite(span) || !(span > 0.0) || !std::isfinite(room.length) || !(room.length > 0.0))
        return std::max(smallestStep, AxisLabelStep(span, 1));
    // Pixels between neighbouring labels: a length of 400 over a span of 100 at step 10 puts them
    // 40 apart.
    const auto apart = [&](double step) { return room.length * step / span; };
    // Within its share, and no larger than the way from one tick to the
    // next, so that it never reaches into its neighbour.
    const auto fits = [&](const AxisLabelsAt& labels, double step) {
        // Each label's share is the shared room split among the labels, less padding on both
        // sides.
        return labels.Count() == 0 ||
               labels.EachFits(std::min(room.shared / labels.Count() - 2.0 * room.padding, apart(step)));
    };
    const auto comfortable = [&](const AxisLabelsAt& labels, double step) {
        return labels.Count() <= 1 || apart(step) >= spacing * labels.OutermostSize();
    };
    // From labels a pixel apart to the first step that is comfortable and fits.
    const int steps = static_cast<int>(std::clamp(room.length, 1.0, 1e6));
    double step = std::max(smallestStep, AxisLabelStep(span, steps));
    for (;;) {
        const AxisLabelsAt labels(range, step, labelSize);
        if (labels.Count() <= 1 || (comfortable(labels, step) && fits(labels, step)))
            break;
        step = CoarserAxisLabelStep(step);
    }
    // Closer than comfortable rather than fewer than three labels, never cut.
    while (AxisLabelCount(range, step) < 3) {
        double finer = FinerFallbackStep(step);
        // Finer steps that are not whole multiples of smallestStep are passed over until they drop
        // below it.
        while (finer >= smallestStep && finer > 0.0 && !StepAllowed(finer, smallestStep))
            finer = FinerFallbackStep(finer);
        if (!(finer < step) || !StepAllowed(finer, smallestStep) || !fits(AxisLabelsAt(range, finer, labelSize), finer))
            break;
        step = finer;
    }
    return step;
}

std::string ChartTipComment(const std::string& comments)
{
    // Characters are code points: a pair of UTF-16 surrogates is one.
    const QString text = ToQString(comments);
    qsizetype characters = 0;
    qsizetype cut = 0;
    // cut ends up at the UTF-16 index where the 101st code point begins, so a surrogate pair is
    // never split. For example, 250 code points give the first 100 and "...", while 200 show
    // whole.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            continue;
        if (characters == kCommentShortened)
            cut = i;
        ++characters;
    }
    if (characters <= kCommentShownWhole)
        return FromQString(text);
    return FromQString(text.left(cut)) + "...";
}

std::string ChartTipText(const HNodeT* entry, int points, bool asCurrency)
{
    // A null entry gives an empty tip.
    if (!entry)
        return std::string();
    const char sep = kChartTipLineSeparator;
    std::string text = PropertyText(entry, nodekey::kLabel);
    const std::string units = PropertyText(entry, nodekey::kUnits);
    if (!units.empty())
        text += " (" + units + ")";
    // Lines are joined by kChartTipLineSeparator: label with units, points with their unit word,
    // date, then any comment.
    text += sep + FormatPoints(points, asCurrency) + " " + GetPointsUnitWord(false, asCurrency);
    text += sep + PropertyText(entry, nodekey::kHumanDate);
    const std::string comments = entry->properties.GetString(nodekey::kComments, "");
    if (!comments.empty())
        text += sep + ChartTipComment(comments);
    return text;
}

void ChartExtremesT::Clear()
{
    // Leaves of zero makes the next Update rebuild.
    Leaves = 0;
    Size = 0;
    Low.clear();
    High.clear();
}

void ChartExtremesT::Update(const std::vector<ChartPointT>& points, std::size_t changedFrom)
{
    const std::size_t count = points.size();
    // Nothing built yet, or more points than leaves, calls for a rebuild. Otherwise only the
    // leaves from the first change up to the larger of the old and new counts are reset, with
    // leaves past the new count set to -1, and their ancestors recomputed. For example, Size 6,
    // count 4 and changedFrom 10 clear leaves 4 and 5.
    if (Leaves == 0 || count > static_cast<std::size_t>(Leaves)) {
        Rebuild(points);
        return;
    }
    const std::size_t first = std::min(changedFrom, std::min(count, Size));
    const std::size_t end = std::max(count, Size);
    if (first >= end)
        return;
    for (std::size_t i = first; i < end; ++i) {
        const int leaf = i < count ? static_cast<int>(i) : -1;
        Low[static_cast<std::size_t>(Leaves) + i] = leaf;
        High[static_cast<std::size_t>(Leaves) + i] = leaf;
    }
    Size = count;
    Recompute(points, first, end - 1);
}

void ChartExtremesT::Rebuild(const std::vector<ChartPointT>& points)
{
    const std::size_t count = points.size();
    // The number of leaves is the next power of two at or above count, at least 1. Node n has
    // children 2n and 2n+1, leaf i sits at Leaves + i, and node 0 is unused. For example, 5 points
    // give 8 leaves and 16 slots.
    std::size_t leaves = 1;
    while (leaves < count)
        leaves *= 2;
    Leaves = static_cast<int>(leaves);
    Low.assign(2 * leaves, -1);
    High.assign(2 * leaves, -1);
    for (std::size_t i = 0; i < count; ++i) {
        Low[leaves + i] = static_cast<int>(i);
        High[leaves + i] = static_cast<int>(i);
    }
    Size = count;
    Recompute(points, 0, leaves - 1);
}

// The nodes above the leaves first to last.
void ChartExtremesT::Recompute(const std::vector<ChartPointT>& points, std::size_t first, std::size_t last)
{
    // The walk goes up one level at a time from the parents of the changed leaves; after the root,
    // from becomes 0 and the loop ends.
    std::size_t from = (static_cast<std::size_t>(Leaves) + first) / 2;
    std::size_t to = (static_cast<std::size_t>(Leaves) + last) / 2;
    while (from >= 1) {
        for (std::size_t node = from; node <= to; ++node) {
            Low[node] = Lower(points, Low[2 * node], Low[2 * node + 1]);
            High[node] = Higher(points, High[2 * node], High[2 * node + 1]);
        }
        from /= 2;
        to /= 2;
    }
}

int ChartExtremesT::LowestIn(const std::vector<ChartPointT>& points, int from, int to) const
{
    return Query(points, Low, from, to, Lower);
}

int ChartExtremesT::HighestIn(const std::vector<ChartPointT>& points, int from, int to) const
{
    return Query(points, High, from, to, Higher);
}

int ChartExtremesT::Query(const std::vector<ChartPointT>& points, const std::vector<int>& nodes, int from, int to,
                          int (*better)(const std::vector<ChartPointT>&, int, int)) const
{
    int best = -1;
    // The query covers the half-open range [from, to), with to clamped to Size. An odd l is a
    // right child whose parent reaches past the range, so it is taken alone, and likewise an odd
    // r. An empty range gives -1.
    std::size_t l = static_cast<std::size_t>(std::max(0, from)) + static_cast<std::size_t>(Leaves);
    std::size_t r = static_cast<std::size_t>(std::clamp(to, 0, static_cast<int>(Size))) + static_cast<std::size_t>(Leaves);
    for (; l < r; l /= 2, r /= 2) {
        if (l & 1)
            best = better(points, best, nodes[l++]);
        if (r & 1)
            best = better(points, best, nodes[--r]);
    }
    return best;
}

ChartIndexRangeT ChartPointsBetween(const std::vector<ChartPointT>& points, double xMin, double xMax)
{
    const int first = FirstAtOrAfter(points, xMin);
    // The range is [first, end) for x in [xMin, xMax]; max keeps it empty rather than reversed
    // when xMax < xMin.
    return {first, std::max(first, FirstAfter(points, xMax))};
}

void SampleChartLine(const std::vector<ChartPointT>& points, const ChartExtremesT& extremes, double xMin, double xMax,
                     int columns, std::vector<int>& into)
{
    into.clear();
    const auto [first, end] = ChartPointsBetween(points, xMin, xMax);
    // The neighbours just outside the range are kept so that the line runs in from the edge and
    // out to it.
    if (first > 0)
        into.push_back(first - 1);
    // With no more points than columns, or no usable range, every point is kept. Otherwise each
    // pixel column keeps its first, lowest, highest and last point, which is enough to draw its
    // vertical extent and its joins. For example, 100 columns over 0 to 50 put x = 10.3 in column
    // 20.
    if (columns < 1 || !(xMax > xMin) || end - first <= columns) {
        for (int i = first; i < end; ++i)
            into.push_back(i);
    } else {
        const double perColumn = columns / (xMax - xMin);
        const auto columnOf = [&](int index) {
            return std::clamp(static_cast<int>((points[static_cast<std::size_t>(index)].x - xMin) * perColumn), 0,
                              columns - 1);
        };
        for (int start = first; start < end;) {
            const int next = ColumnEnd(start, end, columnOf);
            AppendSorted(into, start, extremes.LowestIn(points, start, next), extremes.HighestIn(points, start, next),
                         next - 1);
            start = next;
        }
    }
    if (end < static_cast<int>(points.size()))
        into.push_back(end);
}

long long ChartMarkerGridT::Column(double x) const
{
    // An affine map to the device, rounded to the nearest pixel.
    return NearestPixel(xScale * x + xOffset);
}

long long ChartMarkerGridT::Row(double y) const
{
    return NearestPixel(yScale * y + yOffset);
}

void VisibleChartMarkers(const std::vector<ChartPointT>& points, const ChartExtremesT& extremes,
                         const ChartMarkerGridT& grid, int from, int to, std::vector<int>& into)
{
    into.clear();
    from = std::max(from, 0);
    // Clamping to extremes.Count() keeps the tree queries within what it was built for.
    to = std::min(to, static_cast<int>(std::min(points.size(), extremes.Count())));
    const long long size = grid.size;
    const auto columnOf = [&](int index) { return grid.Column(points[static_cast<std::size_t>(index)].x); };
    const auto topOf = [&](int index) { return grid.Start(grid.Row(points[static_cast<std::size_t>(index)].y)); };
    // The squares of one column, the latest first.
    std::vector<int> column;
    for (int start = from; start < to;) {
        const int next = ColumnEnd(start, to, columnOf);
        // The latest point of a column is drawn last, so it is on top.
        column.assign(1, next - 1);
        // Rows the later squares cover: one unbroken run of them, grown
        // while the squares found touch it, begun anew where one does not.
        long long coveredFrom = topOf(next - 1);
        long long coveredTo = coveredFrom + size;
        const auto covered = [&](double y) {
            const long long top = grid.Start(grid.Row(y));
            return top >= coveredFrom && top + size <= coveredTo;
        };
        for (int found = extremes.LastOutside(points, start, next - 1, covered); found >= 0;
             found = extremes.LastOutside(points, start, found, covered)) {
            column.push_back(found);
            const long long top = topOf(found);
            // A square that overlaps or touches the run widens it; otherwise a new run begins at
            // that square.
            if (top <= coveredTo && top + size >= coveredFrom) {
                coveredFrom = std::min(coveredFrom, top);
                coveredTo = std::max(coveredTo, top + size);
            } else {
                coveredFrom = top;
                coveredTo = top + size;
            }
        }
        // Reversed so that earlier squares come first and later ones are painted over them.
        into.insert(into.end(), column.rbegin(), column.rend());
        start = next;
    }
}

int TopChartMarkerAt(const std::vector<ChartPointT>& points, const ChartMarkerGridT& grid, int from, int to,
                     long long column, long long row)
{
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(points.size()));
    if (from >= to)
        return -1;
    // A square covers the pixel when its centre column lies within these.
    const long long half = grid.size / 2;
    // For example, with size 5 (half 2), pixel column 100 is covered by centres 98 to 102.
    const long long lowest = column + half - grid.size + 1;
    const long long highest = column + half;
    const auto begin = points.begin() + from;
    const auto end = points.begin() + to;
    // partition_point needs grid.Column not to decrease from from to to.
    const auto left = std::partition_point(begin, end, [&](const ChartPointT& p) { return grid.Column(p.x) < lowest; });
    const auto right = std::partition_point(left, end, [&](const ChartPointT& p) { return grid.Column(p.x) <= highest; });
    // The search runs from the right, because later squares are drawn over earlier ones; -1 means
    // none covers the pixel.
    for (auto it = right; it != left;) {
        --it;
        const long long top = grid.Start(grid.Row(it->y));
        if (top <= row && row < top + grid.size)
            return static_cast<int>(it - points.begin());
    }
    return -1;
}
