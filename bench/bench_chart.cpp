// The chart of the running total redrawn after a change and painted for the
// first time, beside the load of the same log in the same run. Redrawing and
// painting are meant to take at most a fifth of the load. And the chart
// given the points of one entry added (or the newest deleted) and painted,
// which should cost what changed, not the log's size.
#include <QCoreApplication>
#include <QLineSeries>
#include <QPixmap>
#include <QTabWidget>
#include <algorithm>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "DataFormUnit.h"
#include "LogGenerator.h"
#include "PointsChartView.h"
#include "WindowLog.h"

namespace {

using benchsupport::Clock;
using benchsupport::LoadLogIntoWindow;
using benchsupport::Seconds;

// The main window showing its chart.
std::unique_ptr<TDataForm> ChartWindow()
{
    auto form = std::make_unique<TDataForm>();
    form->resize(900, 650);
    form->PageControl->setCurrentWidget(form->TabSheet2);
    form->show();
    QCoreApplication::processEvents();
    return form;
}

// Gives the chart these points and paints it, as the window does after a
// change: adds the time of each step to rebuild and paint, and sets the
// iteration's time to both.
void TimeRebuildAndPaint(TDataForm& form, const ChartPointsT& points, benchmark::State& state, double& rebuild,
                         double& paint)
{
    const auto t0 = Clock::now();
    form.RebuildChart(points);
    const auto t1 = Clock::now();
    // What the event loop does before the window paints, then the paint.
    QCoreApplication::sendPostedEvents();
    const QPixmap picture = form.ChartStats->grab();
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(picture.cacheKey());
    rebuild += Seconds(t1 - t0);
    paint += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t0));
}

void BM_ChartRebuildAndFirstPaint(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string& path = benchsupport::GeneratedLog(entries);
    auto form = ChartWindow();

    const double load = benchsupport::MeanLoadSeconds(*form, path, 3);
    if (load < 0) {
        state.SkipWithError("cannot load the generated log");
        return;
    }
    // The statistics walk that fills the chart's points is measured by the
    // statistics benchmark.
    form->ComputeStatistics();
    const ChartPointsT& points = form->Statistics.chart;
    const ChartPointsT none;

    double rebuild = 0;
    double paint = 0;
    for (auto _ : state) {
        // Each round starts from an empty chart that has been painted.
        form->RebuildChart(none);
        benchmark::DoNotOptimize(form->ChartStats->grab().cacheKey());

        TimeRebuildAndPaint(*form, points, state, rebuild, paint);
    }
    const double n = static_cast<double>(state.iterations());
    rebuild /= n;
    paint /= n;
    state.counters["points"] = static_cast<double>(points.points.size());
    state.counters["drawn_line_points"] = form->ChartStats->PointSeries->count();
    state.counters["drawn_markers"] = static_cast<double>(form->ChartStats->DrawnMarkers().size());
    state.counters["load_ms"] = load * 1e3;
    state.counters["rebuild_ms"] = rebuild * 1e3;
    state.counters["first_paint_ms"] = paint * 1e3;
    state.counters["share_of_load"] = (rebuild + paint) / load;
    state.counters["within_a_fifth"] = rebuild + paint <= load / 5 ? 1 : 0;
}

// One entry added, then deleted again: the chart takes in the point added or
// dropped at the end and is painted.
void BM_ChartAfterOneEntryAddedOrDeleted(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string& path = benchsupport::GeneratedLog(entries);
    auto form = ChartWindow();
    if (LoadLogIntoWindow(*form, path) < 0) {
        state.SkipWithError("cannot load the generated log");
        return;
    }
    form->ComputeStatistics();
    const ChartPointsT before = form->Statistics.chart;
    ChartPointsT after = before;
    const ChartPointT& last = before.points.back();
    after.points.push_back(ChartPointT{last.x + 1, last.y + 15, 15, last.entry});
    after.highest = std::max<int64_t>(after.highest, static_cast<int64_t>(last.y) + 15);
    after.number += 1;
    form->RebuildChart(before);
    benchmark::DoNotOptimize(form->ChartStats->grab().cacheKey());

    double setPoints = 0;
    double paint = 0;
    bool added = false;
    for (auto _ : state) {
        added = !added;
        TimeRebuildAndPaint(*form, added ? after : before, state, setPoints, paint);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(before.points.size());
    state.counters["set_points_ms"] = setPoints / n * 1e3;
    state.counters["paint_ms"] = paint / n * 1e3;
}

}  // namespace

BENCHMARK(BM_ChartAfterOneEntryAddedOrDeleted)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ChartRebuildAndFirstPaint)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksInApplication(argc, argv);
}
