// The whole road of one addition through the main window: the ADD button,
// the quantity dialog (answered at once), the new entry, the statistics, the
// log list, the chart and the whole log saved. Beside it, in the same
// iterations and each from a trimmed heap, two floors:
// - TinyXML's save of the same log (print and a durable write);
// - a plain write of the log's bytes as just saved: write, fsync, close.
// The cycle is meant to stay within 1.5, 1.0 and 0.8 times TinyXML's save at
// 1,000, 10,000 and 100,000 entries (0.8 at 1,000,000), and within 3 times
// the plain write from 100,000 entries on.
//
// `make bench` runs the three smaller logs. `make bench-large` runs the
// 1,000,000-entry log alone: TARNWICK_BENCH_LARGE_FOLDER names the folder
// where that log is generated once and kept for later runs.
#include <QCoreApplication>
#include <QDialog>
#include <QTabWidget>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "BenchApplication.h"
#include "BenchPrompts.h"
#include "BenchSupport.h"
#include "DataFormUnit.h"
#include "FileSystem.h"
#include "Hnodes_devexpress_bridge.h"
#include "LogEntries.h"
#include "LogGenerator.h"
#include "OptionsFormUnit.h"
#include "QuantityEntryFormUnit.h"
#include "Statistics.h"

namespace {

using benchsupport::BareSave;
using benchsupport::Clock;
using benchsupport::Seconds;

constexpr int kLargeLog = 1000000;

// The main window with its two dialogs, a log of the given size opened from
// a private copy, and one activity to add.
struct AddCycleWindow {
    explicit AddCycleWindow(const std::string& logPath)
    {
        SetPrompts(&prompts);
        form = std::make_unique<TDataForm>();
        DataForm = form.get();
        QuantityForm = new TQuantityForm(form.get());
        OptionsForm = new TOptionsForm(form.get());
        HNodeT* activities = form->MainTree.root->FindChildByKeyValue("TypeStr", "Activities", false);
        item = new HNodeT(&form->MainTree);
        item->properties.SetString("TypeStr", "Item");
        item->properties.SetString("Label", "Walk");
        item->properties.SetString("Name", "walk");
        item->properties.SetString("PointsPerUnit", "5");
        item->properties.SetString("Reward", "5 points");
        activities->AppendChild(item);
        loaded = form->LoadLogFile(logPath, false);
        form->BindTreeLists();
        form->PageControl->setCurrentWidget(form->TabSheetActivities);
        row = form->ActivitiesSource->Source.RowIndexOfNode(item);
    }

    ~AddCycleWindow()
    {
        form.reset();
        DataForm = nullptr;
        QuantityForm = nullptr;
        OptionsForm = nullptr;
        SetPrompts(nullptr);
    }

    // One press of ADD on the activity's row, with whatever the window left
    // for later done too; true when the entry was added and the log saved.
    bool Add()
    {
        HNodeT* before = form->ByDateNode->firstChild;
        emit form->ActivitiesSource->AddButtonClicked(form->ActivitiesSource, row);
        QCoreApplication::sendPostedEvents();
        return form->ByDateNode->firstChild != before && !form->LogModified;
    }

    benchsupport::BenchPrompts prompts;
    std::unique_ptr<TDataForm> form;
    HNodeT* item = nullptr;
    bool loaded = false;
    int row = -1;
};

// The targets of the cycle against each floor at a log size (0: none).
struct Targets {
    double tinyXml = 0;
    double plainWrite = 0;
};

Targets TargetsFor(int entries)
{
    if (entries <= 1000)
        return {1.5, 0};
    if (entries <= 10000)
        return {1.0, 0};
    return {0.8, 3.0};
}

// Where a step's time goes: each step of an addition once more on its own.
void CountSteps(benchmark::State& state, AddCycleWindow& window)
{
    TDataForm& form = *window.form;
    auto timed = [](auto step) {
        const auto t0 = Clock::now();
        step();
        return Seconds(Clock::now() - t0) * 1e3;
    };
    state.counters["dialog_ms"] = timed([&] {
        QuantityForm->Setup(TQuantityForm::PrepareFromItem(window.item));
        benchmark::DoNotOptimize(Prompts().ExecDialog(QuantityForm));
    });
    HNodeT* entry = nullptr;
    state.counters["entry_ms"] = timed([&] {
        entry = AddLogEntryNode(form.ByDateNode, "CustomEntry", "Custom Entry", 1, "", "");
        form.Diary.NoteNodesChanged();
    });
    state.counters["statistics_ms"] = timed([&] {
        benchmark::DoNotOptimize(
            CountAddedEntry(entry, form.LogsNode, form.ByDateNode, NowDateTime(), form.Statistics));
    });
    state.counters["statistics_shown_ms"] = timed([&] { form.ShowStatistics(); });
    state.counters["stats_file_ms"] = timed([&] { benchmark::DoNotOptimize(form.SaveStatsFile()); });
    state.counters["chart_ms"] = timed([&] { form.RebuildChart(form.Statistics.chart); });
    state.counters["log_row_ms"] = timed([&] { benchmark::DoNotOptimize(form.LogSource->InsertRowFor(entry)); });
    // The log list is out of sight while an entry is added on another page:
    // its rows are laid out once it shows, after any number of additions.
    state.counters["log_layout_ms"] = timed([&] { form.LogSource->ExpandAll(); });
    state.counters["log_save_ms"] = timed([&] { form.SaveLogFile(form.CurrentLogFile); });
    // No longer part of an addition: what a walk of the log and a rebuild of
    // its list would cost.
    state.counters["walk_ms"] = timed([&] { form.ComputeStatistics(); });
    state.counters["rebuild_ms"] = timed([&] { form.RefreshLogView(); });
}

// A fresh file of the bytes at path, written as durably as a save, after
// the old one went (not timed).
bool PlainWrite(const std::string& bytes, const std::string& path, double& seconds)
{
    std::remove(path.c_str());
    malloc_trim(0);
    const auto t0 = Clock::now();
    const bool written = platform::WriteFileBytes(path, bytes, true);
    seconds += Seconds(Clock::now() - t0);
    return written;
}

void RunAddCycle(benchmark::State& state, int entries, const std::string& source)
{
    const std::string folder = benchsupport::BenchFolder();
    const std::string name = std::to_string(entries);
    const std::string logPath = folder + "/addcycle-" + name + ".logxml";
    const std::string bareTarget = folder + "/addcycle-bare-" + name + ".logxml";
    const std::string plainTarget = folder + "/addcycle-plain-" + name + ".logxml";
    std::error_code error;
    std::filesystem::copy_file(source, logPath, std::filesystem::copy_options::overwrite_existing, error);

    // TinyXML's copy is loaded first, so that where its nodes lie in memory
    // does not depend on what the window's load left behind.
    TiXmlDocument document;
    const bool bareLoaded = document.LoadFile(logPath);
    AddCycleWindow window(logPath);
    if (error || !window.loaded || window.row < 0 || !bareLoaded) {
        state.SkipWithError("cannot open the generated log");
        return;
    }

    double cycle = 0;
    double bare = 0;
    double plain = 0;
    std::string bytes;
    for (auto _ : state) {
        // Each side starts from a heap with nothing left over from the other,
        // and writes a file that is not there yet.
        malloc_trim(0);
        const auto t0 = Clock::now();
        const bool added = window.Add();
        const auto t1 = Clock::now();
        const bool read = platform::ReadRegularFile(logPath, bytes);
        std::remove(bareTarget.c_str());
        malloc_trim(0);
        const auto t2 = Clock::now();
        const bool saved = BareSave(document, bareTarget);
        bare += Seconds(Clock::now() - t2);
        const bool written = PlainWrite(bytes, plainTarget, plain);
        if (!added || !read || !saved || !written) {
            state.SkipWithError("the addition, the save or the plain write failed");
            return;
        }
        cycle += Seconds(t1 - t0);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double n = static_cast<double>(state.iterations());
    CountSteps(state, window);

    const Targets targets = TargetsFor(entries);
    state.counters["add_cycle_ms"] = cycle / n * 1e3;
    state.counters["tinyxml_save_ms"] = bare / n * 1e3;
    state.counters["plain_write_ms"] = plain / n * 1e3;
    state.counters["vs_tinyxml"] = cycle / bare;
    state.counters["vs_plain_write"] = cycle / plain;
    state.counters["within_targets"] =
        cycle <= targets.tinyXml * bare && (targets.plainWrite == 0 || cycle <= targets.plainWrite * plain) ? 1 : 0;
    state.counters["log_entries"] = entries;
    state.counters["log_mib"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}

void BM_AddCycle(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    RunAddCycle(state, entries, benchsupport::GeneratedLog(entries));
}

// The 1,000,000-entry log, generated into folder on the first run and read
// from there on later ones; empty when it cannot be written.
std::string LargeLog(const std::string& folder)
{
    const std::string path = folder + "/diary-" + std::to_string(kLargeLog) + ".logxml";
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        return path;
    std::filesystem::create_directories(folder, error);
    // The save is the safe save: a run stopped halfway leaves no log behind.
    const bool written = benchsupport::WriteDiaryLog(path, kLargeLog);
    malloc_trim(0);
    return written ? path : std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    const char* largeFolder = std::getenv("TARNWICK_BENCH_LARGE_FOLDER");
    if (largeFolder && *largeFolder) {
        const std::string folder = largeFolder;
        benchmark::RegisterBenchmark("BM_AddCycle/1000000",
                                     [folder](benchmark::State& state) {
                                         const std::string log = LargeLog(folder);
                                         if (log.empty()) {
                                             state.SkipWithError("cannot write the large log");
                                             return;
                                         }
                                         RunAddCycle(state, kLargeLog, log);
                                     })
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    } else {
        benchmark::RegisterBenchmark("BM_AddCycle", BM_AddCycle)
            ->Arg(1000)
            ->Arg(10000)
            ->Arg(100000)
            ->UseManualTime()
            ->MinTime(2.0)
            ->Unit(benchmark::kMillisecond);
    }
    return benchsupport::RunBenchmarksInApplication(argc, argv);
}
