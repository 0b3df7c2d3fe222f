#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <exception>
#include <memory>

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

}  // namespace

int main(int argc, char** argv)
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

        channel = std::make_unique<MessageChannelT>(DataForm);
        channel->Start();

        DataForm->StartUp();
        // An exit asked for while start-up was still running (from a message
        // box's own loop) has saved everything already; the message loop,
        // which a quit before it starts cannot end, is then not entered.
        if (ExitPending()) {
            // A start in the tray leaves the window hidden (or minimised
            // where there is no tray); otherwise it is shown now.
            if (!DataForm->isVisible() && !DataForm->TrayIcon->isVisible())
                DataForm->show();
            // Tests and benchmarks may ask to hear when start-up is over:
            // queued behind the events of showing the window, its first paint among them.
            QTimer::singleShot(0, &app, [] { platform::ReportReadyIfAsked(); });
            QApplication::exec();
        }
    } catch (const std::exception& e) {
        ShowTextMessage(e.what());
    } catch (...) {
        ShowTextMessage("");
    }
    // The channel talks to the main window: it goes first.
    channel.reset();
    SetPromptsParent(nullptr);
    forms.reset();
    return 0;
}
