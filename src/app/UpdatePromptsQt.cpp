#include "UpdatePromptsQt.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include "Nxutils_gxu.h"
#include "QtText.h"
#include "UserPrompts.h"
#include "WhatsNewDialog.h"

UpdatePromptsQt::UpdatePromptsQt(QWidget* owner, std::function<bool()> stopRequested)
    : owner_(owner), stopRequested_(std::move(stopRequested))
{
}

UpdatePromptsQt::~UpdatePromptsQt()
{
    EndBusy();
}

void UpdatePromptsQt::BeginBusy()
{
    if (busy_)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busy_ = true;
}

void UpdatePromptsQt::EndBusy()
{
    if (!busy_)
        return;
    QApplication::restoreOverrideCursor();
    busy_ = false;
}

bool UpdatePromptsQt::Stopping() const
{
    return stopRequested_ && stopRequested_();
}

void UpdatePromptsQt::ShowBox(bool warning, const std::string& caption, const std::string& text)
{
    if (Stopping())
        return;
    EndBusy();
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
    EndBusy();
    // The dialog has no owner: it stands on its own, centred on the screen.
    TWhatsNewDialog dialog(texts);
    Prompts().ExecDialog(&dialog);
}

bool RunUpdateCheckFromWindow(QWidget* window, QAction* action, const std::string& programIdName,
                              const std::string& appFolder, const std::string& switches,
                              std::function<bool()> stopRequested)
{
    static bool running = false;
    if (running)
        return false;
    running = true;
    const QPointer<QAction> checkAction(action);
    if (checkAction)
        checkAction->setEnabled(false);

    bool handedOver = false;
    {
        UpdatePromptsQt prompts(window, std::move(stopRequested));
        prompts.BeginBusy();
        handedOver = CheckForUpdates(programIdName, prompts, appFolder, std::string(), switches, "a", false);
    }

    if (checkAction)
        checkAction->setEnabled(true);
    running = false;
    return handedOver;
}
