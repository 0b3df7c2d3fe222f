/*
 * Formats point amounts through FormatAmount and adds the unit word only to plain points, because
 * the currency form stands alone without one.
 */
#include "PointsFormat.h"

#include "Nxutils_mini.h"

std::string FormatPoints(int value, bool asCurrency)
{
    return FormatAmount(value, asCurrency);
}

std::string FormatPointsWithUnit(int value, bool capitalized, bool asCurrency)
{
    if (asCurrency)
        return FormatAmount(value, true);
    return FormatAmount(value, false) + " " + GetPointsUnitWord(capitalized, false);
}

std::string GetPointsUnitWord(bool capitalized, bool asCurrency)
{
    if (asCurrency)
        return capitalized ? "Dollars" : "dollars";
    return capitalized ? "Points" : "points";
}
