#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DateTimeUtil.h"

class HNodeT;

// Period kinds of a statistics bucket.
enum DatePointerModeT : int {
    kDatePointerRolling = 1,   // now - offsetDays
    kDatePointerDay = 2,       // today at hour:00
    kDatePointerWeek = 3,      // Monday of this week at hour:00
    kDatePointerMonth = 4,     // the 1st of this month at hour:00
    kDatePointerYear = 5,      // 1 January of this year at hour:00
    kDatePointerAllTime = 6,   // 1 January of year 1
};

// One statistics bucket: the points of the log entries dated at or after
// start (no upper bound, so future entries count everywhere).
//
// Sums saturate at +/-2147483647 instead of wrapping around: a corrupt or
// absurd log can never turn a huge balance negative, and the symmetric limit
// keeps -spent (shown as a positive amount) representable. earned stays in
// 0..2147483647 and spent in -2147483647..0, so earned + spent cannot overflow.
class DatePointerT {
public:
    DatePointerT(const std::string& bucketId, const std::string& bucketLabel, int periodMode, double spanDays);

    void Reset();
    void ComputeStartDate(TDateTime now, uint16_t hour);
    void AddEntry(const HNodeT* node, TDateTime date, int points);

    int Balance() const { return earned + spent; }

    // Amounts without a unit word, through FormatPoints.
    std::string GetSummaryText(bool asCurrency) const;  // "100 (120 - 20)"
    std::string GetEarnedText(bool asCurrency) const;
    std::string GetSpentText(bool asCurrency) const;    // spending as a positive amount

    std::string id;
    std::string label;
    int mode = kDatePointerAllTime;
    TDateTime start = 0.0;
    double offsetDays = 0.0;
    int earned = 0;
    int spent = 0;
};

// The ordered, owning list of buckets; every walk visits them in order.
class DatePointerManagerT {
public:
    DatePointerManagerT() = default;
    ~DatePointerManagerT();
    DatePointerManagerT(const DatePointerManagerT&) = delete;
    DatePointerManagerT& operator=(const DatePointerManagerT&) = delete;

    // Takes ownership; returns the bucket (null stays null and is skipped).
    DatePointerT* Append(std::unique_ptr<DatePointerT> bucket);
    void ResetAll();
    void ComputeStartDates(TDateTime now, uint16_t hour);
    void AddEntryToAll(const HNodeT* node, TDateTime date, int points);
    void DeleteAll();
    // The first bucket with that id, or null.
    DatePointerT* Find(const std::string& id) const;

    std::vector<std::unique_ptr<DatePointerT>> buckets;
};
