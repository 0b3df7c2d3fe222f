#pragma once

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>

#include "Statistics.h"

// Statistics kept up to date one change at a time hold what a walk of the
// log gives: every bucket's start and sums, the oldest entry and the chart.
inline void ExpectSameStatistics(const DiaryStatisticsT& shown, const DiaryStatisticsT& walked)
{
    const DatePointerManagerT& kept = shown.buckets.Manager();
    const DatePointerManagerT& fresh = walked.buckets.Manager();
    ASSERT_EQ(kept.buckets.size(), fresh.buckets.size());
    for (std::size_t i = 0; i < fresh.buckets.size(); ++i) {
        EXPECT_EQ(kept.buckets[i]->start, fresh.buckets[i]->start) << i;
        EXPECT_EQ(kept.buckets[i]->earned, fresh.buckets[i]->earned) << i;
        EXPECT_EQ(kept.buckets[i]->spent, fresh.buckets[i]->spent) << i;
    }
    if (std::isnan(walked.oldestEntry)) {
        EXPECT_TRUE(std::isnan(shown.oldestEntry));
    } else {
        EXPECT_EQ(shown.oldestEntry, walked.oldestEntry);
    }
    const ChartPointsT& chart = shown.chart;
    ASSERT_EQ(chart.points.size(), walked.chart.points.size());
    for (std::size_t i = 0; i < chart.points.size(); ++i) {
        EXPECT_EQ(chart.points[i].x, walked.chart.points[i].x) << i;
        EXPECT_EQ(chart.points[i].y, walked.chart.points[i].y) << i;
        EXPECT_EQ(chart.points[i].points, walked.chart.points[i].points) << i;
        EXPECT_EQ(chart.points[i].entry, walked.chart.points[i].entry) << i;
    }
    EXPECT_EQ(chart.highest, walked.chart.highest);
    EXPECT_EQ(chart.lowest, walked.chart.lowest);
    EXPECT_EQ(chart.number, walked.chart.number);
}
