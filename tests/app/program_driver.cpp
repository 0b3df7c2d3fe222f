// The program as main runs it, with a user's steps added, for the tests that
// end a running program in the middle of them. What it does is set in its
// environment:
//   DRIVER_EDIT          an item file to open in the item-definition editor
//                        ("new" for a new file), where one change is made
//                        while the editor is open; "editing" on the standard
//                        output says so
//   DRIVER_TRAY_EXIT     set: the tray's Exit is chosen while the editor is open
//   DRIVER_TELL_MESSAGES set: every message is written to the standard output
//                        ("message: " and the text on one line) instead of a
//                        window, so the test reads what the user would see
//   DRIVER_SIGNAL        a signal's number: it is raised once the program
//                        listens, before start-up runs
//   DRIVER_SPLASH        set: every log shows its loading splash; "load
//                        begins" on the standard output says when it is up
//   DRIVER_ENDING_WAIT   how long a second start waits for a copy that said
//                        it is ending, in milliseconds
// "exit" on the standard output says that the program's exit ran.
#include <QAction>
#include <QLineEdit>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "DataFormUnit.h"
#include "Hnodes_devexpress_bridge.h"
#include "ItemDefinitionFormUnit.h"
#include "NodeKeys.h"
#include "ProgramMain.h"
#include "UserPrompts.h"

namespace {

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The standard output as it was at the start: the ready line the program
// writes to it (TARNWICK_READY_FD=1) closes descriptor 1.
int g_output = 1;

void Say(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(g_output, text.data(), text.size());
}

// Messages on the standard output; every question is answered No, every
// dialog cancelled.
class PrintedPrompts final : public UserPromptsT {
public:
    void ShowMessage(const std::string& text) override
    {
        std::string line;
        for (const char c : text)
            if (c != '\r')
                line += c == '\n' ? '|' : c;
        Say("message: " + line);
    }
    bool AskYesNo(const std::string& text) override
    {
        ShowMessage(text);
        return false;
    }
    bool PromptOpenFile(const FileRequest&, std::string&) override { return false; }
    bool PromptSaveFile(const FileRequest&, std::string&) override { return false; }
    int ExecDialog(QDialog*) override { return 0; }
};

HNodeT* FirstItem(HNodeTreeT& tree)
{
    for (HNodeT* node = tree.root; node; node = node->NextInTreeOrder(true))
        if (node->properties.Has(nodekey::kLabel))
            return node;
    return nullptr;
}

// Inside the open editor, as the user would: a new item in a new file, or
// the first item's label typed over.
void ChangeSomething(const std::string& file)
{
    TItemDefinitionForm* editor = ItemDefinitionForm;
    if (file == "new") {
        editor->ActionNewFile->trigger();
        editor->ActionAddNewItem->trigger();
    } else if (HNodeT* item = FirstItem(editor->Tree)) {
        editor->DataSource->FocusNode(item);
        editor->EditLabel->setText(QStringLiteral("Changed in the editor"));
    }
    Say(editor->Modified ? "editing" : "nothing changed");
    if (!Setting("DRIVER_TRAY_EXIT").empty())
        QTimer::singleShot(200, DataForm, [] { DataForm->ActionExit->trigger(); });
}

}  // namespace

int main(int argc, char** argv)
{
    g_output = ::dup(1);
    static PrintedPrompts printed;
    ProgramHooks hooks;
    hooks.formsMade = [] {
        // The program's own files are those of the built program.
        DataForm->ProgramFolder = TARNWICK_BIN_DIR "/";
        if (!Setting("DRIVER_TELL_MESSAGES").empty())
            SetPrompts(&printed);
        if (!Setting("DRIVER_SPLASH").empty())
            DataForm->LoadingSplashFromBytes = 1;
        QObject::connect(DataForm, &TDataForm::LoadingSplashPainted, [](int percent) {
            if (percent == 0)
                Say("load begins");
        });
        QObject::connect(DataForm, &TDataForm::TerminateRequested, [] { Say("exit"); });
    };
    if (const std::string signal = Setting("DRIVER_SIGNAL"); !signal.empty())
        hooks.listening = [number = std::atoi(signal.c_str())] { std::raise(number); };
    if (const std::string wait = Setting("DRIVER_ENDING_WAIT"); !wait.empty())
        hooks.endingWaitMilliseconds = std::atoi(wait.c_str());
    const std::string file = Setting("DRIVER_EDIT");
    if (!file.empty()) {
        hooks.running = [file] {
            if (file != "new" && !ItemDefinitionForm->LoadFile(file)) {
                Say("cannot load " + file);
                return;
            }
            // Once the editor's own loop runs.
            QTimer::singleShot(0, ItemDefinitionForm, [file] { ChangeSomething(file); });
            DataForm->ActionEditItems->trigger();
        };
    }
    return RunProgram(argc, argv, hooks);
}
