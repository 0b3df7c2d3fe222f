// Loading and saving the diary log through the node tree, beside TinyXML's
// own load and save of the same file as the floor.
#include <malloc.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "BenchSupport.h"
#include "HeapMeter.h"
#include "LogGenerator.h"

using benchsupport::BareSave;
using benchsupport::Clock;
using benchsupport::DiaryLogTree;
using benchsupport::Seconds;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool BareLoad(const std::string& path)
{
    TiXmlDocument document;
    const bool ok = document.LoadFile(path);
    benchmark::DoNotOptimize(document.FirstChild());
    return ok;
}

// The main window opens a log by loading it into its "Logs" node, whose
// by-date node has just been made anew.
bool TreeLoad(DiaryLogTree& log, const std::string& path)
{
    return log.logs->LoadFromXmlFile(path);
}

bool TreeSave(DiaryLogTree& log, const std::string& path)
{
    return log.tree.SaveToXmlFile(log.byDate, path, true, false);
}

// Peak heap of one run of an operation, above what was held before it.
template <typename Operation>
double PeakBytesOf(Operation operation, double* held = nullptr)
{
    const std::size_t before = benchsupport::HeapBytesInUse();
    benchsupport::ResetHeapPeak();
    operation();
    if (held)
        *held = static_cast<double>(benchsupport::HeapBytesInUse()) - static_cast<double>(before);
    return static_cast<double>(benchsupport::HeapPeakBytes() - before);
}

void ReportMemory(benchmark::State& state, int entries, double barePeak, double treePeak)
{
    const double per100k = 100000.0 / entries / kMiB;
    state.counters["tinyxml_peak_MB_per_100k"] = barePeak * per100k;
    state.counters["hnodes_peak_MB_per_100k"] = treePeak * per100k;
}

// The seconds of both sides, each run the same number of times.
struct SideBySide {
    double bare = 0;
    double tree = 0;
    int runs = 0;
    // Milliseconds of each side and their ratio, under the given prefix.
    void Report(benchmark::State& state, const std::string& prefix) const
    {
        state.counters[prefix + "tinyxml_ms"] = bare / runs * 1e3;
        state.counters[prefix + "hnodes_ms"] = tree / runs * 1e3;
        state.counters[prefix + "ratio"] = tree / bare;
    }
};

// Times one run of each side (each returns its seconds, negative when it
// failed) twice: each from a trimmed heap, so that the blocks one side frees
// cannot decide the other's speed, and then on the warm heap the runs before
// left behind, as in a running program. Gives the trimmed tree's seconds,
// negative when a side failed.
template <typename Bare, typename Tree>
double TimeSideBySide(Bare bare, Tree tree, SideBySide& trimmed, SideBySide& warm)
{
    double trimmedTree = 0;
    for (const bool trim : {true, false}) {
        if (trim)
            malloc_trim(0);
        const double bareSeconds = bare();
        if (trim)
            malloc_trim(0);
        const double treeSeconds = tree();
        if (bareSeconds < 0 || treeSeconds < 0)
            return -1;
        SideBySide& sides = trim ? trimmed : warm;
        sides.bare += bareSeconds;
        sides.tree += treeSeconds;
        ++sides.runs;
        if (trim)
            trimmedTree = treeSeconds;
    }
    return trimmedTree;
}

// The seconds operation takes, negative when it gives false.
template <typename Operation>
double Timed(Operation operation)
{
    const auto t0 = Clock::now();
    const bool ok = operation();
    const auto t1 = Clock::now();
    return ok ? Seconds(t1 - t0) : -1;
}

void BM_LoadVsTinyXml(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string& path = benchsupport::GeneratedLog(entries);

    const double barePeak = PeakBytesOf([&] { BareLoad(path); });
    double treeHeld = 0;
    double treePeak = 0;
    {
        auto log = std::make_unique<DiaryLogTree>();
        treePeak = PeakBytesOf([&] { TreeLoad(*log, path); }, &treeHeld);
    }

    SideBySide trimmed;
    SideBySide warm;
    for (auto _ : state) {
        const double seconds = TimeSideBySide([&] { return Timed([&] { return BareLoad(path); }); },
                                              [&] {
                                                  // Freeing the log, after the timing, is not part of the load.
                                                  auto log = std::make_unique<DiaryLogTree>();
                                                  return Timed([&] { return TreeLoad(*log, path); });
                                              },
                                              trimmed, warm);
        if (seconds < 0) {
            state.SkipWithError("load failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    trimmed.Report(state, "");
    warm.Report(state, "warm_");
    state.counters["file_MB"] = static_cast<double>(ReadAll(path).size()) / kMiB;
    state.counters["hnodes_held_MB_per_100k"] = treeHeld * 100000.0 / entries / kMiB;
    ReportMemory(state, entries, barePeak, treePeak);
}

void BM_SaveVsTinyXml(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string& source = benchsupport::GeneratedLog(entries);
    const std::string bareTarget = benchsupport::BenchFolder() + "/bare-" + std::to_string(entries) + ".logxml";
    const std::string treeTarget = benchsupport::BenchFolder() + "/hnodes-" + std::to_string(entries) + ".logxml";

    // TinyXML's copy is loaded first, so that where its nodes lie in memory
    // does not depend on what the tree's load left behind.
    TiXmlDocument document;
    DiaryLogTree log;
    if (!document.LoadFile(source) || !TreeLoad(log, source)) {
        state.SkipWithError("cannot load the generated log");
        return;
    }
    const double barePeak = PeakBytesOf([&] { BareSave(document, bareTarget); });
    const double treePeak = PeakBytesOf([&] { TreeSave(log, treeTarget); });
    // (TinyXML's own copy of the file prints an empty property as "<Key />":
    // it keeps no empty text, so its file is a little shorter.)
    if (ReadAll(treeTarget) != ReadAll(source)) {
        state.SkipWithError("the saved log differs from the file it was loaded from");
        return;
    }

    SideBySide trimmed;
    SideBySide warm;
    for (auto _ : state) {
        const double seconds = TimeSideBySide([&] { return Timed([&] { return BareSave(document, bareTarget); }); },
                                              [&] { return Timed([&] { return TreeSave(log, treeTarget); }); },
                                              trimmed, warm);
        if (seconds < 0) {
            state.SkipWithError("save failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    trimmed.Report(state, "");
    warm.Report(state, "warm_");
    ReportMemory(state, entries, barePeak, treePeak);
}

}  // namespace

// At 100,000 entries a fixed number of runs, enough for a steady ratio.
BENCHMARK(BM_LoadVsTinyXml)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVsTinyXml)->Arg(100000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVsTinyXml)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVsTinyXml)->Arg(100000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
