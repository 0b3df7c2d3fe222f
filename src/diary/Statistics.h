#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ChartPoints.h"
#include "Datepointer.h"
#include "DateTimeUtil.h"

class HNodeT;

// The eight statistics buckets in their fixed order ("TotalPoints",
// "PointsThisDay", "PointsThisWeek", "PointsThisMonth", "PointsThisYear",
// "PointsLast24hr", "PointsLast7days", "PointsLast30days"), owned by one
// manager and reached by name.
class StatisticBucketsT {
public:
    StatisticBucketsT();

    DatePointerManagerT& Manager() { return manager_; }
    const DatePointerManagerT& Manager() const { return manager_; }

    const DatePointerT& TotalPoints() const { return At(0); }
    const DatePointerT& PointsThisDay() const { return At(1); }
    const DatePointerT& PointsThisWeek() const { return At(2); }
    const DatePointerT& PointsThisMonth() const { return At(3); }
    const DatePointerT& PointsThisYear() const { return At(4); }
    const DatePointerT& PointsLast24hr() const { return At(5); }
    const DatePointerT& PointsLast7days() const { return At(6); }
    const DatePointerT& PointsLast30days() const { return At(7); }

private:
    const DatePointerT& At(std::size_t position) const { return *manager_.buckets[position]; }

    DatePointerManagerT manager_;
};

// What the walk read of one entry it counted.
struct CountedEntryT {
    TDateTime date = 0.0;
    int points = 0;
};

// What one walk of the diary log gives.
struct DiaryStatisticsT {
    // The period sums.
    StatisticBucketsT buckets;
    // The earliest date of the entries counted; NaN when none counted.
    TDateTime oldestEntry = 0.0;
    // The running total for the chart.
    ChartPointsT chart;
    // Every entry counted, in the order of the walk: the period sums for
    // another moment need nothing else of an unchanged log.
    std::vector<CountedEntryT> counted;

    // earned + spent of "TotalPoints".
    int Balance() const { return buckets.TotalPoints().Balance(); }
};

// Recomputes everything from one walk over the entries under logsNode (the
// "Logs" node), with period starts taken from now. The entries are the
// children of logsNode's "ByDate" nodes; each with a non-zero "Points" counts
// in the buckets, and nothing else is read. A missing or unreadable "Date"
// counts as 0.0. The chart's points are those of chartByDate's entries (the
// by-date node new entries go to), numbered from the oldest. A null logsNode
// counts nothing.
void ComputeStatistics(const HNodeT* logsNode, const HNodeT* chartByDate, TDateTime now, DiaryStatisticsT& into);
// The period sums again, with period starts taken from now, of the entries
// the last ComputeStatistics counted, without reading the log: for a log
// unchanged since that walk, the same as ComputeStatistics at now. The chart
// and the oldest entry do not depend on the moment and stay as they are.
void RecountStatistics(TDateTime now, DiaryStatisticsT& into);

// The balance label: "1,234 points", or "$12.34" with the currency option.
std::string BalanceLabelText(int total, bool asCurrency);
enum class BalanceColourT { WindowText, Red };
BalanceColourT LabelPointsColour(int total);
// Font size of the balance label for a caption of that many characters.
int LabelFontSize(int captionLength);

// The six lines beside the balance label, each ended by CR LF.
std::string QuickSummaryText(const StatisticBucketsT& buckets, bool asCurrency);
// The "My Stats" text: seventeen lines, each ended by CR LF. The header shows
// clockNow, the "Since" line sinceDate.
std::string BuildStatsText(const std::string& programTitle, TDateTime clockNow, TDateTime sinceDate,
                           const StatisticBucketsT& buckets, bool asCurrency);

// The statistics file beside the log: the log's name with the extension of its
// file part replaced by ".summarystats.txt"; configFolder + "last.txt" stands
// in for the log when none is named.
std::string StatsFileNameFor(const std::string& currentLogFile, const std::string& configFolder);
// Writes the text through the safe save (platform::WriteFileSafely, without a
// backup). False on failure, when the previous file is left as it was and
// error (when given) says why.
bool WriteStatsFile(const std::string& path, const std::string& text, std::string* error = nullptr);
