#include "Statistics.h"

#include <cmath>

#include "Hnodes.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "PointsFormat.h"
#include "NodeKeys.h"

namespace {

// Strings made once: the walk compares them with every entry's keys.
const std::string kPointsKey = nodekey::kPoints;
const std::string kDateKey = nodekey::kDate;
const std::string kTypeKey = nodekey::kTypeStr;
const std::string kByDateKind = nodekind::kByDate;
const std::string kRule(60, '-');

struct BucketRow {
    const char* id;
    const char* label;
    int mode;
    double offsetDays;
    DatePointerT* StatisticBucketsT::*member;
};

const BucketRow kBucketRows[] = {
    {"TotalPoints", "Total Points", kDatePointerAllTime, 0.0, &StatisticBucketsT::totalPoints},
    {"PointsThisDay", "Points Today", kDatePointerDay, 0.0, &StatisticBucketsT::pointsThisDay},
    {"PointsThisWeek", "Points This Week", kDatePointerWeek, 0.0, &StatisticBucketsT::pointsThisWeek},
    {"PointsThisMonth", "Points This Month", kDatePointerMonth, 0.0, &StatisticBucketsT::pointsThisMonth},
    {"PointsThisYear", "Points This Year", kDatePointerYear, 0.0, &StatisticBucketsT::pointsThisYear},
    {"PointsLast24hr", "Points in the Last 24 hours", kDatePointerRolling, 1.0, &StatisticBucketsT::pointsLast24hr},
    {"PointsLast7days", "Points in the Last 7 days", kDatePointerRolling, 7.0, &StatisticBucketsT::pointsLast7days},
    {"PointsLast30days", "Points in the Last 30 days", kDatePointerRolling, 30.0, &StatisticBucketsT::pointsLast30days},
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

const DatePointerT kEmptyBucket("", "", kDatePointerAllTime, 0.0);

const DatePointerT& Or(const DatePointerT* bucket)
{
    return bucket ? *bucket : kEmptyBucket;
}

}  // namespace

StatisticBucketsT CreateStatisticBuckets(DatePointerManagerT& manager)
{
    StatisticBucketsT result;
    for (const BucketRow& row : kBucketRows)
        result.*row.member = manager.Append(std::make_unique<DatePointerT>(row.id, row.label, row.mode, row.offsetDays));
    return result;
}

int ComputeStatistics(const HNodeT* logsNode, TDateTime now, DatePointerManagerT& manager, TDateTime* oldestEntryDate)
{
    manager.ComputeStartDates(now, 0);
    manager.ResetAll();
    bool counted = false;
    TDateTime oldest = 0.0;
    // The entries are the children of the by-date node: nothing else in the
    // "Logs" subtree (or outside it) is counted, and nothing that a save of
    // the log would not keep.
    for (const HNodeT* byDate = logsNode ? logsNode->firstChild : nullptr; byDate; byDate = byDate->nextSibling) {
        const NxSimpleVariantT* byDateKind = FindProperty(byDate, kTypeKey);
        if (!byDateKind || byDateKind->value != kByDateKind)
            continue;
        for (const HNodeT* node = byDate->firstChild; node; node = node->nextSibling) {
            PrefetchFollowingSiblings(node);
            const NxSimpleVariantT* pointsValue = FindProperty(node, kPointsKey);
            if (!pointsValue)
                continue;
            const int points = StrToIntSafe(pointsValue->value.c_str());
            if (points == 0)
                continue;
            const NxSimpleVariantT* dateValue = FindProperty(node, kDateKey);
            TDateTime date = dateValue ? StrToDoubleSafe(dateValue->value.c_str()) : 0.0;
            // "nan" is no date either; infinities stay and sort past every period start.
            if (std::isnan(date))
                date = 0.0;
            manager.AddEntryToAll(node, date, points);
            if (!counted || date < oldest)
                oldest = date;
            counted = true;
        }
    }
    if (counted && oldestEntryDate)
        *oldestEntryDate = oldest;
    const DatePointerT* total = manager.Find("TotalPoints");
    return total ? total->Balance() : 0;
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
    text += "Total earned:\t" + Or(b.totalPoints).GetEarnedText(asCurrency) + "\r\n";
    text += "Total spent:\t" + Or(b.totalPoints).GetSpentText(asCurrency) + "\r\n";
    text += "This Year:\t" + Or(b.pointsThisYear).GetSummaryText(asCurrency) + "\r\n";
    text += "This Month:\t" + Or(b.pointsThisMonth).GetSummaryText(asCurrency) + "\r\n";
    text += "This Week:\t" + Or(b.pointsThisWeek).GetSummaryText(asCurrency) + "\r\n";
    text += "Today:\t\t" + Or(b.pointsThisDay).GetSummaryText(asCurrency) + "\r\n";
    return text;
}

std::string BuildStatsText(const std::string& programTitle, TDateTime clockNow, TDateTime sinceDate,
                           const StatisticBucketsT& b, bool asCurrency)
{
    const std::string end = "\r\n";
    std::string text;
    text += programTitle + " Stats" + end;
    text += FormatDateTime(kClockPattern, clockNow) + end;
    text += end;
    text += kRule + end;
    text += "Since " + FormatDateTime(kSincePattern, sinceDate) + ":" + end;
    text += " Total earned:\t" + Or(b.totalPoints).GetEarnedText(asCurrency) + end;
    text += " Total spent:\t" + Or(b.totalPoints).GetSpentText(asCurrency) + end;
    text += kRule + end;
    text += "This Year:\t" + Or(b.pointsThisYear).GetSummaryText(asCurrency) + end;
    text += "This Month:\t" + Or(b.pointsThisMonth).GetSummaryText(asCurrency) + end;
    text += "This Week:\t" + Or(b.pointsThisWeek).GetSummaryText(asCurrency) + end;
    text += "Today:\t\t" + Or(b.pointsThisDay).GetSummaryText(asCurrency) + end;
    text += kRule + end;
    text += "Last 30 days:\t" + Or(b.pointsLast30days).GetSummaryText(asCurrency) + end;
    text += "Last 7 days:\t" + Or(b.pointsLast7days).GetSummaryText(asCurrency) + end;
    text += "Last 24 hours:\t" + Or(b.pointsLast24hr).GetSummaryText(asCurrency) + end;
    text += kRule + end;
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

bool WriteStatsFile(const std::string& path, const std::string& text)
{
    if (path.empty())
        return false;
    const std::string temporary = path + ".tmp";
    if (!WriteWholeFile(temporary, text, true) || !FileReplace(temporary, path)) {
        FileDelete(temporary);
        return false;
    }
    return true;
}
