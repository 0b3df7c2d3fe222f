// One keystroke in the item-definition editor stores the whole item, moves it
// to the top of its section, rebuilds the list and selects the item again.
// Measured in one run beside the editor's load of the same file (read aside,
// taken over, list rebuilt), both until the window has laid out and painted.
// The keystroke is meant to take at most half the load and to stay well
// inside one screen frame (16 ms), so typing never lags.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "BenchSupport.h"
#include "Hnodes.h"
#include "Hnodes_devexpress_bridge.h"
#include "ItemDefinitionFormUnit.h"
#include "LogGenerator.h"

namespace {

using benchsupport::Clock;
using benchsupport::Seconds;

constexpr double kFrameSeconds = 0.016;

std::string Numbered(const char* word, int n)
{
    return std::string(word) + " " + std::to_string(n);
}

// An item file as users keep them: items spread evenly over the categories,
// three quarters of the categories activities and the rest rewards, every
// item with the keys the editor writes.
bool WriteItemFile(const std::string& path, int items, int categories)
{
    HNodeTreeT tree;
    HNodeT* sections[2] = {new HNodeT(&tree), new HNodeT(&tree)};
    sections[0]->properties.SetString("TypeStr", "Activities");
    sections[1]->properties.SetString("TypeStr", "Rewards");
    tree.root->AppendChild(sections[0]);
    tree.root->AppendChild(sections[1]);
    const int activityCategories = categories * 3 / 4;
    for (int i = 0; i < items; ++i) {
        const int category = i % categories;
        const bool reward = category >= activityCategories;
        auto* item = new HNodeT(&tree);
        VarValmapT& p = item->properties;
        p.SetString("TypeStr", reward ? "Reward" : "Activity");
        p.SetString("CategoryPath", Numbered("Group", category / 4) + "." + Numbered("Category", category));
        p.SetString("Name", Numbered("item", i));
        p.SetString("Label", Numbered(reward ? "Treat" : "Task", i));
        p.SetString("Description", "Something worth doing, described in a sentence or two for the list.");
        p.SetString("ConfirmationText", "Did you really do it?\\nWell done!");
        p.SetString("UnitsQuestion", "How many?");
        p.SetString("DefaultUnits", "1");
        p.SetString("MaxUnitsPerEntry", "10");
        p.SetString("PointsPerUnit", reward ? "-20" : "5");
        p.SetString("UnitString", "times");
        p.SetString(reward ? "Cost" : "Reward", reward ? "20 points" : "5 points");
        HNodeT* target = sections[reward ? 1 : 0]->FindOrCreatePath("Category", p.GetString("CategoryPath", ""),
                                                                   "Section", true);
        target->AppendChild(item);
    }
    return tree.SaveToXmlFile(tree.root, path, false, true);
}

// A key pressed in the focused field, as the keyboard delivers it.
void PressKey(QWidget* field, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

// Until the window has laid out and painted what changed.
void Settle()
{
    QApplication::processEvents();
}

void BM_EditorKeystroke(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    constexpr int kCategories = 40;
    const std::string path = benchsupport::BenchFolder() + "/editor_" + std::to_string(items) + ".itemxml";
    if (!WriteItemFile(path, items, kCategories)) {
        state.SkipWithError("cannot write the item file");
        return;
    }
    auto editor = std::make_unique<TItemDefinitionForm>();
    editor->show();
    Settle();

    constexpr int kLoads = 5;
    double load = 0;
    for (int i = 0; i < kLoads; ++i) {
        const auto t0 = Clock::now();
        const bool ok = editor->LoadFile(path);
        Settle();
        const auto t1 = Clock::now();
        if (!ok) {
            state.SkipWithError("cannot load the item file");
            return;
        }
        load += Seconds(t1 - t0);
    }
    load /= kLoads;

    // An item in the middle of the file, edited in its label.
    HNodeT* item = editor->Tree.root->firstChild;
    for (HNodeT* node = item; node; node = node->NextInTreeOrder(true)) {
        if (node->properties.GetString("Name", "") == Numbered("item", items / 2)) {
            item = node;
            break;
        }
    }
    editor->DataSource->FocusNode(item);
    editor->EditLabel->setFocus();
    editor->EditLabel->end(false);
    Settle();
    if (editor->GetFocusedItem() != item) {
        state.SkipWithError("cannot select the item");
        return;
    }

    double keystroke = 0;
    bool typing = true;
    for (auto _ : state) {
        // Typing and erasing in turn keeps the label as long as it was.
        const auto t0 = Clock::now();
        if (typing)
            PressKey(editor->EditLabel, Qt::Key_A, QStringLiteral("a"));
        else
            PressKey(editor->EditLabel, Qt::Key_Backspace, QString());
        Settle();
        const auto t1 = Clock::now();
        typing = !typing;
        keystroke += Seconds(t1 - t0);
        state.SetIterationTime(Seconds(t1 - t0));
    }
    keystroke /= static_cast<double>(state.iterations());
    if (editor->GetFocusedItem() != item || !editor->Modified) {
        state.SkipWithError("the keystrokes were not stored");
        return;
    }
    editor->Modified = false;  // nothing to ask at the end
    state.counters["rows"] = editor->DataSource->GetRecordCount();
    state.counters["load_ms"] = load * 1e3;
    state.counters["keystroke_ms"] = keystroke * 1e3;
    state.counters["keystroke_share_of_load"] = keystroke / load;
    state.counters["under_half_load"] = keystroke <= load / 2 ? 1 : 0;
    state.counters["under_a_frame"] = keystroke < kFrameSeconds ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_EditorKeystroke)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksInApplication(argc, argv);
}
