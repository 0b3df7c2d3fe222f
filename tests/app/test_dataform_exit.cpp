// The program's exit: asked for by the user in the window, who may be asked,
// or from outside (another program's request, SIGTERM, the session's end),
// which never waits on an answer, closes whatever dialog is open and puts
// entries that cannot be saved into a recovery file; and the lock that keeps
// two copies from writing one diary log.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QLocalSocket>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DataFormFixture.h"
#include "DataFormUnit.h"
#include "DiaryTestFiles.h"
#include "FileLock.h"
#include "ItemDefinitionFormUnit.h"
#include "LogRecovery.h"
#include "MessageChannel.h"
#include "ProgramForms.h"
#include "ScopedEnv.h"
#include "ScriptedPrompts.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "UserPrompts.h"
#include "WhatsNewDialog.h"

namespace {

// Wednesday 13 March 2024, 6:00pm.
const TDateTime kNow = 45364.75;

void WriteLog(const std::string& path, const std::vector<std::string>& labels)
{
    testfiles::LogFile log;
    for (const std::string& label : labels)
        log.Entry({{"Label", label}, {"Points", "5"}, {"Date", "45364.5"}});
    log.Write(path);
}

// The log still loads, but no save of it can succeed, also for root: the
// name its backup needs is a folder's.
void MakeUnsaveable(const std::string& log)
{
    testenv::WriteFile(log + ".bak/keep", "x");
}

// Once an exit has ended the loops, a dialog's loop would return at once;
// running the main loop once lets the next ones wait again.
void LetLoopsRunAgain()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

bool AnyDialogVisible()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(window) && window->isVisible())
            return true;
    return false;
}

std::vector<std::string> RecoveryFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Tarnwick-recovered-", 0) == 0 && name.size() > 7 && name.substr(name.size() - 7) == ".logxml")
            found.push_back(entry.path().string());
    }
    return found;
}

// One run of the program: its window and dialogs in a folder of their own
// (each exit runs once per process, so each case has a run of its own).
class ProgramRun {
public:
    explicit ProgramRun(const std::string& root, UserPromptsT* prompts)
    {
        ResetProcessOnceFlags();
        SetPrompts(prompts);
        SetNowOverride(kNow);
        forms = MakeForms(root, appFolder, configFolder);
        form = &forms->Main();
        form->ClockNow = kNow;
        form->SettingsFileName = configFolder + "Tarnwick.ini";
        form->BindTreeLists();
        terminated = std::make_unique<QSignalSpy>(form, &TDataForm::TerminateRequested);
    }
    ~ProgramRun()
    {
        terminated.reset();
        forms.reset();
        SetPrompts(nullptr);
        ClearNowOverride();
        ResetProcessOnceFlags();
    }

    // An entry added as adding one ends: first in the log, then saved at once.
    void AddEntry(const std::string& label)
    {
        auto* node = new HNodeT(&form->MainTree);
        node->properties.SetString("TypeStr", "LogEntry");
        node->properties.SetString("Label", label);
        node->properties.SetString("Points", "3");
        node->properties.SetString("Date", "45364.6");
        form->ByDateNode->PrependChild(node);
        form->SetLogModified(true, true);
    }

    // A log with the entry "Walk" that loads but cannot be saved, and the
    // entry "Run" added, which is not in the file; the log's path.
    std::string UnsavedEntryInUnsaveableLog(const std::string& log)
    {
        WriteLog(log, {"Walk"});
        EXPECT_TRUE(form->LoadLogFile(log, true));
        MakeUnsaveable(log);
        AddEntry("Run");
        EXPECT_TRUE(form->LogModified);
        return log;
    }

    // The channel that carries the requests of other programs, listening.
    MessageChannelT& Channel()
    {
        if (!channel) {
            place = MessageChannelPlace(configFolder, form->StandardConfigFolder());
            channel = std::make_unique<MessageChannelT>(form);
            EXPECT_EQ(channel->Start(place), MessageChannelT::StartResult::Listening) << channel->Problem();
        }
        return *channel;
    }

    // Runs the event loop until the exit has run (or the time is up).
    bool WaitForExit(int milliseconds = 120000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (terminated->count() == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return terminated->count() == 1;
    }

    std::string appFolder;
    std::string configFolder;
    std::unique_ptr<ProgramForms> forms;
    TDataForm* form = nullptr;
    std::unique_ptr<QSignalSpy> terminated;
    ChannelPlace place;
    std::unique_ptr<MessageChannelT> channel;
};

void SendExitRequest(TDataForm* form, uint32_t msg)
{
    TMessage request;
    request.Msg = msg;
    request.WParam = kExitRequestWParam;
    request.LParam = kExitRequestLParam;
    form->Dispatch(request);
}

// ---- an exit asked for from outside -------------------------------------------------------------

TEST(ExitFromOutside, AsksNothingAndPutsEntriesThatCannotBeSavedIntoARecoveryFile)
{
    struct Way {
        const char* name;
        std::function<void(ProgramRun&)> ask;
    };
    const Way ways[] = {
        {"exit request", [](ProgramRun& run) { SendExitRequest(run.form, WM_USER); }},
        {"close request", [](ProgramRun& run) { SendExitRequest(run.form, WM_CLOSE); }},
        {"the session's end", [](ProgramRun& run) { run.Channel().EndSession(); }},
        {"SIGTERM",
         [](ProgramRun& run) {
             run.Channel();
             ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
         }},
        {"the session manager ends the loop",
         [](ProgramRun& run) {
             run.Channel();
             LetLoopsRunAgain();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        testenv::TempDir dir;
        ScriptedPrompts prompts;
        ProgramRun run(dir.path(), &prompts);
        const std::string log = run.UnsavedEntryInUnsaveableLog(dir.file("stick/diary.logxml"));
        const std::string before = testenv::ReadFile(log);

        way.ask(run);
        ASSERT_TRUE(run.WaitForExit());

        EXPECT_TRUE(run.form->ExitUnattended);
        EXPECT_TRUE(prompts.questions.empty());
        EXPECT_TRUE(prompts.saveRequests.empty());
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(testenv::ReadFile(log), before);
        const std::vector<std::string> recovered = RecoveryFilesIn(run.configFolder);
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_EQ(recovered[0], run.configFolder + "Tarnwick-recovered-2024-03-13-180000.logxml");
        const std::string bytes = testenv::ReadFile(recovered[0]);
        EXPECT_NE(bytes.find("<Label>Run</Label>"), std::string::npos);
        EXPECT_NE(bytes.find("<Label>Walk</Label>"), std::string::npos);
        // The settings are saved and still name the log, not the recovery file.
        EXPECT_NE(testenv::ReadFile(run.form->SettingsFileName).find(log), std::string::npos);

        // The next start tells where the entries are, once.
        run.forms.reset();
        ScriptedPrompts later;
        ProgramRun next(dir.path(), &later);
        next.form->TellAboutRecoveredLogs();
        ASSERT_EQ(later.messages.size(), 1u);
        EXPECT_NE(later.messages[0].find("The entries of " + log + " are in:\r\n" + recovered[0]), std::string::npos)
            << later.messages[0];
        EXPECT_NE(later.messages[0].find(".bak"), std::string::npos) << later.messages[0];
        next.form->TellAboutRecoveredLogs();
        EXPECT_EQ(later.messages.size(), 1u);
    }
}

TEST(ExitFromOutside, EntriesWithoutAFileOfTheirOwnGoToARecoveryFileToo)
{
    struct State {
        const char* name;
        std::function<void(ProgramRun&, const std::string& log)> make;
        const char* reason;
    };
    const State states[] = {
        {"no file name yet", [](ProgramRun& run, const std::string&) { run.form->SetCurrentLogFile(""); },
         "The Diary Log has no file yet."},
        {"the log was never read",
         [](ProgramRun& run, const std::string& log) {
             testenv::WriteFile(log, "not a log");
             run.form->SetCurrentLogFile(log);
         },
         "could not be read, so it was left as it is"},
        // The log's file does not exist yet, and another copy holds its lock.
        {"another copy has the log open",
         [](ProgramRun& run, const std::string& log) { run.form->SetCurrentLogFile(log); },
         "is open in another copy of Tarnwick"},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        testenv::TempDir dir;
        ScriptedPrompts prompts;
        ProgramRun run(dir.path(), &prompts);
        const std::string log = dir.file("diary.logxml");
        state.make(run, log);
        platform::FileLock otherCopy;
        std::string error;
        ASSERT_NE(otherCopy.Acquire(TDataForm::LogLockPath(log), error), platform::FileLock::Outcome::Failed);
        const std::string before = testenv::PathExists(log) ? testenv::ReadFile(log) : std::string();
        // Not saved: a name is asked for, or the file is another copy's.
        prompts.saveAnswers = {std::nullopt};
        run.AddEntry("Run");
        prompts.saveRequests.clear();
        prompts.messages.clear();

        SendExitRequest(run.form, WM_USER);
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_TRUE(prompts.saveRequests.empty());
        EXPECT_TRUE(prompts.questions.empty());
        EXPECT_EQ(testenv::PathExists(log) ? testenv::ReadFile(log) : std::string(), before);
        const std::vector<std::string> recovered = RecoveryFilesIn(run.configFolder);
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_NE(testenv::ReadFile(recovered[0]).find("<Label>Run</Label>"), std::string::npos);
        const std::vector<RecoveryNote> notes = ReadRecoveryNotes(RecoveryNotesPath(run.configFolder, "Tarnwick"));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].recoveredFile, recovered[0]);
        EXPECT_NE(notes[0].reason.find(state.reason), std::string::npos) << notes[0].reason;
    }
}

TEST(ExitFromOutside, AConfigurationFolderThatCannotBeWrittenRecoversIntoTheDataFolder)
{
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    env.Set("XDG_DATA_HOME", dir.file("data"));
    ScriptedPrompts prompts;
    ProgramRun run(dir.path(), &prompts);
    testenv::WriteFile(dir.file("plain.txt"), "x");
    // Neither the log, the settings nor a recovery file can go there (also for root).
    run.form->ConfigFolder = dir.file("plain.txt") + "/config/";
    run.form->SettingsFileName = run.form->ConfigFolder + "Tarnwick.ini";
    run.form->SetCurrentLogFile(run.form->ConfigFolder + "mydiarylog.logxml");
    run.AddEntry("Run");
    SendExitRequest(run.form, WM_USER);
    ASSERT_TRUE(run.WaitForExit());
    const std::string fallback = dir.file("data/Tarnwick");
    const std::vector<std::string> recovered = RecoveryFilesIn(fallback);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_NE(testenv::ReadFile(recovered[0]).find("<Label>Run</Label>"), std::string::npos);

    // The next start finds the note there.
    run.forms.reset();
    ScriptedPrompts later;
    ProgramRun next(dir.path(), &later);
    next.form->TellAboutRecoveredLogs();
    ASSERT_EQ(later.messages.size(), 1u);
    EXPECT_NE(later.messages[0].find(recovered[0]), std::string::npos);
}

// The tray's Exit while the item-definition editor holds a change not saved:
// the change goes to a recovery file without a question; where none can be
// written, the user, who is there, is told that it is lost.
TEST(ExitWithTheItemEditorOpen, ItsChangesAreKeptOrToldLost)
{
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "a folder takes them" : "no folder takes them");
        testenv::TempDir dir;
        testenv::WriteFile(dir.file("plain.txt"), "x");
        testenv::ScopedEnv env;
        env.Set("XDG_DATA_HOME", writable ? dir.file("data") : dir.file("plain.txt") + "/data");
        ScriptedPrompts prompts;
        ProgramRun run(dir.path(), &prompts);
        if (!writable) {
            // Neither the configuration folder nor the data folder can be written (also for root).
            run.form->ConfigFolder = dir.file("plain.txt") + "/config/";
            run.form->SettingsFileName = run.form->ConfigFolder + "Tarnwick.ini";
        }
        TItemDefinitionForm* editor = ItemDefinitionForm;
        editor->ActionNewFile->trigger();
        editor->ActionAddNewItem->trigger();
        ASSERT_TRUE(editor->Modified);

        run.form->ActionExit->trigger();
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_FALSE(run.form->ExitUnattended);
        EXPECT_FALSE(editor->Modified);
        EXPECT_TRUE(prompts.questions.empty());
        std::vector<std::string> recovered;
        for (const auto& entry : std::filesystem::directory_iterator(run.configFolder))
            if (entry.path().filename().string().rfind("untitled-recovered-2024-03-13-180000.itemxml", 0) == 0)
                recovered.push_back(entry.path().string());
        std::string lost;
        for (const std::string& message : prompts.messages)
            if (message.find("Item Definition Editor") != std::string::npos)
                lost = message;
        if (writable) {
            ASSERT_EQ(recovered.size(), 1u);
            EXPECT_NE(testenv::ReadFile(recovered[0]).find("<Label>New Item</Label>"), std::string::npos);
            EXPECT_EQ(lost, "");
        } else {
            EXPECT_TRUE(recovered.empty());
            EXPECT_NE(lost.find("Nor could they be saved to a recovery file:"), std::string::npos) << lost;
        }
    }
}

// Every kind of modal dialog the program shows, open when the request comes:
// it closes, the settings and the log are saved, and the exit runs.
TEST(ExitFromOutside, ClosesWhateverDialogIsOpen)
{
    struct Case {
        const char* name;
        std::function<void(ProgramRun&)> open;
    };
    const Case cases[] = {
        {"a message box", [](ProgramRun&) { ShowTextMessage("Hello"); }},
        {"the options dialog", [](ProgramRun& run) { run.form->ActionOptions->trigger(); }},
        {"the quantity dialog", [](ProgramRun& run) { run.form->ActionQuickAdd->trigger(); }},
        {"the item-definition editor with unsaved changes",
         [](ProgramRun& run) {
             ItemDefinitionForm->Modified = true;
             run.form->ActionEditItems->trigger();
         }},
        {"a file dialog", [](ProgramRun& run) { run.form->ActionSaveLogFileAs->trigger(); }},
        {"a print preview", [](ProgramRun& run) { run.form->ActionPrintSummaryStats->trigger(); }},
        {"the what's-new dialog",
         [](ProgramRun&) {
             WhatsNewTextsT texts;
             texts.WhatsNewTitle = "Update Check for: Tarnwick";
             texts.WhatsNewMessage = "A new version is available.";
             TWhatsNewDialog dialog(texts);
             Prompts().ExecDialog(&dialog);
         }},
        {"the exit's own question", [](ProgramRun& run) { run.form->ActionExit->trigger(); }},
    };
    testenv::FailIfStuck guard(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::TempDir dir;
        // The real dialogs.
        ProgramRun run(dir.path(), nullptr);
        run.UnsavedEntryInUnsaveableLog(dir.file("diary.logxml"));
        LetLoopsRunAgain();
        bool dialogWasOpen = false;
        WhenReady(run.form, AnyDialogVisible, [&run, &dialogWasOpen] {
            dialogWasOpen = AnyDialogVisible();
            SendExitRequest(run.form, WM_USER);
        });
        c.open(run);
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_TRUE(dialogWasOpen);
        EXPECT_FALSE(AnyDialogVisible());
        EXPECT_TRUE(testenv::PathExists(run.form->SettingsFileName));
        const std::vector<std::string> recovered = RecoveryFilesIn(run.configFolder);
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_NE(testenv::ReadFile(recovered[0]).find("<Label>Run</Label>"), std::string::npos);
    }
    LetLoopsRunAgain();
}

// Each way the program is told to end ends it while a modal dialog is open:
// the tray's Exit (the tray's menu works beside a dialog), SIGTERM, the
// session's end and a request on the socket.
TEST(ExitWhileADialogIsOpen, EveryWayEndsTheProgram)
{
    struct Way {
        const char* name;
        std::function<void(ProgramRun&)> ask;
        bool unattended;
    };
    const Way ways[] = {
        {"the tray's Exit", [](ProgramRun& run) { run.form->ActionExit->trigger(); }, false},
        {"SIGTERM", [](ProgramRun&) { ::kill(::getpid(), SIGTERM); }, true},
        {"the session's end", [](ProgramRun& run) { run.Channel().EndSession(); }, true},
        {"the socket's exit request",
         [](ProgramRun& run) {
             auto* client = new QLocalSocket(run.form);
             client->connectToServer(QString::fromStdString(run.place.socketPath));
             client->write("1024 98 99\n");
         },
         true},
    };
    testenv::FailIfStuck guard(300);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        testenv::TempDir dir;
        ProgramRun run(dir.path(), nullptr);
        const std::string log = dir.file("diary.logxml");
        WriteLog(log, {"Walk"});
        ASSERT_TRUE(run.form->LoadLogFile(log, true));
        // (Before the channel listens: a main loop that ends is the session's end to it.)
        LetLoopsRunAgain();
        run.Channel();
        bool dialogWasOpen = false;
        WhenReady(run.form, AnyDialogVisible, [&run, &way, &dialogWasOpen] {
            dialogWasOpen = AnyDialogVisible();
            way.ask(run);
        });
        run.form->ActionOptions->trigger();
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_TRUE(dialogWasOpen);
        EXPECT_EQ(run.form->ExitUnattended, way.unattended);
        EXPECT_FALSE(AnyDialogVisible());
        EXPECT_TRUE(testenv::PathExists(run.form->SettingsFileName));
        run.channel.reset();
    }
    LetLoopsRunAgain();
}

// ---- the exit the user asked for --------------------------------------------------------------

TEST(ExitInTheWindow, TellsWhyTheLogAndTheSettingsCouldNotBeSaved)
{
    testenv::TempDir dir;
    ScriptedPrompts prompts;
    ProgramRun run(dir.path(), &prompts);
    const std::string log = run.UnsavedEntryInUnsaveableLog(dir.file("diary.logxml"));
    testenv::WriteFile(dir.file("plain.txt"), "x");
    run.form->SettingsFileName = dir.file("plain.txt") + "/Tarnwick.ini";

    prompts.yesNoAnswers = {false};
    run.form->ActionExit->trigger();
    EXPECT_EQ(run.terminated->count(), 1);
    EXPECT_FALSE(run.form->ExitUnattended);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_NE(prompts.questions[0].find("could not be saved to " + log + ".\r\n\r\nCould not save '" + log +
                                        "': the previous file cannot be kept as '" + log + ".bak'"),
              std::string::npos)
        << prompts.questions[0];
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("Could not write the settings file " + run.form->SettingsFileName),
              std::string::npos)
        << prompts.messages[0];
    EXPECT_NE(prompts.messages[0].find("are not kept"), std::string::npos);
    // The user let the entries go: no recovery file.
    EXPECT_TRUE(RecoveryFilesIn(run.configFolder).empty());
}

// ---- the notice of recovered entries ----------------------------------------------------------

TEST(RecoveryNotice, ClosedByAnExitFromOutsideItComesAgain)
{
    testenv::FailIfStuck guard(120);
    testenv::TempDir dir;
    ProgramRun run(dir.path(), nullptr);
    const std::string notes = RecoveryNotesPath(run.configFolder, "Tarnwick");
    std::string error;
    ASSERT_TRUE(AddRecoveryNote(notes, {run.configFolder + "Tarnwick-recovered-x.logxml", "/l.logxml", ""}, error));
    LetLoopsRunAgain();
    bool shown = false;
    WhenReady(run.form, AnyDialogVisible, [&run, &shown] {
        shown = AnyDialogVisible();
        SendExitRequest(run.form, WM_USER);
    });
    run.form->TellAboutRecoveredLogs();
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(testenv::PathExists(notes));
    LetLoopsRunAgain();
}

// ---- two copies, one log ---------------------------------------------------------------------

TEST(LogLock, ALogAnotherCopyHasOpenIsNeitherOpenedNorWritten)
{
    testenv::TempDir dir;
    ScriptedPrompts prompts;
    ProgramRun run(dir.path(), &prompts);
    const std::string mine = dir.file("mine.logxml");
    const std::string theirs = dir.file("theirs.logxml");
    WriteLog(mine, {"Walk"});
    WriteLog(theirs, {"Swim"});
    const std::string theirsBefore = testenv::ReadFile(theirs);
    platform::FileLock otherCopy;
    std::string error;
    ASSERT_EQ(otherCopy.Acquire(TDataForm::LogLockPath(theirs), error), platform::FileLock::Outcome::Acquired);

    ASSERT_TRUE(run.form->LoadLogFile(mine, true));
    // This copy holds its own log now.
    platform::FileLock probe;
    EXPECT_EQ(probe.Acquire(TDataForm::LogLockPath(mine), error), platform::FileLock::Outcome::HeldElsewhere);

    // Opening theirs: refused, with the reason, and the current log stays.
    EXPECT_FALSE(run.form->LoadLogFile(theirs, true));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0], "Could not load Diary Log File " + theirs + "\r\n\r\nThe Diary Log File " + theirs +
                                       " is open in another copy of Tarnwick. Two copies never write one Diary Log: "
                                       "close it there first.");
    EXPECT_EQ(run.form->CurrentLogFile, mine);

    // Saving under its name or starting a new log there: refused too.
    run.AddEntry("Run");
    prompts.saveAnswers = {theirs};
    EXPECT_FALSE(run.form->SaveLogFileAs());
    EXPECT_NE(run.form->Diary.ErrorText().find("is open in another copy"), std::string::npos);
    prompts.saveAnswers = {theirs};
    run.form->ActionNewLogFile->trigger();
    EXPECT_EQ(testenv::ReadFile(theirs), theirsBefore);
    EXPECT_EQ(run.form->CurrentLogFile, mine);

    // Once the other copy lets go, the log opens, and this copy's former
    // log is free again (its lock file gone with it).
    otherCopy.Release();
    ASSERT_TRUE(run.form->LoadLogFile(theirs, true));
    EXPECT_EQ(probe.Acquire(TDataForm::LogLockPath(theirs), error), platform::FileLock::Outcome::HeldElsewhere);
    EXPECT_FALSE(testenv::PathExists(TDataForm::LogLockPath(mine)));
    EXPECT_EQ(probe.Acquire(TDataForm::LogLockPath(mine), error), platform::FileLock::Outcome::Acquired);
}

// Whatever stands at the lock's name in place of a lock file of the user's
// own counts as another copy: the log is neither opened nor written, and the
// user is told which file is in the way and why.
TEST(LogLock, ALockThatCannotBeTakenCountsAsHeldElsewhere)
{
    testenv::TempDir dir;
    testenv::FailIfStuck guard(60);
    ScriptedPrompts prompts;
    ProgramRun run(dir.path(), &prompts);
    const std::string mine = dir.file("mine.logxml");
    WriteLog(mine, {"Walk"});
    ASSERT_TRUE(run.form->LoadLogFile(mine, true));
    testenv::WriteFile(dir.file("elsewhere.txt"), "keep");

    struct Planted {
        const char* name;
        std::function<void(const std::string& lock)> plant;
        const char* reason;
    };
    std::vector<Planted> cases = {
        {"a pipe", [](const std::string& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         "is not a regular file"},
        {"a folder", [](const std::string& lock) { std::filesystem::create_directory(lock); }, "cannot be made or opened"},
        {"a link to a file",
         [&dir](const std::string& lock) { std::filesystem::create_symlink(dir.file("elsewhere.txt"), lock); },
         "cannot be made or opened"},
        {"a dangling link",
         [&dir](const std::string& lock) { std::filesystem::create_symlink(dir.file("nowhere.lock"), lock); },
         "cannot be made or opened"},
    };
    // Only root can give a file to another user.
    if (testenv::RunningAsRoot())
        cases.push_back({"another user's file",
                         [](const std::string& lock) {
                             testenv::WriteFile(lock, "");
                             ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
                         },
                         "belongs to another user"});
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.name);
        const std::string log = dir.file(std::string(planted.name) + ".logxml");
        WriteLog(log, {"Swim"});
        const std::string before = testenv::ReadFile(log);
        const std::string lock = TDataForm::LogLockPath(log);
        planted.plant(lock);
        prompts.messages.clear();

        EXPECT_FALSE(run.form->LoadLogFile(log, true));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_NE(prompts.messages[0].find("counts as open in another copy of Tarnwick"), std::string::npos)
            << prompts.messages[0];
        EXPECT_NE(prompts.messages[0].find("'" + lock + "' " + planted.reason), std::string::npos)
            << prompts.messages[0];
        EXPECT_EQ(run.form->CurrentLogFile, mine);

        // Nor does a save under its name write it.
        run.AddEntry("Run");
        prompts.saveAnswers = {log};
        EXPECT_FALSE(run.form->SaveLogFileAs());
        EXPECT_NE(run.form->Diary.ErrorText().find(planted.reason), std::string::npos);
        EXPECT_EQ(testenv::ReadFile(log), before);
        EXPECT_EQ(run.form->CurrentLogFile, mine);
        ASSERT_TRUE(run.form->SaveLogFile(mine));
    }
    EXPECT_EQ(testenv::ReadFile(dir.file("elsewhere.txt")), "keep");
    EXPECT_FALSE(testenv::PathExists(dir.file("nowhere.lock")));
}

// A log reached through another user's link, at its name or on the way to
// its folder (a folder they replaced with their link, in a parent they can
// write), counts as one another copy holds. The link is not followed for the
// lock either: no lock file is made and no leftover is removed beside the
// file it leads to; nor is a log saved there under that name.
TEST(LogLock, AnotherUsersLinkToALogOrToItsFolderIsNotFollowed)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    testenv::TempDir dir;
    ScriptedPrompts prompts;
    ProgramRun run(dir.path(), &prompts);
    const std::string mine = dir.file("mine.logxml");
    WriteLog(mine, {"Walk"});
    ASSERT_TRUE(run.form->LoadLogFile(mine, true));
    const std::string target = dir.file("work/report.logxml");
    WriteLog(target, {"Swim"});
    const std::string before = testenv::ReadFile(target);
    testenv::WriteFile(target + ".tmp.Ab12Cd", "a file of the user's own");
    const std::string named = dir.file("planted.logxml");
    ASSERT_TRUE(testenv::PlantOthersLink(target, named));
    ASSERT_TRUE(testenv::PlantOthersLink(dir.file("work"), dir.file("shared")));

    struct Case {
        std::string path;
        std::string link;  // as the message names it: where it really is
    };
    const std::vector<Case> cases = {
        {named, named},
        {dir.file("shared/report.logxml"), std::filesystem::canonical(dir.path()).string() + "/shared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Told as a sentence of its own.
        const std::string refused = "T" + testenv::RefusedLinkText(c.link).substr(1);
        prompts.messages.clear();
        EXPECT_FALSE(run.form->LoadLogFile(c.path, true));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_NE(prompts.messages[0].find(refused), std::string::npos) << prompts.messages[0];
        EXPECT_NE(prompts.messages[0].find("counts as open in another copy of Tarnwick"), std::string::npos)
            << prompts.messages[0];
        EXPECT_EQ(run.form->CurrentLogFile, mine);

        run.AddEntry("Run");
        prompts.saveAnswers = {c.path};
        EXPECT_FALSE(run.form->SaveLogFileAs());
        EXPECT_NE(run.form->Diary.ErrorText().find(refused), std::string::npos) << run.form->Diary.ErrorText();
        EXPECT_EQ(run.form->CurrentLogFile, mine);
        ASSERT_TRUE(run.form->SaveLogFile(mine));
    }
    EXPECT_EQ(testenv::ReadFile(target), before);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("work")))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"report.logxml", "report.logxml.tmp.Ab12Cd"}));
    EXPECT_EQ(TDataForm::LogLockPath(named), named + ".lock");
}

TEST(LogLock, OneLockForEverySpellingOfTheLogsPath)
{
    testenv::TempDir dir;
    WriteLog(dir.file("real/diary.logxml"), {});
    std::filesystem::create_directory_symlink(dir.file("real"), dir.file("linked"));
    const std::string lock = dir.file("real/diary.logxml.lock");
    EXPECT_EQ(TDataForm::LogLockPath(dir.file("real/diary.logxml")), lock);
    EXPECT_EQ(TDataForm::LogLockPath(dir.file("linked/diary.logxml")), lock);
    EXPECT_EQ(TDataForm::LogLockPath(dir.file("real/../real/./diary.logxml")), lock);
    EXPECT_EQ(TDataForm::LogLockPath(dir.file("real/new.logxml")), dir.file("real/new.logxml.lock"));
}

// ---- a start beside another copy ---------------------------------------------------------------

// The log the last run kept is open in another copy; an earlier exit left
// recovered entries; another start asks for the window while this one is
// still starting. The log is not opened and gets no day's entry, the user is
// told both, and the window shows once start-up is over.
TEST(StartUp, BesideAnotherCopyWithRecoveredEntriesAndAShowRequest)
{
    struct ShowingPrompts : ScriptedPrompts {
        TDataForm* form = nullptr;
        bool visibleDuringStartUp = true;
        void ShowMessage(const std::string& text) override
        {
            ScriptedPrompts::ShowMessage(text);
            if (messages.size() == 1) {
                form->ShowFromOutside();
                visibleDuringStartUp = form->isVisible();
            }
        }
    };
    testenv::TempDir dir;
    ShowingPrompts prompts;
    ProgramRun run(dir.path(), &prompts);
    prompts.form = run.form;
    testenv::WriteFile(run.appFolder + "ConfigDir.ini", "CONFIGDIR=" + run.configFolder + "\n");
    run.form->ProgramFolder = run.appFolder;
    const std::string log = dir.file("shared/diary.logxml");
    WriteLog(log, {"Walk"});
    const std::string before = testenv::ReadFile(log);
    Settings settings;
    settings.lastLogFileName = log;
    settings.options.dailyPointsEnabled = true;
    settings.options.dailyPointsAdded = "7";
    settings.options.dailyPointsLastDate = "01/01/2000";
    ASSERT_TRUE(SaveSettingsFile(run.configFolder + "Tarnwick.ini", settings));
    platform::FileLock otherCopy;
    std::string error;
    ASSERT_EQ(otherCopy.Acquire(TDataForm::LogLockPath(log), error), platform::FileLock::Outcome::Acquired);
    const std::string recovered = run.configFolder + "Tarnwick-recovered-2024-03-12-090000.logxml";
    ASSERT_TRUE(AddRecoveryNote(RecoveryNotesPath(run.configFolder, "Tarnwick"), {recovered, log, ""}, error));

    run.form->StartUp();

    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_NE(prompts.messages[0].find("Could not load Diary Log File " + log), std::string::npos);
    EXPECT_NE(prompts.messages[0].find("is open in another copy of Tarnwick"), std::string::npos);
    EXPECT_NE(prompts.messages[1].find(recovered), std::string::npos);
    EXPECT_FALSE(prompts.visibleDuringStartUp);
    EXPECT_TRUE(run.form->isVisible());
    EXPECT_EQ(run.form->ByDateNode->firstChild, nullptr);
    EXPECT_EQ(testenv::ReadFile(log), before);
}

// ---- opening a log beside another copy, and what lies beside it ---------------------------------

// What lies beside a log: every entry of its folder, or only those named
// after it where the folder is this copy's configuration folder (which holds
// the copy's own files too).
std::map<std::string, std::string> BesideLog(const std::string& log, bool onlyNamedAfterIt)
{
    const std::filesystem::path path(log);
    std::map<std::string, std::string> entries = testenv::FolderSnapshot(path.parent_path().string());
    if (onlyNamedAfterIt)
        std::erase_if(entries, [stem = path.stem().string() + "."](const auto& entry) {
            return entry.first.rfind(stem, 0) != 0;
        });
    return entries;
}

// Each road by which a file becomes the log this copy opens.
struct OpenRoad {
    const char* name;
    // The file is the default log of the configuration folder, which the
    // first start opens on its own; otherwise it is "shared/<file>".
    bool defaultLog;
    std::function<void(ProgramRun&, ScriptedPrompts&, const std::string& path)> open;
};

void StartUpIn(ProgramRun& run)
{
    testenv::WriteFile(run.appFolder + "ConfigDir.ini", "CONFIGDIR=" + run.configFolder + "\n");
    run.form->ProgramFolder = run.appFolder;
    run.form->StartUp();
}

// A run of the program for one road, in a folder of its own.
struct RoadRun {
    testenv::TempDir dir;
    ScriptedPrompts prompts;
    ProgramRun run{dir.path(), &prompts};

    // Where the road's file lies: "shared/<name>", or the default log.
    std::string Place(const OpenRoad& road, const std::string& name) const
    {
        return road.defaultLog ? run.configFolder + "mydiarylog.logxml" : dir.file("shared/" + name);
    }
};

// The log's name without its extension, which its statistics file takes.
std::string Stem(const std::string& log)
{
    return log.substr(0, log.rfind('.'));
}

const std::vector<OpenRoad>& OpenRoads()
{
    static const std::vector<OpenRoad> roads = {
        {"named on the command line", false,
         [](ProgramRun& run, ScriptedPrompts&, const std::string& path) {
             run.form->StartLogFile = path;
             StartUpIn(run);
         }},
        {"the last log of the settings", false,
         [](ProgramRun& run, ScriptedPrompts&, const std::string& path) {
             Settings settings;
             settings.lastLogFileName = path;
             ASSERT_TRUE(SaveSettingsFile(run.configFolder + "Tarnwick.ini", settings));
             StartUpIn(run);
         }},
        {"the default log at the first start", true,
         [](ProgramRun& run, ScriptedPrompts&, const std::string&) { StartUpIn(run); }},
        {"File, Open", false,
         [](ProgramRun& run, ScriptedPrompts& prompts, const std::string& path) {
             prompts.openAnswers = {path};
             run.form->ActionOpenLogFile->trigger();
         }},
        {"the recent files", false,
         [](ProgramRun& run, ScriptedPrompts&, const std::string& path) {
             run.form->AddToRecentLogFiles(path);
             run.form->MRUMenu->actions().at(0)->trigger();
         }},
        {"the socket's open", false,
         [](ProgramRun& run, ScriptedPrompts&, const std::string& path) {
             run.form->OpenLogFromOutside(path, [](LogOpenResult) {});
         }},
    };
    return roads;
}

// Another copy holds the log (or what stands at its lock's name counts as
// one): on every road to the log this copy is refused with the reason, and
// neither then nor at its exit does it write anything beside the log: no
// statistics file, no lock file, no cleanup of the holder's temporary files.
TEST(LogLock, ACopyRefusedALogLeavesItsFolderAsItWas)
{
    struct Holder {
        const char* name;
        std::function<void(const std::string& lock, platform::FileLock& otherCopy)> hold;
    };
    const Holder holders[] = {
        {"another copy",
         [](const std::string& lock, platform::FileLock& otherCopy) {
             std::string error;
             ASSERT_EQ(otherCopy.Acquire(lock, error), platform::FileLock::Outcome::Acquired) << error;
         }},
        {"a folder at the lock's name",
         [](const std::string& lock, platform::FileLock&) { std::filesystem::create_directory(lock); }},
    };
    for (const Holder& holder : holders) {
        for (const OpenRoad& road : OpenRoads()) {
            SCOPED_TRACE(std::string(holder.name) + ", " + road.name);
            RoadRun one;
            ProgramRun& run = one.run;
            const std::string log = one.Place(road, "diary.logxml");
            const std::string stem = Stem(log);
            WriteLog(log, {"Walk"});
            testenv::WriteFile(stem + ".summarystats.txt", "Total earned:\t50\r\n");
            // The holder's saves under way.
            for (const std::string& leftover :
                 {log + ".tmp.Ab12Cd", log + ".tmpbak.Cd34Ef", stem + ".summarystats.txt.tmp.Ef56Gh"})
                testenv::WriteFile(leftover, "being written");
            platform::FileLock otherCopy;
            holder.hold(TDataForm::LogLockPath(log), otherCopy);
            const std::map<std::string, std::string> before = BesideLog(log, road.defaultLog);

            road.open(run, one.prompts, log);
            ASSERT_FALSE(one.prompts.messages.empty());
            EXPECT_NE(one.prompts.messages[0].find("open in another copy of Tarnwick"), std::string::npos)
                << one.prompts.messages[0];
            EXPECT_EQ(run.form->ByDateNode->firstChild, nullptr);
            EXPECT_EQ(BesideLog(log, road.defaultLog), before);

            run.form->ActionExitExecute(run.form->ActionExit);
            EXPECT_EQ(BesideLog(log, road.defaultLog), before);
        }
    }
}

// Temporary files beside a file are ours only when the file is a diary log:
// opening a file that holds none (notes.txt, chosen by mistake) leaves
// another program's temporary saves of it alone; opening a log removes what
// killed saves of it and of its statistics file left, and nothing else.
TEST(LogLock, OnlyALogsOwnLeftoversGoWhenItIsRead)
{
    for (const OpenRoad& road : OpenRoads()) {
        SCOPED_TRACE(road.name);
        {
            SCOPED_TRACE("a file that holds no diary log");
            RoadRun one;
            const std::string notes = one.Place(road, "notes.txt");
            testenv::WriteFile(notes, "Buy milk.\n");
            testenv::WriteFile(notes + ".tmp.ABC123", "the editor's save under way");
            testenv::WriteFile(notes + ".tmpbak.ABC123", "the editor's backup under way");
            const std::map<std::string, std::string> before = BesideLog(notes, road.defaultLog);

            road.open(one.run, one.prompts, notes);
            ASSERT_FALSE(one.prompts.messages.empty());
            EXPECT_NE(one.prompts.messages[0].find("Could not load Diary Log File " + notes), std::string::npos)
                << one.prompts.messages[0];
            EXPECT_EQ(BesideLog(notes, road.defaultLog), before);
        }
        {
            SCOPED_TRACE("a diary log");
            RoadRun one;
            const std::string log = one.Place(road, "diary.logxml");
            const std::string stem = Stem(log);
            WriteLog(log, {"Walk"});
            const std::vector<std::string> leftovers = {log + ".tmp.Ab12Cd", log + ".tmpbak.Cd34Ef",
                                                        stem + ".summarystats.txt.tmp.Ef56Gh",
                                                        stem + ".summarystats.txt.tmpbak.Gh78Ij"};
            const std::vector<std::string> others = {log + ".tmp.notmine", stem + ".summarystats.txt.tmp.Ef56G",
                                                     stem + ".other.tmp.Ab12Cd"};
            for (const std::string& name : leftovers)
                testenv::WriteFile(name, "cut short");
            for (const std::string& name : others)
                testenv::WriteFile(name, "keep");

            road.open(one.run, one.prompts, log);
            EXPECT_TRUE(one.prompts.messages.empty()) << one.prompts.messages.front();
            EXPECT_EQ(one.run.form->CurrentLogFile, log);
            for (const std::string& name : leftovers)
                EXPECT_FALSE(testenv::PathExists(name)) << name;
            for (const std::string& name : others)
                EXPECT_EQ(testenv::ReadFile(name), "keep") << name;
        }
    }
}

// The statistics file of no log and the notes of recovered entries live in
// the configuration folder (the notes also in the data folder): what killed
// saves of them left goes at the start of the copy running for that folder,
// and stays for any other.
TEST(StartUp, TheCopyRunningForTheFolderRemovesTheLeftoversOfItsFiles)
{
    for (const bool owner : {true, false}) {
        SCOPED_TRACE(owner ? "the folder's copy" : "a copy without the folder's lock");
        testenv::TempDir dir;
        testenv::ScopedEnv env;
        env.Set("XDG_DATA_HOME", dir.file("data"));
        ScriptedPrompts prompts;
        ProgramRun run(dir.path(), &prompts);
        const std::string dataFolder = dir.file("data/Tarnwick/");
        const std::vector<std::string> leftovers = {run.configFolder + "Tarnwick.ini.tmp.Ab12Cd",
                                                    run.configFolder + "last.summarystats.txt.tmp.Cd34Ef",
                                                    run.configFolder + "Tarnwick-recovered.txt.tmp.Ef56Gh",
                                                    run.configFolder + "Tarnwick-recovered.txt.tmpbak.Gh78Ij",
                                                    dataFolder + "Tarnwick-recovered.txt.tmp.Ij90Kl"};
        const std::vector<std::string> others = {run.configFolder + "Tarnwick-recovered.txt.tmp.short",
                                                 dataFolder + "Tarnwick-recovered-x.logxml.tmp.Ab12Cd"};
        for (const std::string& name : leftovers)
            testenv::WriteFile(name, "cut short");
        for (const std::string& name : others)
            testenv::WriteFile(name, "keep");
        run.form->OwnsConfigFolder = owner;

        StartUpIn(run);
        for (const std::string& name : leftovers)
            EXPECT_EQ(testenv::PathExists(name), !owner) << name;
        for (const std::string& name : others)
            EXPECT_EQ(testenv::ReadFile(name), "keep") << name;
    }
}

// ---- another start asks for the window ---------------------------------------------------------

TEST(ShowRequest, BringsTheWindowBackOnceStartUpIsOver)
{
    testenv::TempDir dir;
    ScriptedPrompts prompts;
    ProgramRun run(dir.path(), &prompts);
    run.form->show();
    run.form->MinimizeToTray(false);
    ASSERT_FALSE(run.form->isVisible() && !run.form->isMinimized());
    run.form->ShowFromOutside();
    EXPECT_TRUE(run.form->isVisible());
    EXPECT_FALSE(run.form->isMinimized());
    EXPECT_FALSE(run.form->TrayIcon->isVisible());
}

}  // namespace
