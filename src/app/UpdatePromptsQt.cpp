#include "UpdatePromptsQt.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <thread>

#include "Nxutils_gxu.h"
#include "ProgramIcon.h"
#include "QtText.h"
#include "UserPrompts.h"
#include "WhatsNewDialog.h"

UpdateCheckingWindow::UpdateCheckingWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateCheckingWindow"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    setWindowIcon(ProgramIcon());
    auto* layout = new QVBoxLayout(this);
    // A small window of one size: nothing in it gains from more room.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LabelChecking = new QLabel(QStringLiteral("Checking for updates\u2026"), this);
    LabelChecking->setObjectName(QStringLiteral("LabelChecking"));
    layout->addWidget(LabelChecking);
    BarBusy = new QProgressBar(this);
    BarBusy->setObjectName(QStringLiteral("BarBusy"));
    BarBusy->setRange(0, 0);
    BarBusy->setTextVisible(false);
    layout->addWidget(BarBusy);
    auto* buttons = new QDialogButtonBox(this);
    ButtonCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Room for the title in the window's frame, at any font size.
    BarBusy->setMinimumWidth(fontMetrics().averageCharWidth() * 36);
}

UpdatePromptsQt::UpdatePromptsQt(QWidget* owner, std::function<bool()> stopRequested)
    : owner_(owner), stopRequested_(std::move(stopRequested))
{
}

bool UpdatePromptsQt::Stopping() const
{
    return stopRequested_ && stopRequested_();
}

void UpdatePromptsQt::ShowBox(bool warning, const std::string& caption, const std::string& text)
{
    if (Stopping())
        return;
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, ToQString(caption),
                    ToDisplayText(text), QMessageBox::Ok, owner_);
    box.setObjectName(QStringLiteral("UpdateMessageBox"));
    box.setTextFormat(Qt::PlainText);
    Prompts().ExecDialog(&box);
}

void UpdatePromptsQt::ShowInformation(const std::string& caption, const std::string& text)
{
    ShowBox(false, caption, text);
}

void UpdatePromptsQt::ShowWarning(const std::string& caption, const std::string& text)
{
    ShowBox(true, caption, text);
}

void UpdatePromptsQt::ShowWhatsNew(const WhatsNewTextsT& texts)
{
    if (Stopping())
        return;
    // The dialog has no owner: it stands on its own, centred on the screen.
    TWhatsNewDialog dialog(texts);
    Prompts().ExecDialog(&dialog);
}

bool UpdatePromptsQt::RunTransfer(TransferControlT& control, const std::function<void()>& work)
{
    // Nobody is there any more to wait for it.
    if (Stopping() || PromptsEnded()) {
        control.Cancel();
        return false;
    }
    UpdateCheckingWindow window(owner_);
    std::exception_ptr failure;
    std::thread transfer([&work, &failure, &window] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The window learns on its own thread that the downloads are over;
        // it lives until this thread has been joined.
        QMetaObject::invokeMethod(&window, &QDialog::accept, Qt::QueuedConnection);
    });
    // Ended by the thread (accepted), or by Cancel, or by an exit of the
    // program, which closes every dialog and ends every event loop.
    const bool done = window.exec() == QDialog::Accepted;
    if (!done || Stopping() || PromptsEnded())
        control.Cancel();
    transfer.join();
    if (failure)
        std::rethrow_exception(failure);
    return !control.Cancelled();
}

bool RunUpdateCheckFromWindow(QWidget* window, QAction* action, const std::string& programIdName,
                              const std::string& appFolder, const std::string& switches,
                              std::function<bool()> stopRequested)
{
    static bool running = false;
    if (running)
        return false;
    // Whichever way the check ends, a later one may run.
    struct Running {
        QPointer<QAction> action;
        explicit Running(QAction* checkAction) : action(checkAction)
        {
            running = true;
            if (action)
                action->setEnabled(false);
        }
        ~Running()
        {
            if (action)
                action->setEnabled(true);
            running = false;
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } guard(action);

    UpdatePromptsQt prompts(window, std::move(stopRequested));
    return CheckForUpdates(programIdName, prompts, appFolder, std::string(), switches, "a", false);
}
