#include "Statistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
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

// The date an entry counts at: a missing or unreadable "Date" (and "nan")
// counts as 0.0; infinities stay and sort past every period start.
TDateTime EntryDate(const HNodeT* entry)
{
    const NxSimpleVariantT* dateValue = FindProperty(entry, kDateKey);
    const TDateTime date = dateValue ? StrToDoubleSafe(dateValue->value.c_str()) : 0.0;
    return std::isnan(date) ? 0.0 : date;
}

// A by-date node whose entries a walk of logsNode counts.
bool IsCountedByDate(const HNodeT* byDate, const HNodeT* logsNode)
{
    if (!byDate || !logsNode || byDate->parent != logsNode)
        return false;
    const NxSimpleVariantT* kind = FindProperty(byDate, kTypeKey);
    return kind && kind->value == kByDateKind;
}

int SaturatedSum(std::int64_t sum)
{
    return static_cast<int>(std::clamp<std::int64_t>(sum, -INT_MAX, INT_MAX));
}

void NoteChartRange(ChartPointsT& chart, std::int64_t total)
{
    chart.highest = std::max(chart.highest, total);
    chart.lowest = std::min(chart.lowest, total);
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
            NoteChartRange(Chart, total);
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

// Sets every bucket's sums from the counted entries, at the starts the
// buckets hold.
void SumBuckets(const CountedEntriesT& counted, DatePointerManagerT& manager)
{
    for (const auto& bucket : manager.buckets)
        if (bucket)
            counted.SumsFrom(bucket->start, bucket->earned, bucket->spent);
}

}  // namespace

void CountedEntriesT::Clear()
{
    entries_.clear();
    earnedBefore_.assign(1, 0);
    spentBefore_.assign(1, 0);
    earned_ = 0;
    spent_ = 0;
}

void CountedEntriesT::FinishCollecting()
{
    const auto byDate = [](const CountedEntryT& a, const CountedEntryT& b) { return a.date < b.date; };
    // A log lists its entries newest first: the walk met them in reverse.
    if (std::is_sorted(entries_.rbegin(), entries_.rend(), byDate))
        std::reverse(entries_.begin(), entries_.end());
    else if (!std::is_sorted(entries_.begin(), entries_.end(), byDate))
        std::stable_sort(entries_.begin(), entries_.end(), byDate);
    SumFrom(0);
}

void CountedEntriesT::Add(TDateTime date, int points)
{
    const auto place = std::upper_bound(entries_.begin(), entries_.end(), date,
                                        [](TDateTime d, const CountedEntryT& e) { return d < e.date; });
    const std::size_t position = static_cast<std::size_t>(place - entries_.begin());
    entries_.insert(place, CountedEntryT{date, points});
    SumFrom(position);
}

bool CountedEntriesT::Remove(TDateTime date, int points)
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), date,
                               [](const CountedEntryT& e, TDateTime d) { return e.date < d; });
    while (it != entries_.end() && it->date == date && it->points != points)
        ++it;
    if (it == entries_.end() || it->date != date)
        return false;
    const std::size_t position = static_cast<std::size_t>(it - entries_.begin());
    entries_.erase(it);
    SumFrom(position);
    return true;
}

void CountedEntriesT::SumFrom(std::size_t position)
{
    const std::size_t stretches = entries_.size() / kStretch + 1;
    earnedBefore_.resize(stretches);
    spentBefore_.resize(stretches);
    const std::size_t first = std::min(position / kStretch, stretches - 1);
    std::int64_t earned = earnedBefore_[first];
    std::int64_t spent = spentBefore_[first];
    for (std::size_t i = first * kStretch; i <= entries_.size(); ++i) {
        if (i % kStretch == 0) {
            earnedBefore_[i / kStretch] = earned;
            spentBefore_[i / kStretch] = spent;
        }
        if (i == entries_.size())
            break;
        const int points = entries_[i].points;
        (points < 0 ? spent : earned) += points;
    }
    earned_ = earned;
    spent_ = spent;
}

void CountedEntriesT::SumsFrom(TDateTime start, int& earned, int& spent) const
{
    // The entries a bucket skips are those dated before its start.
    const auto from = std::lower_bound(entries_.begin(), entries_.end(), start,
                                       [](const CountedEntryT& e, TDateTime s) { return e.date < s; });
    const std::size_t position = static_cast<std::size_t>(from - entries_.begin());
    const std::size_t stretch = position / kStretch;
    std::int64_t earnedBefore = earnedBefore_[stretch];
    std::int64_t spentBefore = spentBefore_[stretch];
    for (std::size_t i = stretch * kStretch; i < position; ++i) {
        const int points = entries_[i].points;
        (points < 0 ? spentBefore : earnedBefore) += points;
    }
    // Each sum only ever grows away from 0, so saturating at the end gives
    // what saturating at every entry gives.
    earned = SaturatedSum(earned_ - earnedBefore);
    spent = SaturatedSum(spent_ - spentBefore);
}

TDateTime CountedEntriesT::Oldest() const
{
    return entries_.empty() ? std::numeric_limits<double>::quiet_NaN() : entries_.front().date;
}

StatisticBucketsT::StatisticBucketsT()
{
    for (const BucketRow& row : kBucketRows)
        manager_.Append(std::make_unique<DatePointerT>(row.id, row.label, row.mode, row.offsetDays));
}

void ComputeStatistics(const HNodeT* logsNode, const HNodeT* chartByDate, TDateTime now, DiaryStatisticsT& into)
{
    into.counted.Clear();
    ChartCollector chart(into.chart);
    bool charted = false;
    // The entries are the children of the by-date node: nothing else in the
    // "Logs" subtree (or outside it) is counted, and nothing that a save of
    // the log would not keep.
    for (const HNodeT* byDate = logsNode ? logsNode->firstChild : nullptr; byDate; byDate = byDate->nextSibling) {
        if (!IsCountedByDate(byDate, logsNode))
            continue;
        const bool forChart = byDate == chartByDate;
        int position = 0;
        for (const HNodeT* node = byDate->firstChild; node; node = node->nextSibling, ++position) {
            PrefetchFollowingSiblings(node);
            const int points = EntryPoints(node);
            if (points == 0)
                continue;
            into.counted.Collect(EntryDate(node), points);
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
    into.counted.FinishCollecting();
    RecountStatistics(now, into);
}

void RecountStatistics(TDateTime now, DiaryStatisticsT& into)
{
    DatePointerManagerT& manager = into.buckets.Manager();
    manager.ComputeStartDates(now, 0);
    SumBuckets(into.counted, manager);
    into.oldestEntry = into.counted.Oldest();
}

bool CountAddedEntry(const HNodeT* entry, const HNodeT* logsNode, const HNodeT* chartByDate, TDateTime now,
                     DiaryStatisticsT& into)
{
    if (!entry || !IsCountedByDate(entry->parent, logsNode) || entry->parent->firstChild != entry ||
        !IsCountedByDate(chartByDate, logsNode))
        return false;
    const int points = EntryPoints(entry);
    ChartPointsT& chart = into.chart;
    if (entry->parent == chartByDate) {
        // The newest entry: every older one keeps its number, and the chart
        // ends in the entry's own point.
        if (points != 0) {
            const std::int64_t total =
                (chart.points.empty() ? 0 : static_cast<std::int64_t>(chart.points.back().y)) + points;
            chart.points.push_back(ChartPointT{static_cast<double>(chart.number), static_cast<double>(total), points, entry});
            NoteChartRange(chart, total);
        }
        ++chart.number;
    }
    if (points != 0)
        into.counted.Add(EntryDate(entry), points);
    RecountStatistics(now, into);
    return true;
}

CountedRemovalT PlanRemoval(const HNodeT* node, const HNodeT* logsNode, const HNodeT* chartByDate,
                            const DiaryStatisticsT& from)
{
    CountedRemovalT removal;
    if (!node || !logsNode || !IsCountedByDate(chartByDate, logsNode))
        return removal;
    if (node->parent == logsNode) {
        // A by-date node the walk counts takes all its entries along.
        if (!IsCountedByDate(node, logsNode))
            removal.kind = CountedRemovalT::Nothing;
        return removal;
    }
    if (!node->parent || !IsCountedByDate(node->parent, logsNode)) {
        // Deeper down (or outside the log) nothing is counted.
        removal.kind = node->IsInSubtreeOf(logsNode) ? CountedRemovalT::Nothing : CountedRemovalT::Walk;
        return removal;
    }
    removal.kind = CountedRemovalT::Entry;
    removal.points = EntryPoints(node);
    removal.counted = removal.points != 0;
    if (removal.counted)
        removal.date = EntryDate(node);
    if (node->parent != chartByDate)
        return removal;
    removal.inChart = true;
    // The chart's points are those of the by-date node's entries with
    // points, oldest first: the nearest newer one with points is where the
    // renumbering starts.
    const std::vector<ChartPointT>& points = from.chart.points;
    const HNodeT* newer = node->prevSibling;
    while (newer && EntryPoints(newer) == 0)
        newer = newer->prevSibling;
    std::size_t firstNewer = points.size();
    if (newer) {
        while (firstNewer > 0 && points[firstNewer - 1].entry != newer)
            --firstNewer;
        if (firstNewer == 0) {
            removal.kind = CountedRemovalT::Walk;
            return removal;
        }
        --firstNewer;
    }
    if (removal.counted && (firstNewer == 0 || points[firstNewer - 1].entry != node)) {
        removal.kind = CountedRemovalT::Walk;
        return removal;
    }
    removal.firstNewer = firstNewer;
    return removal;
}

bool ApplyRemoval(const CountedRemovalT& removal, TDateTime now, DiaryStatisticsT& into)
{
    if (removal.kind == CountedRemovalT::Walk)
        return false;
    if (removal.kind == CountedRemovalT::Entry) {
        if (removal.counted && !into.counted.Remove(removal.date, removal.points))
            return false;
        if (removal.inChart) {
            ChartPointsT& chart = into.chart;
            std::vector<ChartPointT>& points = chart.points;
            if (removal.firstNewer > points.size() || (removal.counted && removal.firstNewer == 0))
                return false;
            for (std::size_t i = removal.firstNewer; i < points.size(); ++i) {
                points[i].x -= 1.0;
                points[i].y -= removal.points;
            }
            if (removal.counted)
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(removal.firstNewer - 1));
            --chart.number;
            chart.highest = 0;
            chart.lowest = 0;
            for (const ChartPointT& point : points)
                NoteChartRange(chart, static_cast<std::int64_t>(point.y));
        }
    }
    RecountStatistics(now, into);
    return true;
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
