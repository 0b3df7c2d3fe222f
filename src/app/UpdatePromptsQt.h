#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "UpdatePrompts.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// The small window that shows while the update check's downloads run: it
// says that the check runs, and its Cancel button (as Escape and the close
// box) cancels the check.
class UpdateCheckingWindow final : public QDialog {
    Q_OBJECT
public:
    explicit UpdateCheckingWindow(QWidget* parent);

    QLabel* LabelChecking = nullptr;     // "Checking for updates…"
    QProgressBar* BarBusy = nullptr;     // moves while the check runs; it cannot know how far it is
    QPushButton* ButtonCancel = nullptr; // "Cancel"
};

// The update check's windows as real dialogs: message boxes modal to the
// owner window and the what's-new dialog, each run through the program's
// prompts (so tests that script those never block); the downloads on a
// thread of their own, under the checking window. Texts are shown as plain
// text only.
class UpdatePromptsQt final : public UpdatePromptsT {
public:
    // stopRequested answers true once the program is exiting: the downloads
    // then end and no window is shown any more.
    explicit UpdatePromptsQt(QWidget* owner, std::function<bool()> stopRequested = {});
    UpdatePromptsQt(const UpdatePromptsQt&) = delete;
    UpdatePromptsQt& operator=(const UpdatePromptsQt&) = delete;

    void ShowInformation(const std::string& caption, const std::string& text) override;
    void ShowWarning(const std::string& caption, const std::string& text) override;
    void ShowWhatsNew(const WhatsNewTextsT& texts) override;
    // Runs work on a thread of its own while the checking window is up, the
    // program answering everything meanwhile. Cancel, or an exit of the
    // program (its requests close the window), cancels the check; the
    // thread has ended when this returns.
    bool RunTransfer(TransferControlT& control, const std::function<void()>& work) override;

private:
    bool Stopping() const;
    void ShowBox(bool warning, const std::string& caption, const std::string& text);

    QPointer<QWidget> owner_;
    std::function<bool()> stopRequested_;
};

// What TDataForm::LaunchUpdateCheck does: CheckForUpdates for the window's
// program (its identifier, its folder, the title "a", no tool location, not
// forced to the built-in check) with the window's switches. The action is
// disabled meanwhile; a second request while a check runs (the tray menu
// stays reachable) is dropped. Returns CheckForUpdates' result: true when the
// update tool took the check over.
bool RunUpdateCheckFromWindow(QWidget* window, QAction* action, const std::string& programIdName,
                              const std::string& appFolder, const std::string& switches,
                              std::function<bool()> stopRequested = {});
