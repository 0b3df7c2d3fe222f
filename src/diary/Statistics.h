#pragma once

#include <string>

#include "DateTimeUtil.h"
#include "Datepointer.h"

class HNodeT;

// The main window's direct (non-owning) pointers to its eight buckets; the
// manager owns them.
struct StatisticBucketsT {
    DatePointerT* totalPoints = nullptr;
    DatePointerT* pointsThisDay = nullptr;
    DatePointerT* pointsThisWeek = nullptr;
    DatePointerT* pointsThisMonth = nullptr;
    DatePointerT* pointsThisYear = nullptr;
    DatePointerT* pointsLast24hr = nullptr;
    DatePointerT* pointsLast7days = nullptr;
    DatePointerT* pointsLast30days = nullptr;
};

// Appends the eight buckets to the manager, in their fixed order.
StatisticBucketsT CreateStatisticBuckets(DatePointerManagerT& manager);

// Recomputes every bucket from the entries under logsNode (the "Logs" node)
// with period starts taken from now, and returns the balance (earned + spent
// of "TotalPoints"). The entries are the children of logsNode's "ByDate"
// nodes; each with a non-zero "Points" counts, and nothing else is read. A
// missing or unreadable "Date" counts as 0.0. When at least one entry counted,
// *oldestEntryDate (if given) is set to the earliest counted date; otherwise it
// is left as it was. A null logsNode counts nothing.
int ComputeStatistics(const HNodeT* logsNode, TDateTime now, DatePointerManagerT& manager,
                      TDateTime* oldestEntryDate = nullptr);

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
// Writes the text through path + ".tmp" renamed over path. False on failure,
// when the previous file is left as it was.
bool WriteStatsFile(const std::string& path, const std::string& text);
