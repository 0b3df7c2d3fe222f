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

    double bare = 0;
    double tree = 0;
    for (auto _ : state) {
        // Both loads start from a heap with nothing left over from the other:
        // the blocks one frees would otherwise decide the other's speed.
        malloc_trim(0);
        const auto t0 = Clock::now();
        const bool bareOk = BareLoad(path);
        const auto t1 = Clock::now();
        malloc_trim(0);
        auto log = std::make_unique<DiaryLogTree>();
        const auto t2 = Clock::now();
        const bool treeOk = TreeLoad(*log, path);
        const auto t3 = Clock::now();
        log.reset();  // freeing the previous log is not part of the load
        if (!bareOk || !treeOk) {
            state.SkipWithError("load failed");
            break;
        }
        bare += Seconds(t1 - t0);
        tree += Seconds(t3 - t2);
        state.SetIterationTime(Seconds(t3 - t2));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["tinyxml_ms"] = bare / n * 1e3;
    state.counters["hnodes_ms"] = tree / n * 1e3;
    state.counters["ratio"] = tree / bare;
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

    DiaryLogTree log;
    TiXmlDocument document;
    if (!TreeLoad(log, source) || !document.LoadFile(source)) {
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

    double bare = 0;
    double tree = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const auto t0 = Clock::now();
        const bool bareOk = BareSave(document, bareTarget);
        const auto t1 = Clock::now();
        malloc_trim(0);
        const auto t1a = Clock::now();
        const bool treeOk = TreeSave(log, treeTarget);
        const auto t2 = Clock::now();
        if (!bareOk || !treeOk) {
            state.SkipWithError("save failed");
            break;
        }
        bare += Seconds(t1 - t0);
        tree += Seconds(t2 - t1a);
        state.SetIterationTime(Seconds(t2 - t1a));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["tinyxml_ms"] = bare / n * 1e3;
    state.counters["hnodes_ms"] = tree / n * 1e3;
    state.counters["ratio"] = tree / bare;
    ReportMemory(state, entries, barePeak, treePeak);
}

}  // namespace

BENCHMARK(BM_LoadVsTinyXml)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveVsTinyXml)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
