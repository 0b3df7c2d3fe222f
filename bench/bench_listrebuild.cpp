// Rebuilding the diary log list after a change, and the first paint of the
// main window showing the log, each beside the load of the same log. The
// rebuild is meant to stay under a tenth of the load.
#include <QPixmap>
#include <QTabWidget>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "DataFormUnit.h"
#include "Hnodes_devexpress_bridge.h"
#include "LogGenerator.h"
#include "WindowLog.h"

namespace {

using benchsupport::Clock;
using benchsupport::LoadLogIntoWindow;
using benchsupport::Seconds;

void BM_RebuildLogRows(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string& path = benchsupport::GeneratedLog(entries);
    auto form = std::make_unique<TDataForm>();
    form->BindTreeLists();

    const double load = benchsupport::MeanLoadSeconds(*form, path, 3);
    if (load < 0) {
        state.SkipWithError("cannot load the generated log");
        return;
    }
    form->RefreshLogView();

    double rebuild = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        form->RefreshLogView();
        const auto t1 = Clock::now();
        rebuild += Seconds(t1 - t0);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    rebuild /= static_cast<double>(state.iterations());
    state.counters["rows"] = form->LogSource->GetRecordCount();
    state.counters["load_ms"] = load * 1e3;
    state.counters["rebuild_ms"] = rebuild * 1e3;
    state.counters["rebuild_share_of_load"] = rebuild / load;
    state.counters["under_a_tenth"] = rebuild < load / 10 ? 1 : 0;
}

void BM_FirstPaintWithLog(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string& path = benchsupport::GeneratedLog(entries);
    double load = 0;
    double paint = 0;
    for (auto _ : state) {
        auto form = std::make_unique<TDataForm>();
        const double seconds = LoadLogIntoWindow(*form, path);
        if (seconds < 0) {
            state.SkipWithError("cannot load the generated log");
            break;
        }
        form->BindTreeLists();
        form->PageControl->setCurrentWidget(form->TabSheetDiary);
        form->resize(800, 600);

        const auto t0 = Clock::now();
        form->show();
        const QPixmap picture = form->grab();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(picture.cacheKey());
        load += seconds;
        paint += Seconds(t1 - t0);
        state.SetIterationTime(Seconds(t1 - t0));
        form.reset();  // closing the window is not part of its first paint
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = load / n * 1e3;
    state.counters["first_paint_ms"] = paint / n * 1e3;
    state.counters["paint_share_of_load"] = paint / load;
}

}  // namespace

BENCHMARK(BM_RebuildLogRows)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
// Each run makes and loads a whole window, so a few runs are enough.
BENCHMARK(BM_FirstPaintWithLog)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksInApplication(argc, argv);
}
