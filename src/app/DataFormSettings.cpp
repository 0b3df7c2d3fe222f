#include "DataFormUnit.h"

#include <QCoreApplication>

#include "Hnodes_devexpress_bridge.h"
#include "QtText.h"
#include "Statistics.h"

// Options, the start-up sequence and the settings of the main window.
// (Being built: placeholders until then.)

void TDataForm::ConnectSettingsActions() {}

bool TDataForm::CloseToTrayOption() const { return false; }
bool TDataForm::AllowRewardsOnCreditOption() const { return false; }
bool TDataForm::StartMinimizedOption() const { return false; }
void TDataForm::ActionOptionsExecute(QObject*) {}
void TDataForm::ApplyOptions() {}
void TDataForm::ApplyStartWithWindows() {}
void TDataForm::AddDailyPointsEntries() {}
std::string TDataForm::GetLastEditedItemFile() const { return LastEditedItemFile; }
void TDataForm::SetLastEditedItemFile(const std::string& path) { LastEditedItemFile = path; }
void TDataForm::rsPropSaver_DataFormGetUserProperty(QObject*, const std::string&, std::string&) {}
void TDataForm::rsPropSaver_DataFormSetUserProperty(QObject*, const std::string&, const std::string&) {}
void TDataForm::SetupFolders() {}
void TDataForm::SetSettingsFileNames() {}
void TDataForm::LoadItemDefinitionsAndLog() {}
bool TDataForm::LoadSettings() { return true; }

void TDataForm::RunStartUpSequence()
{
    // Folders, settings, item definitions, the diary log, options and daily
    // points join here with the start-up work. Until then the program folder
    // is known (help file) and the lists show the empty roots.
    AppFolder = FromQString(QCoreApplication::applicationDirPath()) + "/";
    BindTreeLists();
}

bool TDataForm::SaveSettings()
{
    // Writes the settings file and saves an unsaved log once settings exist.
    return true;
}

void TDataForm::CheckDailyPoints()
{
    // The daily points and daily loss join here with the options work.
}
