// The three roads that reload the item definitions with the diary log shown:
// Options Ok, "Reload and Rescan" and closing the item-definition editor, on
// a log whose file has not changed since it was loaded, each beside the load
// of the same log in the same run. The log is not read again; the statistics
// and the lists are made anew. A road is meant to take at most a tenth of the
// load.
#include <malloc.h>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "BenchPrompts.h"
#include "BenchSupport.h"
#include "DataFormUnit.h"
#include "Hnodes.h"
#include "Hnodes_devexpress_bridge.h"
#include "LogGenerator.h"
#include "OptionsFormUnit.h"
#include "ProgramForms.h"
#include "TestEnvironment.h"

namespace {

using benchsupport::Clock;
using benchsupport::Seconds;

enum Road { kOptionsOk, kReloadAndRescan, kCloseEditor };

// The forms as the program makes them, started with the log as the program
// starts with a log named on its command line: the program's own item files,
// a private home.
struct StartedProgram {
    explicit StartedProgram(const std::string& logPath)
    {
        ResetProcessOnceFlags();
        // The options dialog is confirmed as it stands, the editor closed at once.
        prompts.onDialog = [](QDialog* dialog) { return dialog == OptionsForm ? QDialog::Accepted : QDialog::Rejected; };
        SetPrompts(&prompts);
        forms = std::make_unique<ProgramForms>();
        form = &forms->Main();
        form->ProgramFolder = TARNWICK_BIN_DIR;
        form->StartLogFile = logPath;
        form->StartUp();
        started = form->CurrentLogFile == logPath && form->Diary.InSyncWithFile() && prompts.messages == 0;
    }

    ~StartedProgram()
    {
        forms.reset();
        SetPrompts(nullptr);
        ResetProcessOnceFlags();
    }

    void Take(Road road)
    {
        switch (road) {
        case kOptionsOk:
            form->ActionOptionsExecute(form->ActionOptions);
            break;
        case kReloadAndRescan:
            form->ActionReloadItemDefsExecute(form->ActionReloadItemDefs);
            break;
        case kCloseEditor:
            form->ActionEditItemsExecute(form->ActionEditItems);
            break;
        }
    }

    benchsupport::BenchPrompts prompts;
    std::unique_ptr<ProgramForms> forms;
    TDataForm* form = nullptr;
    bool started = false;
};

// The node tree's load of the log file into a node of its own: what reading
// the log again would cost at the least.
double FileLoadSeconds(const std::string& path)
{
    HNodeTreeT tree;
    auto logs = std::make_unique<HNodeT>(&tree);
    const auto t0 = Clock::now();
    const bool loaded = logs->LoadFromXmlFile(path);
    const auto t1 = Clock::now();
    logs.reset();
    malloc_trim(0);
    return loaded ? Seconds(t1 - t0) : -1.0;
}

void BM_ReloadUnchangedLog(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const auto road = static_cast<Road>(state.range(1));
    const std::string& path = benchsupport::GeneratedLog(entries);

    StartedProgram program(path);
    if (!program.started) {
        state.SkipWithError("the program did not start with the generated log");
        return;
    }
    TDataForm& form = *program.form;
    // Opening the same log from the File menu, on the same heap.
    constexpr int kLoads = 3;
    double load = 0;
    double open = 0;
    for (int i = 0; i < kLoads; ++i) {
        const double seconds = FileLoadSeconds(path);
        const auto t0 = Clock::now();
        const bool opened = form.LoadLogFile(path, true);
        const auto t1 = Clock::now();
        if (seconds < 0 || !opened) {
            state.SkipWithError("cannot load the generated log");
            return;
        }
        load += seconds;
        open += Seconds(t1 - t0);
    }
    load /= kLoads;
    open /= kLoads;
    form.BindTreeLists();

    double reload = 0;
    for (auto _ : state) {
        const HNodeT* newest = form.ByDateNode->firstChild;
        const auto t0 = Clock::now();
        program.Take(road);
        const auto t1 = Clock::now();
        // The entries in memory are the ones shown: the file was not read.
        if (form.ByDateNode->firstChild != newest || program.prompts.messages != 0) {
            state.SkipWithError("the log was read again, or the road said something");
            return;
        }
        reload += Seconds(t1 - t0);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    reload /= static_cast<double>(state.iterations());
    state.counters["rows"] = form.LogSource->GetRecordCount();
    state.counters["reload_ms"] = reload * 1e3;
    state.counters["load_ms"] = load * 1e3;
    state.counters["open_ms"] = open * 1e3;
    state.counters["share_of_load"] = reload / load;
    state.counters["within_a_tenth"] = reload <= load / 10 ? 1 : 0;
}

}  // namespace

// The second argument is the road: Options Ok, Reload and Rescan, closing the editor.
BENCHMARK(BM_ReloadUnchangedLog)
    ->ArgsProduct({{1000, 10000, 100000}, {kOptionsOk, kReloadAndRescan, kCloseEditor}})
    ->ArgNames({"entries", "road"})
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Start-up writes its settings, the autostart entry and the statistics
    // file: all into a private home.
    testenv::IsolateHome();
    return benchsupport::RunBenchmarksInApplication(argc, argv);
}
