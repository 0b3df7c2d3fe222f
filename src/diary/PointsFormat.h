#pragma once

#include <string>

// How amounts of points are shown: grouped whole numbers ("1,234"), or, with
// the currency option, cents written as dollars ("$12.34").
std::string FormatPoints(int value, bool asCurrency);
// "1,234 points", or "$12.34" alone with the currency option.
std::string FormatPointsWithUnit(int value, bool capitalized, bool asCurrency);
// "Points"/"points", or "Dollars"/"dollars" with the currency option.
std::string GetPointsUnitWord(bool capitalized, bool asCurrency);
