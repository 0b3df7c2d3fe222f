// Recomputing the statistics after a change (the eight period sums and the
// chart's points, the balance label, the quick summary and the "My Stats"
// text) beside the load of the same log. The recompute is meant to stay under
// a tenth of the load.
#include <cmath>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "LogGenerator.h"
#include "Statistics.h"

namespace {

using benchsupport::Clock;
using benchsupport::Seconds;

// Just after the newest generated entry, so every period holds entries.
constexpr TDateTime kNow = 45800.8;

// The main window opens a log by loading it under its "Logs" node. Returns
// the seconds the load took, or a negative value when it failed.
double LoadLog(std::unique_ptr<benchsupport::DiaryLogTree>& log, const std::string& path)
{
    log = std::make_unique<benchsupport::DiaryLogTree>();
    const auto t0 = Clock::now();
    const bool ok = log->logs->LoadFromXmlFile(path);
    const auto t1 = Clock::now();
    return ok ? Seconds(t1 - t0) : -1.0;
}

struct Recomputed {
    int balance = 0;
    std::string label;
    std::string summary;
    std::string stats;
};

Recomputed Recompute(const benchsupport::DiaryLogTree& log, DiaryStatisticsT& statistics)
{
    Recomputed r;
    ComputeStatistics(log.logs, log.byDate, kNow, statistics);
    const TDateTime since = std::isnan(statistics.oldestEntry) ? kNow : statistics.oldestEntry;
    r.balance = statistics.Balance();
    r.label = BalanceLabelText(r.balance, false);
    r.summary = QuickSummaryText(statistics.buckets, false);
    r.stats = BuildStatsText("Tarnwick", kNow, since, statistics.buckets, false);
    return r;
}

void BM_RecomputeStatistics(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string& path = benchsupport::GeneratedLog(entries);

    constexpr int kLoads = 3;
    std::unique_ptr<benchsupport::DiaryLogTree> log;
    double load = 0;
    for (int i = 0; i < kLoads; ++i) {
        std::unique_ptr<benchsupport::DiaryLogTree> previous = std::move(log);
        previous.reset();  // freeing the previous log is not part of the load
        const double seconds = LoadLog(log, path);
        if (seconds < 0) {
            state.SkipWithError("cannot load the generated log");
            return;
        }
        load += seconds;
    }
    load /= kLoads;

    DiaryStatisticsT statistics;
    double recompute = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Recomputed r = Recompute(*log, statistics);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(r);
        recompute += Seconds(t1 - t0);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    recompute /= static_cast<double>(state.iterations());

    // The statistics file is written after the texts; measured apart, since
    // its cost is the disk's (the write is flushed to it).
    const std::string statsFile = StatsFileNameFor(path, "");
    const std::string text = Recompute(*log, statistics).stats;
    const auto w0 = Clock::now();
    const bool written = WriteStatsFile(statsFile, text);
    const auto w1 = Clock::now();
    if (!written)
        state.SkipWithError("cannot write the statistics file");

    state.counters["balance"] = statistics.Balance();
    state.counters["load_ms"] = load * 1e3;
    state.counters["recompute_ms"] = recompute * 1e3;
    state.counters["recompute_share_of_load"] = recompute / load;
    state.counters["under_a_tenth"] = recompute < load / 10 ? 1 : 0;
    state.counters["stats_file_ms"] = Seconds(w1 - w0) * 1e3;
}

}  // namespace

BENCHMARK(BM_RecomputeStatistics)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
