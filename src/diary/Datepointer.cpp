/*
 * Sums log-entry points into statistics buckets, each counting the entries dated at or after its
 * own period start, and keeps an ordered, owning list of them. The manager passes each call to
 * every non-null bucket in list order. ResetAll zeroes the sums, and ComputeStartDates fixes each
 * start from one "now" and the day's starting hour. AddEntryToAll then offers each entry to every
 * bucket, which filters it against the start it last computed, so starts must be computed before
 * entries are added.
 */
#include "Datepointer.h"

#include <climits>

#include "PointsFormat.h"

namespace {

// Adds in 64 bits, then clamps to +/-INT_MAX: 2147483000 + 1000 gives 2147484000, which is
// returned as 2147483647.
int SaturatingAdd(int sum, int points)
{
    const int64_t result = static_cast<int64_t>(sum) + points;
    if (result > INT_MAX)
        return INT_MAX;
    if (result < -INT_MAX)
        return -INT_MAX;
    return static_cast<int>(result);
}

}  // namespace

DatePointerT::DatePointerT(const std::string& bucketId, const std::string& bucketLabel, int periodMode,
                           double spanDays)
    : id(bucketId), label(bucketLabel), mode(periodMode), offsetDays(spanDays)
{
}

void DatePointerT::Reset()
{
    earned = 0;
    spent = 0;
}

// Only the day, week, month and year modes use hour. Rolling keeps now's time of day, all-time
// ignores both, and an unknown mode leaves start as it was. For the week mode, a Wednesday the
// 10th (isoDayOfWeek 3) gives day 8, the Monday.
void DatePointerT::ComputeStartDate(TDateTime now, uint16_t hour)
{
    // Everything below is calendar arithmetic on local day counts, so the
    // boundaries stay at local midnight across daylight-saving changes.
    const CivilDateTime t = DecodeDateTime(now);
    switch (mode) {
    case kDatePointerRolling:
        start = now - offsetDays;
        break;
    case kDatePointerDay:
        start = EncodeDateTime(t.year, t.month, t.day, hour);
        break;
    case kDatePointerWeek:
        start = EncodeDateTime(t.year, t.month, t.day - (t.isoDayOfWeek - 1), hour);
        break;
    case kDatePointerMonth:
        start = EncodeDateTime(t.year, t.month, 1, hour);
        break;
    case kDatePointerYear:
        start = EncodeDateTime(t.year, 1, 1, hour);
        break;
    case kDatePointerAllTime:
        start = EncodeDateTime(1, 1, 1);
        break;
    default:
        break;
    }
}

void DatePointerT::AddEntry(const HNodeT* /*node*/, TDateTime date, int points)
{
    // An entry dated exactly at start counts; zero points go to earned and add nothing.
    if (date < start)
        return;
    if (points < 0)
        spent = SaturatingAdd(spent, points);
    else
        earned = SaturatingAdd(earned, points);
}

std::string DatePointerT::GetSummaryText(bool asCurrency) const
{
    std::string text = FormatPoints(Balance(), asCurrency);
    if (spent != 0)
        text += " (" + FormatPoints(earned, asCurrency) + " - " + FormatPoints(-spent, asCurrency) + ")";
    return text;
}

std::string DatePointerT::GetEarnedText(bool asCurrency) const
{
    return FormatPoints(earned, asCurrency);
}

std::string DatePointerT::GetSpentText(bool asCurrency) const
{
    return FormatPoints(-spent, asCurrency);
}

DatePointerManagerT::~DatePointerManagerT()
{
    DeleteAll();
}

DatePointerT* DatePointerManagerT::Append(std::unique_ptr<DatePointerT> bucket)
{
    DatePointerT* raw = bucket.get();
    buckets.push_back(std::move(bucket));
    return raw;
}

void DatePointerManagerT::ResetAll()
{
    for (auto& bucket : buckets)
        if (bucket)
            bucket->Reset();
}

void DatePointerManagerT::ComputeStartDates(TDateTime now, uint16_t hour)
{
    for (auto& bucket : buckets)
        if (bucket)
            bucket->ComputeStartDate(now, hour);
}

void DatePointerManagerT::AddEntryToAll(const HNodeT* node, TDateTime date, int points)
{
    for (auto& bucket : buckets)
        if (bucket)
            bucket->AddEntry(node, date, points);
}

void DatePointerManagerT::DeleteAll()
{
    buckets.clear();
}

DatePointerT* DatePointerManagerT::Find(const std::string& id) const
{
    for (const auto& bucket : buckets)
        if (bucket && bucket->id == id)
            return bucket.get();
    return nullptr;
}
