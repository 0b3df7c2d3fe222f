#include "LogEntries.h"

#include <climits>
#include <cmath>

#include "Hnodes.h"
#include "Nxutils_mini.h"
#include "PointsFormat.h"

namespace {

HNodeT* PutFirst(HNodeT* byDate, HNodeT* entry)
{
    if (!byDate->PrependChild(entry)) {
        delete entry;
        return nullptr;
    }
    return entry;
}

}  // namespace

int ItemEntryUnits(int typedUnits)
{
    return typedUnits < 1 ? 1 : typedUnits;
}

double ItemPointsPerUnit(const HNodeT* item)
{
    if (!item)
        return 1.0;
    return StrToDoubleSafe(item->properties.GetString("PointsPerUnit", "1"));
}

bool IsRewardItem(const HNodeT* item)
{
    return item && item->properties.Has("Cost");
}

int ItemEntryPoints(int units, double pointsPerUnit)
{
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
    HNodeT* entry = new HNodeT(byDate->tree);
    VarValmapT& p = entry->properties;
    p.SetString("Units", IntToString(points));
    p.SetString("Label", label.empty() ? defaultLabel : label);
    p.SetString("TypeStr", kind);
    p.SetString("Points", IntToString(points));
    p.SetString("Date", DoubleToString(now));
    p.SetString("HumanDate", FormatDateTime(kHumanDatePattern, now));
    p.SetString("UnitCount", "");
    if (!comments.empty())
        p.SetString("Comments", comments);
    return PutFirst(byDate, entry);
}

HNodeT* MakeItemEntryNode(const HNodeT* item, HNodeT* byDate, int units, const std::string& comments,
                          TDateTime now)
{
    if (!byDate)
        return nullptr;
    units = ItemEntryUnits(units);
    const int points = ItemEntryPoints(units, ItemPointsPerUnit(item));
    HNodeT* entry = new HNodeT(byDate->tree);
    VarValmapT& p = entry->properties;
    p.SetString("Units", IntToString(units));
    p.SetString("Name", item ? item->properties.GetString("Name", "") : std::string());
    p.SetString("Label", item ? item->properties.GetString("Label", "") : std::string());
    p.SetString("TypeStr", "LogEntry");
    p.SetString("Points", IntToString(points));
    p.SetString("Date", DoubleToString(now));
    p.SetString("HumanDate", FormatDateTime(kHumanDatePattern, now));
    p.SetString("UnitCount", IntToString(units));
    const std::string unitText = item ? item->FormatUnits(units) : std::string();
    if (!unitText.empty())
        p.SetString("Units", unitText);
    if (!comments.empty())
        p.SetString("Comments", comments);
    return PutFirst(byDate, entry);
}

std::string AddedEntryStatusText(int points, bool asCurrency)
{
    std::string text = "Added new item to log";
    if (points != 0)
        text += " (" + FormatPointsWithUnit(points, false, asCurrency) + ")";
    return text + ".";
}
