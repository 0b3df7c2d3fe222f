#pragma once

#include <cstdint>
#include <vector>

class HNodeT;

// One point of the chart of the running total: a diary entry with points.
struct ChartPointT {
    // The entry's number, counting the entries of the by-date node from the
    // oldest as 1, 2, 3 ...
    double x = 0.0;
    // The running total after the entry.
    double y = 0.0;
    // The entry's own points (never 0): the sign gives the point's colour.
    int points = 0;
    // The entry, for the point's tip text.
    const HNodeT* entry = nullptr;
};

// The chart of the running total, oldest entry first. An entry whose points
// are missing, 0 or no number uses up its number but gets no point.
struct ChartPointsT {
    std::vector<ChartPointT> points;
    // The highest and lowest running totals, starting from 0: highest is
    // never below 0, lowest never above.
    int64_t highest = 0;
    int64_t lowest = 0;
    // One more than the number of entries: the number after the last entry.
    int number = 1;

    // The axis ranges that show every point with a margin; the left axis
    // always includes 0.
    double LeftAxisMinimum() const { return lowest < 0 ? static_cast<double>(lowest) * 1.2 : 0.0; }
    double LeftAxisMaximum() const { return static_cast<double>(highest) * 1.2; }
    double BottomAxisMinimum() const { return 0.0; }
    double BottomAxisMaximum() const { return number * 1.1; }
};
