/*
 * Reads the daily-points settings and the diary log to decide what a new day adds. CheckNewDay
 * compares the stored date text with today's formatted date. HoldsDailyEntryOn scans the log's
 * by-date nodes for a daily entry dated that day. ComputeDailyEntries turns the point and percent
 * texts into the loss entry, then the points entry, with helpers that keep non-finite or huge
 * numbers out of the integer points.
 */
#include "DailyPoints.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "Hnodes.h"
#include "NodeKeys.h"
#include "Nxutils_mini.h"

namespace {

double FiniteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// Truncates toward zero into the range of a 32-bit integer.
int TruncateClamped(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double t = std::trunc(value);
    // INT_MAX and INT_MIN are exact as doubles, so 3e9 becomes INT_MAX rather than reaching a cast
    // out of int's range.
    if (t >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (t <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(t);
}

}  // namespace

NewDayCheck CheckNewDay(const std::string& lastDateText, TDateTime now)
{
    const std::string today = FormatDateTime(kDailyDatePattern, now);
    if (lastDateText != today)
        return NewDayCheck{true, today};
    return NewDayCheck{false, lastDateText};
}

bool HoldsDailyEntryOn(const HNodeT* logsNode, TDateTime day)
{
    // Only the whole-day part is compared, so 45000.1 and 45000.75 fall on the same day.
    const double wanted = std::floor(day);
    for (const HNodeT* byDate = logsNode ? logsNode->firstChild : nullptr; byDate; byDate = byDate->nextSibling) {
        if (byDate->properties.GetString(nodekey::kTypeStr, "") != nodekind::kByDate)
            continue;
        for (const HNodeT* entry = byDate->firstChild; entry; entry = entry->nextSibling) {
            const std::string kind = entry->properties.GetString(nodekey::kTypeStr, "");
            if (kind != nodekind::kDailyPoints && kind != nodekind::kDailyLoss)
                continue;
            // A missing date gives the NaN default, which isfinite turns away, so such an entry
            // never matches.
            const double date = entry->properties.GetDouble(nodekey::kDate, std::nan(""));
            if (std::isfinite(date) && std::floor(date) == wanted)
                return true;
        }
    }
    return false;
}

double DailyPointsAdded(const std::string& text)
{
    return FiniteOrZero(StrToFloatCommaSafe(text));
}

double DailyPercentLost(const std::string& text)
{
    return FiniteOrZero(FiniteOrZero(StrToFloatCommaSafe(text)) * 0.01);
}

std::vector<DailyEntry> ComputeDailyEntries(int64_t balance, const std::string& pointsText, const std::string& percentText)
{
    std::vector<DailyEntry> entries;

    // A fraction above 1 is capped anyway; capping before the conversion also
    // keeps huge values inside the range of a float.
    double fraction = DailyPercentLost(percentText);
    if (fraction > 1.0)
        fraction = 1.0;
    if (fraction < -static_cast<double>(FLT_MAX))
        fraction = -static_cast<double>(FLT_MAX);
    const float f = static_cast<float>(fraction);
    // With balance 1000 and "10", f is the float nearest 0.1, the product is just above 100, and
    // the loss is -100; "0.05" gives 0.0005, which makes no entry.
    if (f > 0.001 || f < -0.001) {
        const float b = static_cast<float>(balance);
        if (b > 0) {
            // Both operands have 24-bit mantissas, so their product in double
            // is exact; the float rounding of the fraction decides the result.
            const double product = static_cast<double>(b) * static_cast<double>(f);
            entries.push_back(DailyEntry{nodekind::kDailyLoss, TruncateClamped(-product), "Daily Loss (" + percentText + "%)"});
        }
    }

    // "2.9" gives 2 and "-2.9" gives -2; "0.4" truncates to 0 and adds nothing.
    const int points = TruncateClamped(DailyPointsAdded(pointsText));
    if (points != 0)
        entries.push_back(DailyEntry{nodekind::kDailyPoints, points, "Daily Points"});
    return entries;
}
