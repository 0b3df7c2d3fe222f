#include "DataFormUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QWindow>

#include "Autostart.h"
#include "DailyPoints.h"
#include "FormPlacement.h"
#include "Hnodes_devexpress_bridge.h"
#include "ItemDefinitionFormUnit.h"
#include "Nxutils_gxu.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "Nxutils_win_mini.h"
#include "OptionsFormUnit.h"
#include "ProgramPath.h"
#include "QtText.h"
#include "Settings.h"
#include "UserPrompts.h"

// Options, the start-up sequence and the settings of the main window.

namespace {

const char* const kLastEditedItemFileProperty = "Lastediteditemfile";
const char* const kDefaultLogName = "mydiarylog.logxml";
const char* const kSampleItemFile = "myitems.itemxml";

bool FileIsThere(const std::string& path)
{
    return !path.empty() && IsRegularFile(path);
}

}  // namespace

void TDataForm::ConnectSettingsActions()
{
    ActionOptions->setEnabled(true);
    connect(ActionOptions, &QAction::triggered, this, [this] { ActionOptionsExecute(ActionOptions); });
}

// ---------------------------------------------------------------------------
// Options

bool TDataForm::CloseToTrayOption() const
{
    return OptionsForm && OptionsForm->CheckBoxCloseToTray->isChecked();
}

bool TDataForm::AllowRewardsOnCreditOption() const
{
    return OptionsForm && OptionsForm->CheckBoxAllowNegtiveRewardBuying->isChecked();
}

bool TDataForm::StartMinimizedOption() const
{
    return OptionsForm && OptionsForm->CheckBoxStartMinimized->isChecked();
}

void TDataForm::ActionOptionsExecute(QObject*)
{
    if (!OptionsForm)
        return;
    // The controls take the user's changes as they are made; there is no
    // cancel, so closing the dialog any way applies them.
    Prompts().ExecDialog(OptionsForm);
    ApplyOptions();
}

void TDataForm::ApplyOptions()
{
    if (OptionsForm)
        ShowAsCurrency = OptionsForm->CheckBoxShowAsCurrency->isChecked();
    ApplyStartWithWindows();
    ActionReloadItemDefsExecute(this);
}

void TDataForm::ApplyStartWithWindows()
{
    if (!OptionsForm)
        return;
    // Failures are silent: starting with the session is a convenience, and
    // the option is applied again at every start.
    if (OptionsForm->CheckBoxStartWithWindows->isChecked())
        platform::AddAutostartEntry(ProgramIdName, platform::ProgramPath());
    else
        platform::RemoveAutostartEntry(ProgramIdName);
}

// ---------------------------------------------------------------------------
// Daily points

void TDataForm::CheckDailyPoints()
{
    if (!OptionsForm || !OptionsForm->acCheckGroupBox_DailyPoints->isChecked())
        return;
    // Daily entries are saved at once: never while the log's file exists but
    // could not be read, or they would be written over it.
    if ((StartLogLoadFailed && CurrentLogFile.empty()) || LogFileUnread())
        return;
    if (!OptionsForm->CheckNewDay())
        return;
    AddDailyPointsEntries();
    SaveSettings();
}

void TDataForm::AddDailyPointsEntries()
{
    if (!OptionsForm || !ByDateNode)
        return;
    const int64_t balance = TotalPoints ? static_cast<int64_t>(TotalPoints->earned) + TotalPoints->spent : 0;
    const std::vector<DailyEntry> entries =
        ComputeDailyEntries(balance, FromQString(OptionsForm->acEdit_DailyPointsAdded->text()),
                            FromQString(OptionsForm->acEdit_DailyPointsPercentLost->text()));
    for (const DailyEntry& entry : entries) {
        HNodeT* node = HNodeDevXCDataSource::AddLogEntryNode(ByDateNode, entry.kind, "", entry.points, "", entry.label);
        FinishAddedEntry(node);
    }
}

// ---------------------------------------------------------------------------
// The item-definition file last edited

std::string TDataForm::GetLastEditedItemFile() const
{
    if (FileIsThere(LastEditedItemFile))
        return LastEditedItemFile;
    const std::string sample = UserItemDefsFolder + "/" + kSampleItemFile;
    if (!UserItemDefsFolder.empty() && FileIsThere(sample))
        return sample;
    return std::string();
}

void TDataForm::SetLastEditedItemFile(const std::string& path)
{
    LastEditedItemFile = path;
}

void TDataForm::rsPropSaver_DataFormGetUserProperty(QObject*, const std::string& name, std::string& value)
{
    if (name == kLastEditedItemFileProperty)
        value = LastEditedItemFile;
}

void TDataForm::rsPropSaver_DataFormSetUserProperty(QObject*, const std::string& name, const std::string& value)
{
    if (name == kLastEditedItemFileProperty)
        LastEditedItemFile = value;
}

// ---------------------------------------------------------------------------
// Start-up

void TDataForm::RunStartUpSequence()
{
    SetupFolders();
    LoadSettings();
    LoadItemDefinitionsAndLog();
    ApplyOptions();
    CheckDailyPoints();
    if (StartMinimizedOption())
        MinimizeToTray(false);
}

void TDataForm::SetupFolders()
{
    AppFolder = ProgramFolder.empty() ? GetExeFolder() : ProgramFolder;
    AddTrailingBackslash(AppFolder);

    NX_GetConfigDirectory(AppFolder, ConfigFolder, true, ProgramIdName, "Halvane/" + ProgramIdName, PortableMode);
    CoreItemDefsFolder = AppFolder + "CoreItemDefs";
    UserItemDefsFolder = ConfigFolder + "UserItemDefs";

    // First-run copies; what the user already has is never replaced.
    CopyFileIntoConfigFolder(AppFolder, ProgramIdName + ".ini", ConfigFolder, true);
    MakeDirectoryPath(UserItemDefsFolder);
    const std::string sample = UserItemDefsFolder + "/" + kSampleItemFile;
    if (!FileExistsFast(sample))
        FileCopyAnsi(AppFolder + "SampleItemDefs/" + kSampleItemFile, sample, false);

    SetSettingsFileNames();

    // A portable copy leaves no trace outside its own folder.
    if (!PortableMode)
        WriteUpdaterRedirectFile(ProgramIdName, AppFolder);
}

void TDataForm::SetSettingsFileNames()
{
    SettingsFileName = ConfigFolder + ProgramIdName + ".ini";
}

void TDataForm::LoadItemDefinitionsAndLog()
{
    ReloadItemDefinitions(false);

    StartLogLoadFailed = false;
    if (StartLogFile.empty()) {
        StartLogFile = FromQString(LabeledEdit_LastLogFileName->text());
        // A last log written relative to nothing is taken as one in the
        // configuration folder.
        if (!StartLogFile.empty() && StartLogFile[0] != '/')
            StartLogFile = ConfigFolder + StartLogFile;
    }

    bool ok = false;
    if (FileIsThere(StartLogFile)) {
        ok = LoadLogFile(StartLogFile, false);
        StartLogLoadFailed = !ok;
    } else {
        StartLogFile = ConfigFolder + kDefaultLogName;
        SetCurrentLogFile(StartLogFile);
    }
    if (!ok)
        UpdateStatistics();
    BindTreeLists();
}

// ---------------------------------------------------------------------------
// Settings

bool TDataForm::LoadSettings()
{
    if (SettingsFileName.empty())
        return true;
    // Whatever the file cannot give keeps its default.
    Settings settings;
    LoadSettingsFile(SettingsFileName, settings);

    LabeledEdit_LastLogFileName->setText(ToQString(settings.lastLogFileName));
    const QString pageName = ToQString(settings.activePage);
    for (int i = 0; i < PageControl->count(); ++i) {
        QWidget* page = PageControl->widget(i);
        // Hidden pages are not the user's to land on.
        if (page->objectName() == pageName && PageControl->isTabVisible(i)) {
            PageControl->setCurrentWidget(page);
            break;
        }
    }
    rsPropSaver_DataFormSetUserProperty(this, kLastEditedItemFileProperty, settings.lastEditedItemFile);
    SetFormPlacement(*this, settings.mainPlacement);

    if (OptionsForm)
        OptionsForm->LoadFromSettings(settings);

    MRUFiles = settings.recentLogs;
    RebuildRecentLogMenu();
    if (ItemDefinitionForm)
        ItemDefinitionForm->MRUFiles = settings.recentItemFiles;
    return true;
}

bool TDataForm::SaveSettings()
{
    if (!SettingsFileName.empty()) {
        // Starting from what the file holds keeps whatever this run does not
        // know: the options of a missing dialog, the place of a window never
        // shown.
        Settings settings;
        LoadSettingsFile(SettingsFileName, settings);

        settings.lastLogFileName = FromQString(LabeledEdit_LastLogFileName->text());
        if (QWidget* page = PageControl->currentWidget())
            settings.activePage = FromQString(page->objectName());
        rsPropSaver_DataFormGetUserProperty(this, kLastEditedItemFileProperty, settings.lastEditedItemFile);
        if (windowHandle())
            settings.mainPlacement = GetFormPlacement(*this);

        if (OptionsForm)
            OptionsForm->SaveToSettings(settings);

        settings.recentLogs = MRUFiles;
        if (ItemDefinitionForm)
            settings.recentItemFiles = ItemDefinitionForm->MRUFiles;
        SaveSettingsFile(SettingsFileName, settings);
    }
    SaveLogIfModified();
    return true;
}
