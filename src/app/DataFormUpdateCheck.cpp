#include "DataFormUnit.h"

#include <QAction>

#include "UpdatePromptsQt.h"

// The update check of the main window: "&Check for Updates Now" in the Help
// menu and the tray menu.

void TDataForm::ConnectUpdateCheckActions()
{
    ActionCheckForUpdates->setEnabled(true);
    connect(ActionCheckForUpdates, &QAction::triggered, this,
            [this] { ActionCheckForUpdatesExecute(ActionCheckForUpdates); });
}

void TDataForm::ActionCheckForUpdatesExecute(QObject*)
{
    LaunchUpdateCheck("-show");
}

bool TDataForm::LaunchUpdateCheck(const std::string& switches)
{
    // Once the program has begun its exit, a running download ends and the
    // check shows nothing more.
    return RunUpdateCheckFromWindow(this, ActionCheckForUpdates, ProgramIdName, AppFolder, switches,
                                    [] { return !ExitPending(); });
}
