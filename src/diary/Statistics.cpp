#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "FileSystem.h"
#include "Hnodes.h"
#include "NodeKeys.h"
#include "Nxutils_mini.h"
#include "PointsFormat.h"

namespace {

// Strings made once: the walk compares them with every entry's keys.
const std::string kPointsKey = nodekey::kPoints;
const std::string kDateKey = nodekey::kDate;
const std::string kTypeKey = nodekey::kTypeStr;
const std::string kByDateKind = nodekind::kByDate;
const std::string kRule(60, '-');
const char* const kLineEnd = "\r\n";

struct BucketRow {
    const char* id;
    const char* label;
    int mode;
    double offsetDays;
};

// In the order of StatisticBucketsT's accessors.
const BucketRow kBucketRows[] = {
    {"TotalPoints", "Total Points", kDatePointerAllTime, 0.0},
    {"PointsThisDay", "Points Today", kDatePointerDay, 0.0},
    {"PointsThisWeek", "Points This Week", kDatePointerWeek, 0.0},
    {"PointsThisMonth", "Points This Month", kDatePointerMonth, 0.0},
    {"PointsThisYear", "Points This Year", kDatePointerYear, 0.0},
    {"PointsLast24hr", "Points in the Last 24 hours", kDatePointerRolling, 1.0},
    {"PointsLast7days", "Points in the Last 7 days", kDatePointerRolling, 7.0},
    {"PointsLast30days", "Points in the Last 30 days", kDatePointerRolling, 30.0},
};

// Reads the property's text straight from the map: the walk runs over every
// entry of the log at each change, so it avoids copying values.
const NxSimpleVariantT* FindProperty(const HNodeT* node, const std::string& key)
{
    const auto it = node->properties.entries.find(key);
    if (it == node->properties.entries.end() || !it->second.isSet)
        return nullptr;
    return &it->second;
}

// The points of an entry; 0 when they are missing or no number.
int EntryPoints(const HNodeT* entry)
{
    const NxSimpleVariantT* points = FindProperty(entry, kPointsKey);
    return points ? StrToIntSafe(points->value.c_str()) : 0;
}

// The chart's points, collected while the walk goes through the by-date
// node's entries newest first, and numbered and summed from the oldest once
// their count is known.
class ChartCollector {
public:
    explicit ChartCollector(ChartPointsT& chart) : Chart(chart)
    {
        // The vector keeps its room from the last recompute.
        Chart.points.clear();
        Chart.highest = 0;
        Chart.lowest = 0;
        Chart.number = 1;
    }

    // The entry at position (0 for the newest) has these non-zero points.
    void Add(int position, int points, const HNodeT* entry)
    {
        Chart.points.push_back(ChartPointT{static_cast<double>(position), 0.0, points, entry});
    }

    // count: the number of entries the by-date node holds.
    void Finish(int count)
    {
        std::reverse(Chart.points.begin(), Chart.points.end());
        int64_t total = 0;
        for (ChartPointT& point : Chart.points) {
            point.x = static_cast<double>(count) - point.x;
            total += point.points;
            point.y = static_cast<double>(total);
            Chart.highest = std::max(Chart.highest, total);
            Chart.lowest = std::min(Chart.lowest, total);
        }
        Chart.number = count + 1;
    }

private:
    ChartPointsT& Chart;
};

// "This Year" to "Today", as the quick summary and the stats text show them.
std::string CalendarPeriodLines(const StatisticBucketsT& b, bool asCurrency)
{
    std::string text;
    text += "This Year:\t" + b.PointsThisYear().GetSummaryText(asCurrency) + kLineEnd;
    text += "This Month:\t" + b.PointsThisMonth().GetSummaryText(asCurrency) + kLineEnd;
    text += "This Week:\t" + b.PointsThisWeek().GetSummaryText(asCurrency) + kLineEnd;
    text += "Today:\t\t" + b.PointsThisDay().GetSummaryText(asCurrency) + kLineEnd;
    return text;
}

}  // namespace

StatisticBucketsT::StatisticBucketsT()
{
    for (const BucketRow& row : kBucketRows)
        manager_.Append(std::make_unique<DatePointerT>(row.id, row.label, row.mode, row.offsetDays));
}

void ComputeStatistics(const HNodeT* logsNode, const HNodeT* chartByDate, TDateTime now, DiaryStatisticsT& into)
{
    DatePointerManagerT& manager = into.buckets.Manager();
    manager.ComputeStartDates(now, 0);
    manager.ResetAll();
    into.oldestEntry = std::numeric_limits<double>::quiet_NaN();
    into.counted.clear();
    ChartCollector chart(into.chart);
    bool charted = false;
    // The entries are the children of the by-date node: nothing else in the
    // "Logs" subtree (or outside it) is counted, and nothing that a save of
    // the log would not keep.
    for (const HNodeT* byDate = logsNode ? logsNode->firstChild : nullptr; byDate; byDate = byDate->nextSibling) {
        const NxSimpleVariantT* byDateKind = FindProperty(byDate, kTypeKey);
        if (!byDateKind || byDateKind->value != kByDateKind)
            continue;
        const bool forChart = byDate == chartByDate;
        int position = 0;
        for (const HNodeT* node = byDate->firstChild; node; node = node->nextSibling, ++position) {
            PrefetchFollowingSiblings(node);
            const int points = EntryPoints(node);
            if (points == 0)
                continue;
            const NxSimpleVariantT* dateValue = FindProperty(node, kDateKey);
            TDateTime date = dateValue ? StrToDoubleSafe(dateValue->value.c_str()) : 0.0;
            // "nan" is no date either; infinities stay and sort past every period start.
            if (std::isnan(date))
                date = 0.0;
            manager.AddEntryToAll(node, date, points);
            into.counted.push_back(CountedEntryT{date, points});
            if (std::isnan(into.oldestEntry) || date < into.oldestEntry)
                into.oldestEntry = date;
            if (forChart)
                chart.Add(position, points, node);
        }
        if (forChart) {
            chart.Finish(position);
            charted = true;
        }
    }
    if (chartByDate && !charted) {
        // A by-date node the walk did not reach still gets its chart.
        int position = 0;
        for (const HNodeT* node = chartByDate->firstChild; node; node = node->nextSibling, ++position)
            if (const int points = EntryPoints(node))
                chart.Add(position, points, node);
        chart.Finish(position);
    }
}

void RecountStatistics(TDateTime now, DiaryStatisticsT& into)
{
    DatePointerManagerT& manager = into.buckets.Manager();
    manager.ComputeStartDates(now, 0);
    manager.ResetAll();
    for (const CountedEntryT& entry : into.counted)
        manager.AddEntryToAll(nullptr, entry.date, entry.points);
}

std::string BalanceLabelText(int total, bool asCurrency)
{
    return FormatPointsWithUnit(total, false, asCurrency);
}

BalanceColourT LabelPointsColour(int total)
{
    return total < 0 ? BalanceColourT::Red : BalanceColourT::WindowText;
}

int LabelFontSize(int captionLength)
{
    if (captionLength >= 23)
        return 12;
    if (captionLength >= 19)
        return 20;
    if (captionLength >= 17)
        return 22;
    if (captionLength >= 12)
        return 24;
    return 28;
}

std::string QuickSummaryText(const StatisticBucketsT& b, bool asCurrency)
{
    std::string text;
    text += "Total earned:\t" + b.TotalPoints().GetEarnedText(asCurrency) + kLineEnd;
    text += "Total spent:\t" + b.TotalPoints().GetSpentText(asCurrency) + kLineEnd;
    return text + CalendarPeriodLines(b, asCurrency);
}

std::string BuildStatsText(const std::string& programTitle, TDateTime clockNow, TDateTime sinceDate,
                           const StatisticBucketsT& b, bool asCurrency)
{
    std::string text;
    text += programTitle + " Stats" + kLineEnd;
    text += FormatDateTime(kClockPattern, clockNow) + kLineEnd;
    text += kLineEnd;
    text += kRule + kLineEnd;
    text += "Since " + FormatDateTime(kSincePattern, sinceDate) + ":" + kLineEnd;
    text += " Total earned:\t" + b.TotalPoints().GetEarnedText(asCurrency) + kLineEnd;
    text += " Total spent:\t" + b.TotalPoints().GetSpentText(asCurrency) + kLineEnd;
    text += kRule + kLineEnd;
    text += CalendarPeriodLines(b, asCurrency);
    text += kRule + kLineEnd;
    text += "Last 30 days:\t" + b.PointsLast30days().GetSummaryText(asCurrency) + kLineEnd;
    text += "Last 7 days:\t" + b.PointsLast7days().GetSummaryText(asCurrency) + kLineEnd;
    text += "Last 24 hours:\t" + b.PointsLast24hr().GetSummaryText(asCurrency) + kLineEnd;
    text += kRule + kLineEnd;
    return text;
}

std::string StatsFileNameFor(const std::string& currentLogFile, const std::string& configFolder)
{
    std::string name = currentLogFile.empty() ? configFolder + "last.txt" : currentLogFile;
    const size_t slash = name.rfind('/');
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= fileStart)
        name.erase(dot);
    return name + ".summarystats.txt";
}

bool WriteStatsFile(const std::string& path, const std::string& text, std::string* error)
{
    // Derived from the log at every change: no backup is worth keeping.
    std::string why;
    const bool written = platform::WriteFileSafely(path, text, false, why);
    if (error)
        *error = why;
    return written;
}
