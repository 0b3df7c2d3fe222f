#include "DataFormUnit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QWindow>
#include <algorithm>

#include "Autostart.h"
#include "DailyPoints.h"
#include "FileSystem.h"
#include "FormPlacement.h"
#include "ItemDefinitionFormUnit.h"
#include "LogEntries.h"
#include "LogRecovery.h"
#include "Nxutils_gxu.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "Nxutils_win_mini.h"
#include "OptionsFormUnit.h"
#include "ProgramPath.h"
#include "QtText.h"
#include "Settings.h"
#include "SpecialFolders.h"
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
    // could not be read (they would be written over it), nor while there is
    // no file to save them to without asking in the middle of the start-up.
    if (Diary.NeedsFileName())
        return;
    // The day's points belong to the log the settings remember: while it is
    // missing they wait for it (or for the log the user turns to), and the
    // day stays open. A log standing in never gets them, nor becomes a new
    // file for them.
    if (!MissingLastLog.empty())
        return;
    const TDateTime now = NowDateTime();
    const NewDayCheck day = CheckNewDay(Options.dailyPointsLastDate, now);
    if (!day.isNewDay)
        return;
    // One day's entries are made once. The log holding one already means
    // they were made before: the settings could not keep the date, or the
    // log could not be saved then.
    if (!HoldsDailyEntryOn(LogsNode, now))
        AddDailyPointsEntries();
    // The day is done once its entries are on disk. A log that cannot be
    // saved (the status line says why) leaves it open, and the next check
    // tries the save again.
    if (!SaveLogIfModified())
        return;
    Options.dailyPointsLastDate = day.dateText;
    // The new date is stored at once; a settings file that cannot be written
    // is told on the status line.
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
    const bool startUpWasRunning = StartUpRunning;
    StartUpRunning = true;
    BrokenItemFilesTold.clear();
    SetupFolders();
    LoadSettings();
    NoteSharedConfigFolder();
    // A message that start-up shows runs a loop of its own, where an exit
    // asked for from outside runs: it has saved what there is, and start-up
    // then loads, adds and saves nothing more.
    for (void (TDataForm::*step)() :
         {&TDataForm::LoadItemDefinitionsAndLog, &TDataForm::ApplyOptions, &TDataForm::CheckDailyPoints})
        if (ExitPending())
            (this->*step)();
    StartUpRunning = startUpWasRunning;
    BrokenItemFilesTold.clear();
    TellStartUpNotices();
    if (Options.startMinimized && ExitPending())
        MinimizeToTray(false);
}

void TDataForm::TellStartUpNotices()
{
    if (!MissingLastLog.empty()) {
        std::string notice = "The Diary Log File " + MissingLastLog + " " + NotALogFileReason(MissingLastLog) +
                             ".\r\n\r\nThe Diary Log File " + CurrentLogFile +
                             " is used in its place for now. " + MissingLastLog +
                             " stays the log opened at the next start, until you add an entry here or open or "
                             "create another Diary Log File.";
        if (Options.dailyPointsEnabled)
            notice += " The daily points wait until then.";
        StartUpNotices.push_back(notice);
    }
    std::string problems = ConfigFolderProblem;
    if (!SettingsProblem.empty())
        problems += (problems.empty() ? "" : " - ") + SettingsProblem;
    if (!problems.empty())
        SetStatusText(problems);

    std::vector<std::string> notices;
    notices.swap(StartUpNotices);
    // After an exit asked for during start-up nobody is there to read it.
    if (notices.empty() || !ExitPending())
        return;
    std::string text;
    for (const std::string& notice : notices)
        text += (text.empty() ? "" : "\r\n\r\n") + notice;
    Prompts().ShowMessage(text);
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
    // The folder ended with may be refused too: then nothing is written in it either.
    const bool configFolderRefused =
        std::any_of(RefusedConfigFolders.begin(), RefusedConfigFolders.end(),
                    [this](const RefusedConfigFolder& refused) { return refused.folder == ConfigFolder; });
    for (const RefusedConfigFolder& refused : RefusedConfigFolders) {
        const std::string why = ": the symbolic link '" + refused.link +
                                "' on the way to it belongs to another user, so it is not followed.";
        if (refused.folder == ConfigFolder)
            StartUpNotices.push_back("Nothing is written in the configuration folder " + ConfigFolder + why);
        else
            StartUpNotices.push_back(
                "The configuration folder " + refused.folder + " is not used" + why +
                (configFolderRefused ? std::string()
                                     : " Tarnwick uses the configuration folder " + ConfigFolder + " in its place."));
    }
    CoreItemDefsFolder = AppFolder + "CoreItemDefs";
    UserItemDefsFolder = ConfigFolder + "UserItemDefs";

    // First-run copies; what the user already has is never replaced.
    const std::string settingsFile = ConfigFolder + ProgramIdName + ".ini";
    std::string why;
    if (!CopyFileIntoConfigFolder(AppFolder, ProgramIdName + ".ini", ConfigFolder, true, &why))
        failed(FailureText("Could not copy the default settings file into " + ConfigFolder, settingsFile, why));
    // A folder another user's link leads to is told of by the scan of the item files.
    std::string itemFolderLink;
    if (platform::FolderReachedByOwnLinks(UserItemDefsFolder, itemFolderLink)) {
        if (!MakeDirectoryPath(UserItemDefsFolder))
            failed("Could not make the folder " + UserItemDefsFolder);
        const std::string sample = UserItemDefsFolder + "/" + kSampleItemFile;
        const std::string programSample = AppFolder + "SampleItemDefs/" + kSampleItemFile;
        if (!FileExistsFast(sample) && FileExistsFast(programSample) &&
            !FileCopyAnsi(programSample, sample, false, &why))
            failed(FailureText("Could not copy the sample item file to " + sample, sample, why));
    }

    SetSettingsFileNames();
    // Saves of the settings, of the statistics file of no log and of the
    // notes of recovered entries that were cut short leave their temporary
    // files; only the copy running for this folder may take them away.
    if (OwnsConfigFolder) {
        std::vector<std::string> files = {SettingsFileName, StatsFileNameFor(std::string(), ConfigFolder)};
        for (const std::string& folder : RecoveryFolders(ConfigFolder, ProgramIdName))
            files.push_back(RecoveryNotesPath(folder, ProgramIdName));
        for (const std::string& file : files) {
            std::string leftovers;
            if (!platform::RemoveSafeWriteLeftovers(file, leftovers))
                failed(leftovers);
        }
    }

    // A portable copy leaves no trace outside its own folder.
    std::string redirectProblem;
    if (!PortableMode && !WriteUpdaterRedirectFile(ProgramIdName, AppFolder, &redirectProblem)) {
        const std::string redirect = UpdaterRedirectFilePath(ProgramIdName);
        failed(FailureText("Could not write the update tool's redirect file " + redirect, redirect, redirectProblem));
    }
    return ConfigFolderProblem.empty();
}

bool TDataForm::FindConfigFolder()
{
    AppFolder = ProgramFolder.empty() ? GetExeFolder() : ProgramFolder;
    AddTrailingBackslash(AppFolder);
    return NX_GetConfigDirectory(AppFolder, ConfigFolder, true, ProgramIdName, kConfigSubfolder + ProgramIdName,
                                 PortableMode, &RefusedConfigFolders);
}

std::string TDataForm::StandardConfigFolder() const
{
    return ::StandardConfigFolder(kConfigSubfolder + ProgramIdName);
}

void TDataForm::SetSettingsFileNames()
{
    SettingsFileName = ConfigFolder + ProgramIdName + ".ini";
}

void TDataForm::NoteSharedConfigFolder()
{
    const std::string why = platform::FolderOpenToOthers(ConfigFolder);
    if (why.empty()) {
        // Told again should the folder be opened to others once more.
        SharedConfigFolderTold = false;
        return;
    }
    if (SharedConfigFolderTold)
        return;
    SharedConfigFolderTold = true;
    StartUpNotices.push_back(
        "The configuration folder " + ConfigFolder + " can be changed by other users: " + why +
        ".\r\n\r\nTarnwick writes no file there through a link that another user has put there, but your settings "
        "and files there can still be changed or removed by them. Make the folder your own and writable by you "
        "alone (for example: chmod go-w on it). This is not told again while the folder stays so.");
}

void TDataForm::LoadItemDefinitionsAndLog()
{
    ReloadItemDefinitions(false);
    // The exit ran while a broken item file was told.
    if (!ExitPending())
        return;

    StartLogLoadFailed = false;
    MissingLastLog.clear();
    const std::string defaultLog = ConfigFolder + kDefaultLogName;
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
        // A last log that is not there (on a stick that is not plugged in)
        // stays the one remembered while the default log stands in; the user
        // is told which at the end of start-up.
        if (!StartLogFile.empty() && StartLogFile != defaultLog)
            MissingLastLog = StartLogFile;
        StartLogFile = defaultLog;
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
    SharedConfigFolderTold = settings.sharedConfigFolderTold;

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
    bool settingsWritten = true;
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
        settings.sharedConfigFolderTold = SharedConfigFolderTold;

        settings.options = Options;
        if (OptionsForm)
            OptionsForm->SavePlacement(settings);

        settings.recentLogs = MRUFiles;
        if (ItemDefinitionForm)
            settings.recentItemFiles = ItemDefinitionForm->MRUFiles;
        std::string reason;
        settingsWritten = SaveSettingsFile(SettingsFileName, settings, &reason);
        SettingsProblem = settingsWritten ? std::string()
                                          : FailureText("Could not write the settings file " + SettingsFileName,
                                                        SettingsFileName, reason);
    }
    // A log that cannot be saved has told the user on the status line.
    const bool logSaved = SaveLogIfModified();
    if (!settingsWritten) {
        // Never silent: the log's own failure, if any, stays in front.
        SetStatusText(logSaved ? SettingsProblem : FromQString(StatusLine->text()) + " - " + SettingsProblem);
    }
    return settingsWritten && logSaved;
}
