#include "ChartPoints.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "Hnodes.h"
#include "NodeKeys.h"
#include "PointsFormat.h"
#include "QtText.h"

namespace {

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
    const auto it = std::lower_bound(points.begin(), points.end(), x,
                                     [](const ChartPointT& p, double value) { return p.x < value; });
    return static_cast<int>(it - points.begin());
}

int FirstAfter(const std::vector<ChartPointT>& points, double x)
{
    const auto it = std::upper_bound(points.begin(), points.end(), x,
                                     [](double value, const ChartPointT& p) { return value < p.x; });
    return static_cast<int>(it - points.begin());
}

// Appends the indices that are set (>= 0), ascending and each once.
void AppendSorted(std::vector<int>& into, int a, int b, int c, int d)
{
    int picked[] = {a, b, c, d};
    std::sort(std::begin(picked), std::end(picked));
    int last = -1;
    for (int index : picked)
        if (index >= 0 && index != last) {
            into.push_back(index);
            last = index;
        }
}

// The lowest and highest point of one colour within a column.
struct Extremes {
    int lowest = -1;
    int highest = -1;

    void Add(const std::vector<ChartPointT>& points, int index)
    {
        if (lowest < 0 || points[index].y < points[lowest].y)
            lowest = index;
        if (highest < 0 || points[index].y > points[highest].y)
            highest = index;
    }
};

}  // namespace

ChartPointColourT ChartPointColour(int points)
{
    return points < 0 ? ChartPointColourT::Red : ChartPointColourT::Blue;
}

ChartAxisRangeT LeftAxisRange(const ChartPointsT& chart)
{
    ChartAxisRangeT range{chart.LeftAxisMinimum(), chart.LeftAxisMaximum()};
    if (!(range.maximum > range.minimum))
        range = {0.0, 1.0};
    return range;
}

ChartAxisRangeT BottomAxisRange(const ChartPointsT& chart)
{
    ChartAxisRangeT range{chart.BottomAxisMinimum(), chart.BottomAxisMaximum()};
    if (!(range.maximum > range.minimum))
        range = {0.0, 1.1};
    return range;
}

double AxisLabelStep(double span, int maxSteps)
{
    if (!std::isfinite(span) || span <= 0.0 || maxSteps < 1)
        return 1.0;
    const double smallest = span / maxSteps;
    const double power = std::pow(10.0, std::floor(std::log10(smallest)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if (factor * power >= smallest * (1.0 - 1e-9))
            return factor * power;
    return 10.0 * power;
}

int AxisLabelDecimals(double step)
{
    if (!std::isfinite(step) || step >= 1.0 || step <= 0.0)
        return 0;
    return std::min(12, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

std::string ChartTipComment(const std::string& comments)
{
    // Characters are code points: a pair of UTF-16 surrogates is one.
    const QString text = ToQString(comments);
    qsizetype characters = 0;
    qsizetype cut = 0;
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
    if (!entry)
        return std::string();
    const char sep = kChartTipLineSeparator;
    std::string text = PropertyText(entry, nodekey::kLabel);
    const std::string units = PropertyText(entry, nodekey::kUnits);
    if (!units.empty())
        text += " (" + units + ")";
    text += sep + FormatPoints(points, asCurrency) + " " + GetPointsUnitWord(false, asCurrency);
    text += sep + PropertyText(entry, nodekey::kHumanDate);
    const std::string comments = entry->properties.GetString(nodekey::kComments, "");
    if (!comments.empty())
        text += sep + ChartTipComment(comments);
    return text;
}

void SampleChartPoints(const std::vector<ChartPointT>& points, double xMin, double xMax, int columns,
                       ChartSampleT& into)
{
    into.line.clear();
    into.markers.clear();
    const int first = FirstAtOrAfter(points, xMin);
    const int end = FirstAfter(points, xMax);
    if (first > 0)
        into.line.push_back(first - 1);
    if (columns < 1 || !(xMax > xMin) || end - first <= columns) {
        for (int i = first; i < end; ++i) {
            into.line.push_back(i);
            into.markers.push_back(i);
        }
    } else {
        const double perColumn = columns / (xMax - xMin);
        const auto columnOf = [&](int index) {
            return std::clamp(static_cast<int>((points[index].x - xMin) * perColumn), 0, columns - 1);
        };
        for (int start = first; start < end;) {
            const int column = columnOf(start);
            Extremes all;
            Extremes blue;
            Extremes red;
            int next = start;
            for (; next < end && columnOf(next) == column; ++next) {
                all.Add(points, next);
                (ChartPointColour(points[next].points) == ChartPointColourT::Red ? red : blue).Add(points, next);
            }
            AppendSorted(into.line, start, all.lowest, all.highest, next - 1);
            AppendSorted(into.markers, blue.lowest, blue.highest, red.lowest, red.highest);
            start = next;
        }
    }
    if (end < static_cast<int>(points.size()) && end >= first)
        into.line.push_back(end);
}

int NearestChartPoint(const std::vector<ChartPointT>& points, double x, double y, double xPerPixel, double yPerPixel,
                      double radius)
{
    if (!(xPerPixel > 0.0) || !(yPerPixel > 0.0) || !(radius >= 0.0) || !std::isfinite(x) || !std::isfinite(y))
        return -1;
    const double reach = radius * xPerPixel;
    const int from = FirstAtOrAfter(points, x - reach);
    const int to = FirstAfter(points, x + reach);
    int nearest = -1;
    double nearestSquare = radius * radius;
    for (int i = from; i < to; ++i) {
        const double dx = (points[i].x - x) / xPerPixel;
        const double dy = (points[i].y - y) / yPerPixel;
        const double square = dx * dx + dy * dy;
        if (square <= nearestSquare) {
            nearest = i;
            nearestSquare = square;
        }
    }
    return nearest;
}
