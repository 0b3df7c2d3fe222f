#pragma once

#include <cstddef>
#include <cstdint>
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

// The entries a walk counted, ordered by date, with the sums of the entries
// before every stretch of them: the sums of a period are a search and a short
// sum away, whatever the log's size, and an entry is taken in or out without
// reading the log again.
class CountedEntriesT {
public:
    CountedEntriesT() { Clear(); }

    void Clear();
    // While a walk collects them, in any order; FinishCollecting orders them.
    void Collect(TDateTime date, int points) { entries_.push_back(CountedEntryT{date, points}); }
    void FinishCollecting();
    // One more entry, in its place by date (after those of the same date).
    void Add(TDateTime date, int points);
    // One entry of that date and those points fewer; false when there is none.
    bool Remove(TDateTime date, int points);

    // The sums of the entries dated at or after start, as a bucket counts
    // them: earned saturates at 2147483647, spent at -2147483647.
    void SumsFrom(TDateTime start, int& earned, int& spent) const;
    // The earliest date; NaN when there is no entry.
    TDateTime Oldest() const;

    const std::vector<CountedEntryT>& Entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    // The sums of the stretches from the one holding position on.
    void SumFrom(std::size_t position);

    // Entries per stretch: the sum of a period adds at most this many.
    static constexpr std::size_t kStretch = 256;
    std::vector<CountedEntryT> entries_;
    // Per stretch, the sums of every entry before it (one more stretch than
    // there are whole stretches); then the sums of all entries.
    std::vector<std::int64_t> earnedBefore_;
    std::vector<std::int64_t> spentBefore_;
    std::int64_t earned_ = 0;
    std::int64_t spent_ = 0;
};

// What one walk of the diary log gives.
struct DiaryStatisticsT {
    // The period sums.
    StatisticBucketsT buckets;
    // The earliest date of the entries counted; NaN when none counted.
    TDateTime oldestEntry = 0.0;
    // The running total for the chart.
    ChartPointsT chart;
    // Every entry counted: the period sums for another moment need nothing
    // else of an unchanged log.
    CountedEntriesT counted;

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

// Statistics that show the log as it stood before entry was put first under
// chartByDate take it in: the counted entries, the oldest entry and the
// chart's new last point, then the period sums at now, as ComputeStatistics
// at now would give them for the log with the entry. False, changing nothing,
// when entry is not the first child of a by-date node a walk of logsNode
// counts, or when chartByDate is not such a node (a walk is needed then).
bool CountAddedEntry(const HNodeT* entry, const HNodeT* logsNode, const HNodeT* chartByDate, TDateTime now,
                     DiaryStatisticsT& into);

// What deleting a node of the log takes out of statistics that show the log
// as it stands, read while the node is still there.
struct CountedRemovalT {
    // Nothing: the node's subtree holds nothing the statistics count.
    // Entry: an entry (of the chart's by-date node, or of another one the
    // walk counts) goes. Walk: only a walk gives the statistics without it.
    enum KindT { Nothing, Entry, Walk };
    KindT kind = Walk;
    // The entry's date and points when the walk counted it.
    bool counted = false;
    TDateTime date = 0.0;
    int points = 0;
    // The entry is a child of the chart's by-date node: the chart's points
    // from firstNewer on are those of newer entries, whose numbers go down
    // by one (and whose totals by the entry's points); when the entry has a
    // point, it is the one before firstNewer.
    bool inChart = false;
    std::size_t firstNewer = 0;
};
CountedRemovalT PlanRemoval(const HNodeT* node, const HNodeT* logsNode, const HNodeT* chartByDate,
                            const DiaryStatisticsT& from);
// After the node went: what it took out leaves the statistics, and the period
// sums are counted at now. False when a walk is needed instead (the plan says
// so, or the statistics did not hold what it read).
bool ApplyRemoval(const CountedRemovalT& removal, TDateTime now, DiaryStatisticsT& into);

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
