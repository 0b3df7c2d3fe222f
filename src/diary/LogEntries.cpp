/*
 * Computes the points of diary entries and creates the nodes that log them. An item's points come
 * from its units, clamped to at least one, times its points-per-unit value, truncated into int
 * range. A reward purchase is refused when it would push the balance below zero and credit is not
 * allowed. Each new entry node is filled with its properties and linked as the first child of the
 * by-date node. AddItemEntry runs the check and then creates the entry; the Make functions take
 * the time as a parameter, while AddLogEntryNode uses the current time.
 */
#include "LogEntries.h"

#include <climits>
#include <cmath>
#include <memory>
#include <utility>

#include "Hnodes.h"
#include "NodeKeys.h"
#include "Nxutils_mini.h"
#include "PointsFormat.h"

namespace {

// The tree owns the entry once it is linked.
HNodeT* PutFirst(HNodeT* byDate, std::unique_ptr<HNodeT> entry)
{
    // On failure the unique_ptr still owns the entry and frees it on return; ownership passes to
    // the tree only after the link succeeds.
    if (!byDate->PrependChild(entry.get()))
        return nullptr;
    return entry.release();
}

}  // namespace

int ItemEntryUnits(int typedUnits)
{
    // Zero or negative units count as one.
    return typedUnits < 1 ? 1 : typedUnits;
}

double ItemPointsPerUnit(const HNodeT* item)
{
    // No item, or an item without a points-per-unit key, gives one point per unit.
    if (!item)
        return 1.0;
    return StrToDoubleSafe(item->properties.GetString(nodekey::kPointsPerUnit, "1"));
}

bool IsRewardItem(const HNodeT* item)
{
    return item && item->properties.Has(nodekey::kCost);
}

int ItemEntryPoints(int units, double pointsPerUnit)
{
    // Truncation is toward zero, then the result is clamped into int range, and NaN gives 0.
    // Example: 3 units at 2.5 gives 7; at -2.5 it gives -7.
    const double product = std::trunc(static_cast<double>(units) * pointsPerUnit);
    if (std::isnan(product))
        return 0;
    if (product >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (product <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(product);
}

int ItemEntryPointsFor(const HNodeT* item, int units)
{
    return ItemEntryPoints(ItemEntryUnits(units), ItemPointsPerUnit(item));
}

std::string RewardCheckMessage(int64_t balance, int points, bool isReward, bool creditAllowed)
{
    // An empty result means the entry is allowed. Widening to int64 keeps the sum from
    // overflowing. Example: balance 5 and points -10 gives -5, which is refused unless credit is
    // allowed; the text depends on whether the balance was already negative.
    if (!isReward || creditAllowed || balance + static_cast<int64_t>(points) >= 0)
        return std::string();
    std::string message = balance >= 0
        ? "Sorry Charlie!\r\n\r\nYou can't purchase this reward since it would put you in point debt,\r\n"
          "and in today's economy that's just not a good idea."
        : "Sorry Charlie!\r\n\r\nYou can't purchase this reward since you are in point debt already,\r\n"
          "and I want to see you work off your debt first, for your own good.";
    message += "\r\n\r\nChange program options if you wish to be able to purchase rewards on credit.";
    return message;
}

HNodeT* MakeLogEntryNode(HNodeT* byDate, const std::string& kind, const std::string& defaultLabel, int points,
                         const std::string& comments, const std::string& label, TDateTime now)
{
    if (!byDate)
        return nullptr;
    // Units and Points both hold the points value, and UnitCount is left empty.
    auto entry = std::make_unique<HNodeT>(byDate->tree);
    VarValmapT& p = entry->properties;
    p.SetString(nodekey::kUnits, IntToString(points));
    p.SetString(nodekey::kLabel, label.empty() ? defaultLabel : label);
    p.SetString(nodekey::kTypeStr, kind);
    p.SetString(nodekey::kPoints, IntToString(points));
    p.SetString(nodekey::kDate, DoubleToString(now));
    p.SetString(nodekey::kHumanDate, FormatDateTime(kHumanDatePattern, now));
    p.SetString(nodekey::kUnitCount, "");
    if (!comments.empty())
        p.SetString(nodekey::kComments, comments);
    return PutFirst(byDate, std::move(entry));
}

HNodeT* AddLogEntryNode(HNodeT* byDate, const std::string& kind, const std::string& defaultLabel, int points,
                        const std::string& comments, const std::string& label)
{
    return MakeLogEntryNode(byDate, kind, defaultLabel, points, comments, label, NowDateTime());
}

HNodeT* MakeItemEntryNode(const HNodeT* item, HNodeT* byDate, int units, const std::string& comments,
                          TDateTime now)
{
    if (!byDate)
        return nullptr;
    // The same clamping and product as ItemEntryPointsFor, so the points checked in AddItemEntry
    // equal the points stored here.
    units = ItemEntryUnits(units);
    const int points = ItemEntryPoints(units, ItemPointsPerUnit(item));
    auto entry = std::make_unique<HNodeT>(byDate->tree);
    VarValmapT& p = entry->properties;
    p.SetString(nodekey::kUnits, IntToString(units));
    p.SetString(nodekey::kName, item ? item->properties.GetString(nodekey::kName, "") : std::string());
    p.SetString(nodekey::kLabel, item ? item->properties.GetString(nodekey::kLabel, "") : std::string());
    p.SetString(nodekey::kTypeStr, nodekind::kLogEntry);
    p.SetString(nodekey::kPoints, IntToString(points));
    p.SetString(nodekey::kDate, DoubleToString(now));
    p.SetString(nodekey::kHumanDate, FormatDateTime(kHumanDatePattern, now));
    p.SetString(nodekey::kUnitCount, IntToString(units));
    // Units first holds the plain count; the item's formatted text replaces it when that text is
    // not empty. UnitCount keeps the number either way.
    const std::string unitText = item ? item->FormatUnits(units) : std::string();
    if (!unitText.empty())
        p.SetString(nodekey::kUnits, unitText);
    if (!comments.empty())
        p.SetString(nodekey::kComments, comments);
    return PutFirst(byDate, std::move(entry));
}

ItemEntryResult AddItemEntry(const HNodeT* item, HNodeT* byDate, int units, const std::string& comments,
                             int64_t balance, bool creditAllowed, TDateTime now)
{
    ItemEntryResult result;
    result.refusal = RewardCheckMessage(balance, ItemEntryPointsFor(item, units), IsRewardItem(item), creditAllowed);
    // entry stays null both when the purchase is refused and when creation fails; only a non-empty
    // refusal tells the two apart.
    if (result.refusal.empty())
        result.entry = MakeItemEntryNode(item, byDate, units, comments, now);
    return result;
}

std::string AddedEntryStatusText(int points, bool asCurrency)
{
    std::string text = "Added new item to log";
    // Zero points adds no bracketed amount.
    if (points != 0)
        text += " (" + FormatPointsWithUnit(points, false, asCurrency) + ")";
    return text + ".";
}
