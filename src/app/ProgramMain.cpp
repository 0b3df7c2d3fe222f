#include "ProgramMain.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "DataFormUnit.h"
#include "MessageChannel.h"
#include "ProgramForms.h"
#include "ReadyReport.h"
#include "UserPrompts.h"

namespace {

// An exception that leaves an event handler ends up here, as one that leaves
// main's own steps does: its message is shown and the program ends.
class TarnwickApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            Fail(e.what());
        } catch (...) {
            Fail("");
        }
        return false;
    }

private:
    void Fail(const char* text)
    {
        ShowTextMessage(text);
        exit(0);
    }
};

// Why the running copy did not open a log, for each refusal it gives.
struct Refusal {
    LogOpenResult result;
    const char* why;
};
constexpr Refusal kRefusals[] = {
    {LogOpenResult::HeldElsewhere, "another copy of Tarnwick has it open."},
    {LogOpenResult::NotALog, "it is no Diary Log File."},
    {LogOpenResult::Declined, "its own Diary Log has changes that are not saved, and no file was chosen for them."},
    {LogOpenResult::Busy,
     "a dialog or a menu is open there. Close it, then use File, Open Different Diary Log File."},
};

// What the running copy answered a second start that named a log, told on
// the standard error: this start shows no window of its own.
void TellOpenOutcome(const std::string& log, const std::optional<LogOpenResult>& outcome)
{
    std::string text = "Tarnwick is running already but could not open " + log + "; its window says why.";
    if (!outcome)
        text = "Tarnwick is running already and was asked to open " + log + ", but it has not said whether it did.";
    else if (*outcome == LogOpenResult::Opened)
        text = "Tarnwick is running already: it has opened " + log + ".";
    for (const Refusal& refusal : kRefusals)
        if (outcome == refusal.result)
            text = "Tarnwick is running already but did not open " + log + ": " + refusal.why;
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Another copy runs for this configuration folder: it is asked to show its
// window, or to open the log named on the command line, and this one ends
// without having written anything. A copy whose exit has begun is waited
// for, and this one then goes on in its place.
enum class Handing { Done, TakeOver };

Handing HandOver(MessageChannelT& channel, const ChannelPlace& place, int endingWaitMilliseconds)
{
    constexpr int kAnswerMilliseconds = 5000;
    // The running copy may ask its user first (a name for its unsaved entries).
    constexpr int kOutcomeMilliseconds = 10 * 60 * 1000;
    const std::string log = DataForm->StartLogFile;
    // Once it said it is ending, a copy that answers no more is busy ending
    // (saving its log, its settings), not hanging. The wait counts from that
    // answer: an open may have waited long before it on its user's answer.
    std::optional<QDeadlineTimer> ending;
    for (;;) {
        HandOverResult handOver = HandOverResult::NoAnswer;
        std::optional<LogOpenResult> outcome;
        if (log.empty()) {
            handOver = HandOverToRunningCopy(place.socketPath, kAnswerMilliseconds);
        } else {
            const OpenHandOver open =
                AskRunningCopyToOpen(place.socketPath, log, kAnswerMilliseconds, kOutcomeMilliseconds);
            handOver = open.handOver;
            outcome = open.outcome;
            // Its exit began before it opened the log: this start opens it in its place.
            if (outcome == LogOpenResult::Exiting)
                handOver = HandOverResult::Exiting;
        }
        switch (handOver) {
        case HandOverResult::Shown:
            // What this start could not use of its command line.
            for (const std::string& notice : DataForm->StartUpNotices)
                std::fprintf(stderr, "Tarnwick: %s\n", notice.c_str());
            if (!DataForm->MissingCommandLineLog.empty())
                std::fprintf(stderr, "Tarnwick: %s\n",
                             TDataForm::CommandLineLogNotice(DataForm->MissingCommandLineLog).c_str());
            if (!log.empty())
                TellOpenOutcome(log, outcome);
            return Handing::Done;
        case HandOverResult::Exiting:
            if (!ending)
                ending.emplace(endingWaitMilliseconds);
            break;
        case HandOverResult::NoAnswer:
            if (ending)
                break;
            ShowTextMessage("Tarnwick is running already for the configuration folder " + DataForm->ConfigFolder +
                            ", but it does not answer (it may be busy loading or saving a large Diary Log File)."
                            "\r\n\r\nTwo copies never use one configuration folder, so this one ends. Start "
                            "Tarnwick again in a moment; only if that copy never answers, end it.");
            return Handing::Done;
        }
        QThread::msleep(100);
        if (channel.Start(place) != MessageChannelT::StartResult::AnotherCopyRuns)
            return Handing::TakeOver;
        if (ending->hasExpired()) {
            ShowTextMessage("Tarnwick is still ending for the configuration folder " + DataForm->ConfigFolder +
                            ". Start it again once it has ended.");
            return Handing::Done;
        }
    }
}

}  // namespace

int RunProgram(int argc, char** argv, const ProgramHooks& hooks)
{
    TarnwickApplication app(argc, argv);
    // The application has taken its own options out of argv.
    SetCommandLineArguments(argc, argv);
    SetUpApplication();

    std::unique_ptr<ProgramForms> forms;
    std::unique_ptr<MessageChannelT> channel;
    try {
        forms = std::make_unique<ProgramForms>();
        SetPromptsParent(DataForm);
        if (hooks.formsMade)
            hooks.formsMade();

        // One copy per configuration folder: its socket and lock are named
        // after the folder.
        DataForm->FindConfigFolder();
        const ChannelPlace place = MessageChannelPlace(DataForm->ConfigFolder, DataForm->StandardConfigFolder());
        channel = std::make_unique<MessageChannelT>(DataForm);
        const MessageChannelT::StartResult started = channel->Start(place);
        bool run = true;
        if (started == MessageChannelT::StartResult::AnotherCopyRuns)
            run = HandOver(*channel, place, hooks.endingWaitMilliseconds) == Handing::TakeOver;
        else if (started == MessageChannelT::StartResult::NoSocket)
            // The program runs on; only requests from other programs cannot reach it.
            std::fprintf(stderr, "Tarnwick: %s\n", channel->Problem().c_str());

        DataForm->OwnsConfigFolder = channel->HoldsFolderLock();
        if (run && hooks.listening)
            hooks.listening();
        if (run)
            DataForm->StartUp();
        // An exit asked for while start-up was still running (from a message
        // box's own loop) has saved everything already; the message loop,
        // which a quit before it starts cannot end, is then not entered.
        if (run && ExitPending()) {
            // A start in the tray leaves the window hidden (or minimised
            // where there is no tray); otherwise it is shown now.
            if (!DataForm->isVisible() && !DataForm->TrayIcon->isVisible())
                DataForm->show();
            // Tests and benchmarks may ask to hear when start-up is over:
            // queued behind the events of showing the window, its first paint among them.
            QTimer::singleShot(0, &app, [] { platform::ReportReadyIfAsked(); });
            if (hooks.running)
                QTimer::singleShot(0, &app, hooks.running);
            QApplication::exec();
        }
    } catch (const std::exception& e) {
        ShowTextMessage(e.what());
    } catch (...) {
        ShowTextMessage("");
    }
    // The log's lock before the folder's: a start that takes the folder over
    // then finds the log free too. The channel talks to the main window: it
    // goes before the forms.
    if (DataForm)
        DataForm->ReleaseLogLock();
    channel.reset();
    SetPromptsParent(nullptr);
    forms.reset();
    return 0;
}
