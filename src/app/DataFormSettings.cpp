#include "DataFormUnit.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QWindow>

#include "Autostart.h"
#include "DailyPoints.h"
#include "FileSystem.h"
#include "FormPlacement.h"
#include "ItemDefinitionFormUnit.h"
#include "LogEntries.h"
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
// The configuration folder's place in the documents folder: this + the program's name.
const std::string kConfigSubfolder = "Halvane/";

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
    // The program's exit closed it: the settings are saved already.
    if (!ExitPending())
        return;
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
    // The new date is stored at once. A settings file that cannot be written
    // stops nothing here; SettingsProblem keeps why.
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
    // Neither a configuration folder nor a settings file that fails stops the
    // start: the program goes on with what it has and its defaults, and
    // ConfigFolderProblem and SettingsProblem keep what went wrong.
    SetupFolders();
    LoadSettings();
    LoadItemDefinitionsAndLog();
    ApplyOptions();
    CheckDailyPoints();
    if (Options.startMinimized)
        MinimizeToTray(false);
}

bool TDataForm::SetupFolders()
{
    ConfigFolderProblem.clear();
    // The first thing that failed is the one to tell; the rest often follows from it.
    const auto failed = [this](const std::string& why) {
        if (ConfigFolderProblem.empty())
            ConfigFolderProblem = why;
    };
    if (!FindConfigFolder())
        failed("The configuration folder " + ConfigFolder + " cannot be written.");
    CoreItemDefsFolder = AppFolder + "CoreItemDefs";
    UserItemDefsFolder = ConfigFolder + "UserItemDefs";

    // First-run copies; what the user already has is never replaced.
    if (!CopyFileIntoConfigFolder(AppFolder, ProgramIdName + ".ini", ConfigFolder, true))
        failed("Could not copy the default settings file into " + ConfigFolder);
    if (!MakeDirectoryPath(UserItemDefsFolder))
        failed("Could not make the folder " + UserItemDefsFolder);
    const std::string sample = UserItemDefsFolder + "/" + kSampleItemFile;
    const std::string programSample = AppFolder + "SampleItemDefs/" + kSampleItemFile;
    if (!FileExistsFast(sample) && FileExistsFast(programSample) && !FileCopyAnsi(programSample, sample, false))
        failed("Could not copy the sample item file to " + sample);

    SetSettingsFileNames();

    // A portable copy leaves no trace outside its own folder.
    if (!PortableMode && !WriteUpdaterRedirectFile(ProgramIdName, AppFolder))
        failed("Could not write the update tool's redirect file " + UpdaterRedirectFilePath(ProgramIdName));
    return ConfigFolderProblem.empty();
}

bool TDataForm::FindConfigFolder()
{
    AppFolder = ProgramFolder.empty() ? GetExeFolder() : ProgramFolder;
    AddTrailingBackslash(AppFolder);
    return NX_GetConfigDirectory(AppFolder, ConfigFolder, true, ProgramIdName, kConfigSubfolder + ProgramIdName,
                                 PortableMode);
}

std::string TDataForm::StandardConfigFolder() const
{
    return ::StandardConfigFolder(kConfigSubfolder + ProgramIdName);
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
        StartLogFile = LastLogFileName();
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
    SettingsProblem.clear();
    if (SettingsFileName.empty())
        return true;
    // Whatever the file cannot give keeps its default. No file at all is a
    // first start, not a failure.
    Settings settings;
    if (!LoadSettingsFile(SettingsFileName, settings) &&
        platform::GetFileKind(SettingsFileName) != platform::FileKind::Missing)
        SettingsProblem = "Could not read the settings file " + SettingsFileName;

    SetLastLogFileName(settings.lastLogFileName);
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
    if (ItemDefinitionForm)
        ItemDefinitionForm->MRUFiles = settings.recentItemFiles;
    return SettingsProblem.empty();
}

bool TDataForm::SaveSettings()
{
    if (!SettingsFileName.empty()) {
        // Starting from what the file holds keeps whatever this run does not
        // know: the place of a window never shown. A file that cannot be read
        // (there is none before the first save) leaves the defaults there.
        Settings settings;
        if (!LoadSettingsFile(SettingsFileName, settings))
            settings = Settings();

        settings.lastLogFileName = LastLogFileName();
        if (QWidget* page = PageControl->currentWidget())
            settings.activePage = FromQString(page->objectName());
        rsPropSaver_DataFormGetUserProperty(this, kLastEditedItemFileProperty, settings.lastEditedItemFile);
        if (windowHandle())
            settings.mainPlacement = GetFormPlacement(*this);

        settings.options = Options;
        if (OptionsForm)
            OptionsForm->SavePlacement(settings);

        settings.recentLogs = MRUFiles;
        if (ItemDefinitionForm)
            settings.recentItemFiles = ItemDefinitionForm->MRUFiles;
        if (SaveSettingsFile(SettingsFileName, settings))
            SettingsProblem.clear();
        else
            SettingsProblem = "Could not write the settings file " + SettingsFileName;
    }
    // A log that cannot be saved has told the user on the status line.
    const bool logSaved = SaveLogIfModified();
    return SettingsProblem.empty() && logSaved;
}
