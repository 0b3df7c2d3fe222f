#pragma once

#include <QPointer>
#include <functional>
#include <string>

#include "UpdatePrompts.h"

class QAction;
class QWidget;

// The update check's windows as real dialogs: message boxes modal to the
// owner window and the what's-new dialog, each run through the program's
// prompts (so tests that script those never block). Texts are shown as plain
// text only.
class UpdatePromptsQt final : public UpdatePromptsT {
public:
    // stopRequested answers true once the program is exiting: downloads then
    // end and no window is shown any more.
    explicit UpdatePromptsQt(QWidget* owner, std::function<bool()> stopRequested = {});
    ~UpdatePromptsQt() override;
    UpdatePromptsQt(const UpdatePromptsQt&) = delete;
    UpdatePromptsQt& operator=(const UpdatePromptsQt&) = delete;

    // A busy cursor from now until the first window of the check shows, or
    // until EndBusy.
    void BeginBusy();
    void EndBusy();

    void ShowInformation(const std::string& caption, const std::string& text) override;
    void ShowWarning(const std::string& caption, const std::string& text) override;
    void ShowWhatsNew(const WhatsNewTextsT& texts) override;

private:
    bool Stopping() const;
    void ShowBox(bool warning, const std::string& caption, const std::string& text);

    QPointer<QWidget> owner_;
    std::function<bool()> stopRequested_;
    bool busy_ = false;
};

// What TDataForm::LaunchUpdateCheck does: CheckForUpdates for the window's
// program (its identifier, its folder, the title "a", no tool location, not
// forced to the built-in check) with the window's switches, under a busy
// cursor. The action is disabled meanwhile; a second request while a check
// runs (the tray menu stays reachable) is dropped. Returns CheckForUpdates'
// result: true when the update tool took the check over.
bool RunUpdateCheckFromWindow(QWidget* window, QAction* action, const std::string& programIdName,
                              const std::string& appFolder, const std::string& switches,
                              std::function<bool()> stopRequested = {});
