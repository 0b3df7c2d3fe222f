#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DateTimeUtil.h"

class HNodeT;

// The daily points feature without its windows: once per calendar day a fixed
// number of points is added and a percentage of a positive balance is taken
// away, each as a diary entry.

// The outcome of the once-a-day check on the stored date text.
struct NewDayCheck {
    bool isNewDay = false;
    std::string dateText;  // today's date text on a new day, else the text given
};

// Today's date in the daily pattern ("mm/dd/yyyy" with the system's date
// separator). Any other text - an edited or empty date too - starts a new day.
NewDayCheck CheckNewDay(const std::string& lastDateText, TDateTime now);

// True when the log under logsNode (its "ByDate" nodes' entries) holds a
// "DailyPoints" or "DailyLoss" entry whose "Date" falls on the calendar day of
// day: that day's points have been entered already, whatever date text the
// settings hold.
bool HoldsDailyEntryOn(const HNodeT* logsNode, TDateTime day);

// The points added each day as typed ("," is read as the decimal point; text
// that is no number, infinity or NaN gives 0).
double DailyPointsAdded(const std::string& text);
// The percentage lost each day as a fraction (10 gives 0.1); same reading.
double DailyPercentLost(const std::string& text);

// One entry the daily check adds to the diary.
struct DailyEntry {
    std::string kind;   // "DailyLoss" or "DailyPoints" (the entry node's kind)
    int points = 0;
    std::string label;  // "Daily Loss (10%)" or "Daily Points"

    bool operator==(const DailyEntry&) const = default;
};

// The entries of a new day, in the order they are added (each new entry goes
// on top of the log, so the last one ends up first):
// - the loss, when the fraction held as a 32-bit float lies outside
//   [-0.001, 0.001] and the balance is positive: the fraction capped at 1,
//   -(balance x fraction) with both held as 32-bit floats, multiplied exactly
//   and truncated toward zero (a zero loss still makes its entry);
// - the daily points truncated toward zero, when not 0.
// Amounts beyond the range of a 32-bit float or integer are clamped to it.
std::vector<DailyEntry> ComputeDailyEntries(int64_t balance, const std::string& pointsText, const std::string& percentText);
