// The whole road of one addition through the main window: the ADD button,
// the quantity dialog (answered at once), the new entry, the statistics, the
// log list rebuilt and the whole log saved. Beside it, as the floor, the bare
// TinyXML save of the same log (print and a durable write). The cycle is
// meant to stay within 1.5 times that save.
#include <QDialog>
#include <QTabWidget>
#include <malloc.h>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "BenchApplication.h"
#include "BenchPrompts.h"
#include "BenchSupport.h"
#include "DataFormUnit.h"
#include "Hnodes_devexpress_bridge.h"
#include "LogEntries.h"
#include "LogGenerator.h"
#include "OptionsFormUnit.h"
#include "QuantityEntryFormUnit.h"

namespace {

using benchsupport::BareSave;
using benchsupport::Clock;
using benchsupport::Seconds;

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

    // One press of ADD on the activity's row; true when the entry was added
    // and the log saved.
    bool Add()
    {
        HNodeT* before = form->ByDateNode->firstChild;
        emit form->ActivitiesSource->AddButtonClicked(form->ActivitiesSource, row);
        return form->ByDateNode->firstChild != before && !form->LogModified;
    }

    benchsupport::BenchPrompts prompts;
    std::unique_ptr<TDataForm> form;
    HNodeT* item = nullptr;
    bool loaded = false;
    int row = -1;
};

void BM_AddCycleVsTinyXmlSave(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string& source = benchsupport::GeneratedLog(entries);
    const std::string folder = benchsupport::BenchFolder();
    const std::string logPath = folder + "/addcycle-" + std::to_string(entries) + ".logxml";
    const std::string bareTarget = folder + "/addcycle-bare-" + std::to_string(entries) + ".logxml";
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
    for (auto _ : state) {
        // Each side starts from a heap with nothing left over from the other.
        malloc_trim(0);
        const auto t0 = Clock::now();
        const bool added = window.Add();
        const auto t1 = Clock::now();
        malloc_trim(0);
        const auto t2a = Clock::now();
        const bool saved = BareSave(document, bareTarget);
        const auto t2 = Clock::now();
        if (!added || !saved) {
            state.SkipWithError("the addition or the save failed");
            return;
        }
        cycle += Seconds(t1 - t0);
        bare += Seconds(t2 - t2a);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    const double n = static_cast<double>(state.iterations());

    // Where the cycle's time goes: each step once more on its own.
    TDataForm& form = *window.form;
    auto timed = [](auto step) {
        const auto t0 = Clock::now();
        step();
        return Seconds(Clock::now() - t0) * 1e3;
    };
    state.counters["entry_ms"] = timed([&] {
        AddLogEntryNode(form.ByDateNode, "CustomEntry", "Custom Entry", 1, "", "");
    });
    state.counters["statistics_sums_ms"] = timed([&] { form.ComputeStatistics(); });
    state.counters["statistics_text_ms"] = timed([&] {
        form.ShowStatistics();
        benchmark::DoNotOptimize(form.SaveStatsFile());
        form.RebuildChart(form.Statistics.chart);
    });
    state.counters["log_rows_ms"] = timed([&] { form.LogSource->Source.Rebuild(); });
    state.counters["list_rebuild_ms"] = timed([&] { form.RefreshLogView(); });
    state.counters["log_save_ms"] = timed([&] { form.SaveLogFile(form.CurrentLogFile); });

    state.counters["add_cycle_ms"] = cycle / n * 1e3;
    state.counters["tinyxml_save_ms"] = bare / n * 1e3;
    state.counters["ratio"] = cycle / bare;
    state.counters["within_1_5"] = cycle <= 1.5 * bare ? 1 : 0;
    state.counters["log_entries"] = entries;
}

}  // namespace

BENCHMARK(BM_AddCycleVsTinyXmlSave)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksInApplication(argc, argv);
}
