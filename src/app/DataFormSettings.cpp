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
#include "LogEntries.h"
#include "Hnodes_devexpress_bridge.h"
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

void TDataForm::ActionOptionsExecute(QObject*)
{
    if (!OptionsForm)
        return;
    // The dialog edits a copy. There is no cancel: closing the dialog any way
    // hands the changes back, and they are applied.
    OptionsForm->SetOptionValues(Options);
    Prompts().ExecDialog(OptionsForm);
    Options = OptionsForm->GetOptionValues();
    ApplyOptions();
}

void TDataForm::ApplyOptions()
{
    ShowAsCurrency = Options.showAsCurrency;
    ApplyStartWithWindows();
    ActionReloadItemDefsExecute(this);
}

void TDataForm::ApplyStartWithWindows()
{
    // Failures are silent: starting with the session is a convenience, and
    // the option is applied again at every start.
    if (Options.startWithWindows)
        platform::AddAutostartEntry(ProgramIdName, platform::ProgramPath());
    else
        platform::RemoveAutostartEntry(ProgramIdName);
}

// ---------------------------------------------------------------------------
// Daily points

void TDataForm::CheckDailyPoints()
{
    if (!Options.dailyPointsEnabled)
        return;
    // Daily entries are saved at once: never while the log's file exists but
    // could not be read, or they would be written over it.
    if ((StartLogLoadFailed && CurrentLogFile.empty()) || LogFileUnread())
        return;
    const NewDayCheck day = CheckNewDay(Options.dailyPointsLastDate, NowDateTime());
    if (!day.isNewDay)
        return;
    Options.dailyPointsLastDate = day.dateText;
    AddDailyPointsEntries();
    SaveSettings();
}

void TDataForm::AddDailyPointsEntries()
{
    if (!ByDateNode)
        return;
    const int64_t balance = Statistics.Balance();
    const std::vector<DailyEntry> entries =
        ComputeDailyEntries(balance, Options.dailyPointsAdded, Options.dailyPointsPercentLost);
    for (const DailyEntry& entry : entries) {
        HNodeT* node = AddLogEntryNode(ByDateNode, entry.kind, "", entry.points, "", entry.label);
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
    if (Options.startMinimized)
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

    Options = settings.options;
    if (OptionsForm)
        OptionsForm->LoadPlacement(settings);

    MRUFiles = settings.recentLogs;
    RebuildRecentLogMenu();
    ItemDefsMRUFiles = settings.recentItemFiles;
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

        settings.options = Options;
        if (OptionsForm)
            OptionsForm->SavePlacement(settings);

        settings.recentLogs = MRUFiles;
        settings.recentItemFiles = ItemDefsMRUFiles;
        SaveSettingsFile(SettingsFileName, settings);
    }
    SaveLogIfModified();
    return true;
}
