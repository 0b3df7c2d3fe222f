#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DateTimeUtil.h"
#include "DiaryDocument.h"
#include "FileLock.h"
#include "Hnodes.h"
#include "LogRecovery.h"
#include "NxConfigManager.h"
#include "Nxutils_win.h"
#include "RecentFileList.h"
#include "Settings.h"
#include "Statistics.h"

class HNodeDevXCDataSource;
class LoadingSplash;
class PointsChartView;
class QAction;
class QCloseEvent;
class QEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeView;
class QWidget;

// A window message as other programs send it to the running copy: number,
// wParam, lParam, and the handler's result.
struct TMessage {
    uint32_t Msg = 0;
    int64_t WParam = 0;
    int64_t LParam = 0;
    int64_t Result = 0;
};

inline constexpr uint32_t WM_CLOSE = 16;
inline constexpr uint32_t WM_QUERYENDSESSION = 17;
inline constexpr uint32_t WM_ENDSESSION = 22;
inline constexpr uint32_t WM_USER = 1024;

// wParam and lParam of the request for a real exit.
inline constexpr int64_t kExitRequestWParam = 98;
inline constexpr int64_t kExitRequestLParam = 99;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// What opening a diary log that another start of the program named came to.
enum class LogOpenResult {
    Opened,         // it is the current log now
    HeldElsewhere,  // another copy of the program has it open
    NotALog,        // a folder, a pipe, gone, or a file that holds no diary log
    Declined,       // the current log's unsaved changes needed a name, and none was given
    Failed,         // it could not be read, or the current log's changes could not be saved
    Busy,           // a dialog or a menu is open, or another such open is under way: nothing was done
    Exiting,        // the program's exit has begun: nothing was done
};

// Why a log did not load, for a caller that tells the user itself.
struct LogLoadFailure {
    LogOpenResult result = LogOpenResult::Failed;
    std::string message;
};

// The main window: the three tree lists, the statistics, the tray, and the
// program's lifecycle from start-up to the one real exit.
class TDataForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TDataForm(QWidget* owner = nullptr);
    ~TDataForm() override;

    // ---- members --------------------------------------------------------
    // Item definitions and the diary log.
    HNodeTreeT MainTree;
    // The diary log: its nodes in MainTree, its file, its unsaved changes.
    DiaryDocument Diary{MainTree};

    std::string ProgramIdName;
    std::string ProgramTitle;
    std::string ForumAddress;
    std::string HelpFileName;
    std::string AppFolder;
    std::string ConfigFolder;
    std::string CoreItemDefsFolder;
    std::string UserItemDefsFolder;
    // The diary's changes that are not in its file yet (read-only here).
    const bool& LogModified = Diary.Modified();
    int16_t LastClockMinute = -1;
    bool ExitRequested = false;
    bool SessionEnding = false;
    // The exit was asked for from outside (another program's request, a
    // signal, the session's end): nobody is there to answer, so it closes every
    // dialog and asks nothing. Only ever set.
    bool ExitUnattended = false;
    bool PortableMode = false;
    int32_t LastTotalPoints = 0;
    bool TrayBalloonShown = false;
    std::string LastEditedItemFile;
    // What the last recompute of the log gave: the eight buckets (by name:
    // Statistics.buckets.TotalPoints() ...), the earliest entry, the chart's
    // points.
    DiaryStatisticsT Statistics;
    std::string StatsText;
    TDateTime ClockNow = 0.0;
    bool ShowAsCurrency = false;
    std::string StartLogFile;
    // The diary's file (read-only here; SetCurrentLogFile changes it).
    const std::string& CurrentLogFile = Diary.CurrentFile();
    // The data sources of the three lists (owned by TreeDataSources).
    HNodeDevXCDataSource* ActivitiesSource = nullptr;
    HNodeDevXCDataSource* RewardsSource = nullptr;
    HNodeDevXCDataSource* LogSource = nullptr;
    // The diary's by-date node, which new entries go first under, and the
    // "Logs" node that holds it (read-only here).
    HNodeT* const& ByDateNode = Diary.ByDateNode();
    HNodeT* const& LogsNode = Diary.LogsNode();
    HNodeT* PendingFocusNode = nullptr;
    NxConfigManager ItemFileList;

    // ---- components (objectName = member name) ----------------------------
    QWidget* PanelTop = nullptr;
    QWidget* PanelUpperLeftScore = nullptr;
    QLabel* LabelClock = nullptr;
    QLabel* LabelPoints = nullptr;
    QWidget* PanelUpperRightStats = nullptr;
    QLabel* StaticTextUpperStats = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* TabSheetActivities = nullptr;
    QWidget* TabSheetRewards = nullptr;
    QWidget* TabSheetDiary = nullptr;
    QWidget* TabSheetOptions = nullptr;
    QWidget* TabSheetStats = nullptr;
    QWidget* TabSheetDebug = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* PanelPageControlTopActions = nullptr;
    QToolBar* ActionToolBarPageControl = nullptr;
    QTreeView* cxvtlActivities = nullptr;
    QTreeView* cxvtlRewards = nullptr;
    QWidget* PanelLogContainer = nullptr;
    QTreeView* cxvtlLog = nullptr;
    QPlainTextEdit* MemoStats = nullptr;
    QPushButton* ButtonCopyStatsToClipboard = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPlainTextEdit* MemoDebug = nullptr;
    QLineEdit* LabeledEdit_LastLogFileName = nullptr;
    PointsChartView* ChartStats = nullptr;
    QStatusBar* StatusBar = nullptr;
    // The status line: a permanent part of the status bar, so that menus and
    // tool tips, which show their own texts there, never clear it.
    QLabel* StatusLine = nullptr;
    QTimer* TimerClock = nullptr;
    QTimer* TimerBestFit = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* PopupMenuTray = nullptr;
    QMenu* PopupMenuHistory = nullptr;
    QMenu* MRUMenu = nullptr;

    // MainActionList: the actions are its children, in this order.
    QObject* MainActionList = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionFitColumns = nullptr;
    QAction* ActionExpandAll = nullptr;
    QAction* ActionCollapseAll = nullptr;
    QAction* ActionOpenLogFile = nullptr;
    QAction* ActionSaveLogFileAs = nullptr;
    QAction* ActionHelp = nullptr;
    QAction* ActionNewLogFile = nullptr;
    QAction* ActionCopyStatsToClipboard = nullptr;
    QAction* ActionPrintLog = nullptr;
    QAction* ActionPrintSummaryStats = nullptr;
    QAction* ActionPrintChart = nullptr;
    QAction* ActionVisitForum = nullptr;
    QAction* ActionCheckForUpdates = nullptr;
    QAction* ActionRestoreFromTray = nullptr;
    QAction* ActionReloadItemDefs = nullptr;
    QAction* ActionEditItems = nullptr;
    QAction* ActionQuickAdd = nullptr;
    QAction* ActionExploreAppItemDefs = nullptr;
    QAction* ActionExploreUserItemDefs = nullptr;
    QAction* ActionOptions = nullptr;
    QAction* ActionHistoryItemDelete = nullptr;
    QAction* ActionHistoryItemEdit = nullptr;
    QAction* ActionCopyTChartImageToClipboard = nullptr;

    // ---- lifecycle ----------------------------------------------------------
    void ReadCommandLineLogFile();
    // Why the log named on the command line at path was not opened.
    static std::string CommandLineLogNotice(const std::string& path);
    void CreateTreeDataSources();
    void DeleteTreeDataSources();
    std::unique_ptr<HNodeDevXCDataSource> CreateTreeDataSource();
    void StartUp();
    void FormCreate(QObject* sender);
    void FormShow(QObject* sender);
    void FormCloseQuery(QObject* sender, bool& canClose);
    void FormClose(QObject* sender, TCloseAction& action);
    void ActionExitExecute(QObject* sender);
    void SaveSettingsAndTerminate();
    // Another start of the program asked this copy to show its window: from
    // the tray or from behind other windows (once start-up is over).
    void ShowFromOutside();

    // ---- window messages ------------------------------------------------------
    // Every window message comes from another program: an exit it brings
    // about is asked for from outside.
    void Dispatch(TMessage& message);
    void WMClose(TMessage& message);
    void WMQueryEndSession(TMessage& message);
    void WMEndSession(TMessage& message);
    void WMUserCommand(TMessage& message);

    // ---- tray ---------------------------------------------------------------
    void MinimizeToTray(bool showBalloon);
    void RestoreFromTray();
    void ApplicationEventsMinimize(QObject* sender);
    void ActionRestoreFromTrayExecute(QObject* sender);

    // ---- timers and column fitting -------------------------------------------
    void TimerClockTimer(QObject* sender);
    void TimerBestFitTimer(QObject* sender);
    void cxvtlExpanded(QObject* sender, const QModelIndex& node);
    void cxvtlCollapsed(QObject* sender, const QModelIndex& node);
    void RequestBestFit(HNodeDevXCDataSource* source);
    // Sizes the top panel's parts and their fonts to the window: the clock
    // line, the balance and the quick summary side by side, none cut or
    // drawn over another. Runs when the panel changes size or is shown and
    // when its texts change.
    void FitTopPanel();

    // ---- pages and lists ----------------------------------------------------
    HNodeDevXCDataSource* GetActiveDataSource() const;
    QTreeView* GetActiveTreeList() const;
    void PageControlChange(QObject* sender);
    void ActionFitColumnsExecute(QObject* sender);
    void ActionExpandAllExecute(QObject* sender);
    void ActionCollapseAllExecute(QObject* sender);
    void BindTreeLists();
    void RefreshLogView();
    // Makes logNode the diary's "Logs" node and gives it its by-date node.
    void CreateByDateNode(HNodeT* logNode);
    // Before the log's nodes are deleted (log emptied, reloaded or replaced):
    // the log list lets go of its rows and the pending focus is dropped, so
    // neither can reach a freed node. The diary calls it before it changes
    // its nodes. going: the one node whose subtree goes (an entry deleted),
    // whose rows alone leave a list that shows the log as it is; null: every
    // row goes.
    void ForgetLogNodes(const HNodeT* going = nullptr);

    // The status line's text, shown as it is until the next one.
    void SetStatusText(const std::string& text);
    void ActionHelpExecute(QObject* sender);
    void ActionVisitForumExecute(QObject* sender);

    // The "ADD" button of a row of the activities or rewards list: acts on
    // the row that was clicked.
    void cxEditRepositoryButtonAddPropertiesButtonClick(HNodeDevXCDataSource* source, int rowIndex);

    // ---- diary log files (DataFormLogFiles.cpp) ------------------------------
    // The recent diary logs ("Recent Diary Log Files"), kept in the settings.
    RecentFileList MRUFiles;
    void SetCurrentLogFile(const std::string& path);
    // The last log, the text of LabeledEdit_LastLogFileName, as the bytes it
    // was given: a path that is not UTF-8 keeps them.
    std::string LastLogFileName() const;
    void SetLastLogFileName(const std::string& path);
    // failure: the message of a log that does not load is handed back there,
    // with what kept it from loading, rather than shown.
    bool LoadLogFile(const std::string& path, bool refresh, LogLoadFailure* failure = nullptr);
    // File, Open Different Diary Log File once the file is chosen (and the
    // current log's changes are saved): path becomes the current log and
    // the last log. failure as for LoadLogFile.
    LogOpenResult OpenLogFile(const std::string& path, LogLoadFailure* failure = nullptr);
    // Another start of the program asks this copy to open the diary log at
    // path (absolute): the window is shown, and the log is opened as File,
    // Open Different Diary Log File opens it, the current log's changes
    // saved first (a log that needs a name asks for one). answer is called
    // once, with the outcome, as soon as it is known: a message about a log
    // that did not load is shown after it. During start-up the open waits
    // until start-up is over; while a dialog or a menu is open nothing is
    // done (Busy).
    using LogOpenAnswer = std::function<void(LogOpenResult)>;
    void OpenLogFromOutside(const std::string& path, LogOpenAnswer answer);
    // Logs of this many bytes or more show a splash with a progress bar
    // while they load (tests lower it).
    std::int64_t LoadingSplashFromBytes = kLoadingSplashFromBytes;
    // This machine (eight threads) loads a log of 100,000 entries, 32 MB,
    // in about half a second; a machine with fewer or slower cores takes
    // several times as long, so from 16 MB on a load may take a second.
    static constexpr std::int64_t kLoadingSplashFromBytes = std::int64_t(16) << 20;
    bool SaveLogFile(const std::string& path);
    void UpdateCaption(const std::string& path);
    void AddToRecentLogFiles(const std::string& path);
    // Rebuilds the "Recent Diary Log Files" menu from MRUFiles.
    void RebuildRecentLogMenu();
    void SetLogModified(bool modified, bool saveNow);
    bool SaveLogIfModified();
    bool SaveLog();
    bool SaveLogFileAs();
    // The last SaveLogFileAs ended because the user gave no name.
    bool SaveNameCancelled = false;
    // At exit: saves unsaved entries. When that fails the user is warned why
    // and may save them under another name; an exit asked for from outside
    // (ExitUnattended) asks nothing and writes them to a recovery file.
    bool SaveLogBeforeExit();
    // Writes the log to a recovery file in the configuration folder (else the
    // user's data folder) with a note that the next start tells the user
    // about; the log's own file stays the current one. False when it could
    // be written nowhere.
    bool RecoverLog();
    // At exit, while the item-definition editor holds changes not saved
    // (the exit closes it without a question): writes them to a recovery
    // file beside the log's, with a note that the next start tells the user
    // about. False when they could be written nowhere.
    bool RecoverItemDefinitionChanges();
    // At start: tells the user, once, where entries and item-definition
    // changes recovered at an earlier exit are.
    void TellAboutRecoveredLogs();
    // Whether this copy may read and write the log file at path: it holds
    // its lock already, or takes it into lock now. False when another copy
    // of the program has the log open, or when the lock cannot be taken for
    // any reason; the diary's error text then says why.
    bool MayWriteLogFile(const std::string& path, platform::FileLock& lock);
    // path became the current log: lock (from MayWriteLogFile) is kept as its
    // lock, and the lock of the log before is let go.
    void KeepLogFileLock(platform::FileLock& lock, const std::string& path);
    // The lock file beside the log file at path: "<path>.lock" (of the file
    // a link names).
    static std::string LogLockPath(const std::string& path);
    // This copy holds the lock of the log file at path.
    bool HoldsLogLock(const std::string& path) const;
    // Whether this copy may write files beside the current log (its
    // statistics file): it holds the log's lock, or the log has no file yet
    // and its lock is taken now. False for a file another copy has open or
    // that this run could not read.
    bool MayWriteBesideCurrentLog();
    // Once the file at path was read as a diary log by the copy holding its
    // lock: removes what saves of the log and of its statistics file that
    // were cut short left beside them (LeftoversProblem says what stayed).
    void RemoveLeftoversBesideLog(const std::string& path);
    // At the very end of the program, once nothing writes the log any more.
    void ReleaseLogLock() { LogLock.Release(); }
    // While the window is drawn before a long load (the window system's
    // events are handled then): requests from outside and a close of the
    // window wait until the load has begun, so none of them runs inside it.
    bool SettlingBeforeLoad() const { return Settling; }
    static constexpr int kSettlingRetryMilliseconds = 20;
    // Why leftovers of killed saves of the current log could not be removed
    // when it was read; told on the status line with the log, once.
    std::string LeftoversProblem;
    void ActionOpenLogFileExecute(QObject* sender);
    void ActionSaveLogFileAsExecute(QObject* sender);
    void ActionNewLogFileExecute(QObject* sender);
    void MRUFilesMRUItemClick(QObject* sender, const std::string& path);
    void ActionHistoryItemDeleteExecute(QObject* sender);
    void ActionHistoryItemEditExecute(QObject* sender);
    // After an entry was deleted: removal is what it took out of the
    // statistics, read before it went (by default, nothing known: the
    // statistics walk the log).
    void FinishDeletedEntry(HNodeT* parent, HNodeDevXCDataSource* source, const CountedRemovalT& removal = {});
    // True when CurrentLogFile names a file that exists but that this run has
    // neither read nor written: its content is not in memory, so nothing may
    // be saved over it without the user choosing to.
    bool LogFileUnread() const;
    // The log file that could not be read and that the entries in memory
    // must not be saved over (the current one, or the one the start-up
    // failed to read); empty when there is none.
    std::string UnreadLogFile() const;
    // The user works in the current log (adds or deletes an entry, opens or
    // creates it, saves it under a name of their choosing): it becomes the
    // last log the settings remember, in place of a missing one. Nothing
    // changes while the current log has no file of its own that this run
    // has read or written.
    void MakeCurrentLogTheLast();
    // The reload's steps from the log's read on, for a log that is still as
    // this run last read or wrote path: the entries kept in memory become
    // the log again, the current log, the recent list, the caption, the
    // status line and the statistics are as the read would leave them, and
    // the three lists are bound to the tree anew (BindTreeLists).
    // statisticsOfKept: the statistics were made of the kept entries as they
    // are (the last walk counted them), so only the periods are counted
    // again; the log list takes back the rows it set aside, if any.
    void ShowKeptLogAndRebindLists(DiaryDocument::PendingLog kept, const std::string& path,
                                   bool statisticsOfKept = false);
private:
    // BindTreeLists; takeBackLogRows: the log list takes back the rows it set
    // aside while the log's nodes were away unchanged, rather than making them.
    void BindTreeLists(bool takeBackLogRows);
    // The nodes revision of the diary (DiaryDocument::NodesRevision) the log
    // list's rows and the statistics were last made at: while it stands, they
    // show the log as it is.
    std::optional<std::uint64_t> LogRowsRevision;
    std::optional<std::uint64_t> StatisticsRevision;
    // The rows of the entry just deleted left the log list on their own: the
    // other rows still show the log.
    bool LogRowsFollowedDeletion = false;
    // The log list shows node, just added: one row more where the rows show
    // the log as it stood (rowsOfLog), else all of them made anew.
    void ShowAddedLogRow(HNodeT* node, bool rowsOfLog);
    // The log list's rows followed one change of the log on their own: they
    // show the log as it is now.
    void NoteLogRowsFollowed();
    // Statistics hold what was just computed: LastTotalPoints follows, and
    // the statistics show the log as it stands.
    void NoteStatisticsComputed();
    // The loading splash for the log file at path, shown; null for a file
    // too small to need one.
    std::unique_ptr<LoadingSplash> ShowLoadingSplashFor(const std::string& path);
    // The log's nodes are replaced only by a log that is complete in memory
    // (and, for a new log, already on disk): it becomes the diary, and path
    // the current log file.
    void SwitchToLog(DiaryDocument::PendingLog log, const std::string& path, const std::string& statusPrefix,
                     bool refresh);
    // path is the log shown: the current log, first in the recent list, in
    // the caption and on the status line after statusPrefix.
    void NoteLogShown(const std::string& path, const std::string& statusPrefix);
    // The bytes LabeledEdit_LastLogFileName was given, and what it showed then.
    std::string LastLogFileKept;
    QString LastLogFileShown;
    void NoteLogSaved(const std::string& path);
    // The status line says that the log could not be saved to path, and why.
    void NoteLogSaveFailed(const std::string& path);
    // The focused entry of the log list for delete and modify; null (after
    // telling the user why, where there is a reason to tell) when there is none.
    HNodeT* FocusedLogEntry();
public:

    // ---- statistics (DataFormLogFiles.cpp) -----------------------------------
    // Computes, shows, writes the statistics file and redraws the chart.
    void UpdateStatistics();
    // After an added or deleted entry: shows statistics that took it in, or
    // walks the log when they could not.
    void UpdateStatisticsUnlessTakenIn(bool takenIn);
    // The same, with the walk of the log on a thread of its own while
    // alongside runs here; alongside must not change the log.
    void UpdateStatisticsWhile(const std::function<void()>& alongside);
    // Shows the statistics just computed, writes the file, redraws the chart.
    void FinishStatistics();
    // One walk of the log: Statistics and LastTotalPoints.
    void ComputeStatistics();
    void AddEntryToStatistics(HNodeT* node, int points, TDateTime date);
    // The balance label, the quick summary and the "My Stats" text (StatsText).
    void ShowStatistics();
    // Writes StatsText beside the log. False when it could not be written;
    // StatsFileProblem then says so.
    bool SaveStatsFile();
    void ActionCopyStatsToClipboardExecute(QObject* sender);
    std::string FormatPoints(int value) const;
    std::string FormatPointsWithUnit(int value, bool capitalized) const;
    std::string GetPointsUnitWord(bool capitalized) const;
    // Redraws the chart of the running total from its points
    // (DataFormChart.cpp).
    void RebuildChart(const ChartPointsT& points);
private:
    // Why the last statistics file could not be written; empty when it was.
    std::string StatsFileProblem;
public:

    // ---- printing and the chart image (DataFormChart.cpp) ---------------------
    // Each shows a modal print preview, from which the user prints.
    void ActionPrintLogExecute(QObject* sender);
    void ActionPrintSummaryStatsExecute(QObject* sender);
    void ActionPrintChartExecute(QObject* sender);
    void ActionCopyTChartImageToClipboardExecute(QObject* sender);

    // ---- item definitions and adding entries (DataFormItems.cpp) -------------
    void ResetRootNodes();
    void ReloadItemDefinitions(bool newRoots);
    // The item folder to scan: empty for one that another user's link leads
    // to, which the user is told of (once in a start-up).
    std::string ItemFolderToScan(const std::string& folder);
    bool LoadItemDefinitionFile(const std::string& path, bool resetRoots);
    bool IsItemFileExcluded(const std::string& displayName) const;
    void ActionReloadItemDefsExecute(QObject* sender);
    void ActionEditItemsExecute(QObject* sender);
    void ActionExploreAppItemDefsExecute(QObject* sender);
    void ActionExploreUserItemDefsExecute(QObject* sender);
    void ActionQuickAddExecute(QObject* sender);
    // Adding an entry: each puts its new entry first under ByDateNode and
    // returns it, or returns null when nothing was added. The item through
    // the quantity dialog and, for a reward, the check against the balance.
    HNodeT* AddEntryForItem(const HNodeT* item);
    // A free label and points value through the quantity dialog.
    HNodeT* AddQuickCustomEntry();
    void FinishAddedEntry(HNodeT* node);
private:
    // While a reload merges its files, the debug page is written once at the
    // end instead of after every file.
    bool ItemLoadBatched = false;
    bool ItemDumpPending = false;
    // True while start-up runs. It reads the item files twice (its own read,
    // then the reload of the options): the broken files (and refused item
    // folders) told of meanwhile, so that each is told once; a request to
    // show the window waits for it.
    bool StartUpRunning = false;
    std::set<std::string> BrokenItemFilesTold;
public:

    // ---- options, start-up and settings (DataFormSettings.cpp) ---------------
    // The options the program acts on. The options dialog edits a copy.
    OptionValues Options;
    // ConfigFolder + ProgramIdName + ".ini"
    std::string SettingsFileName;
    // Where the program's own files are taken from at start-up; empty for the
    // running program's folder (tests give a folder of their own).
    std::string ProgramFolder;
    // The log named at start-up exists but could not be read. Until another
    // log takes its place no daily entry is made: it would end up saved over
    // that file, or under a name asked for in the middle of the start-up.
    bool StartLogLoadFailed = false;
    // The last log the settings named when it was not there at start-up (on
    // a stick that is not plugged in): the default log stands in, while the
    // settings go on naming this one until the user works in another
    // (MakeCurrentLogTheLast). Meanwhile the day's points wait for it. Empty
    // when there is none.
    std::string MissingLastLog;
    // What start-up has to tell the user, shown in one message once it is
    // done (a log argument that is no file, a missing last log).
    std::vector<std::string> StartUpNotices;
    // A log argument that names nothing: start-up takes the last log in its
    // place without a word, a second start that hands over says why it
    // opened nothing.
    std::string MissingCommandLineLog;
    // This copy holds the configuration folder's lock (the running copy for
    // it): it alone tidies up what killed saves of its files left there.
    bool OwnsConfigFolder = false;
    // The user was told that others can write the configuration folder; kept
    // in the settings so that it is told once, and forgotten once the folder
    // is the user's alone again.
    bool SharedConfigFolderTold = false;
    void ActionOptionsExecute(QObject* sender);
    void ApplyOptions();
    void ApplyStartWithWindows();
    void CheckDailyPoints();
    void AddDailyPointsEntries();
    std::string GetLastEditedItemFile() const;
    void SetLastEditedItemFile(const std::string& path);
    void rsPropSaver_DataFormGetUserProperty(QObject* sender, const std::string& name, std::string& value);
    void rsPropSaver_DataFormSetUserProperty(QObject* sender, const std::string& name, const std::string& value);
    void RunStartUpSequence();
    // False when the configuration folder or a first-run copy failed;
    // ConfigFolderProblem then says what went wrong first.
    bool SetupFolders();
    // The program's folder, the configuration folder and whether the copy is
    // portable; false when no configuration folder can be written.
    // RefusedConfigFolders then lists the folders passed over for another
    // user's link on the way to them.
    bool FindConfigFolder();
    std::vector<RefusedConfigFolder> RefusedConfigFolders;
    // The configuration folder of a copy that is neither portable nor told
    // of another folder.
    std::string StandardConfigFolder() const;
    void SetSettingsFileNames();
    // Adds a start-up notice, once, when users other than this one can write
    // the configuration folder.
    void NoteSharedConfigFolder();
    void LoadItemDefinitionsAndLog();
    // False when the settings file is there but cannot be read; the settings
    // keep their defaults and SettingsProblem says so.
    bool LoadSettings();
    // False when the settings file cannot be written (SettingsProblem says so)
    // or the log, saved too when it has changes, cannot be saved.
    bool SaveSettings();
    // What went wrong in the last SetupFolders and with the settings file
    // last; empty when nothing did. A settings file that cannot be written is
    // also told on the status line, with the reason.
    std::string ConfigFolderProblem;
    std::string SettingsProblem;
private:
    // Adds the notice of a missing last log, then tells StartUpNotices in
    // one message (none once an exit has run) and the folders' and settings'
    // problems on the status line.
    void TellStartUpNotices();
public:

    // ---- update check (DataFormUpdateCheck.cpp) -------------------------------
    void ActionCheckForUpdatesExecute(QObject* sender);
    // Hands the check to the update tool, or runs the built-in check, for
    // this program and its folder. True when the tool took it over.
    bool LaunchUpdateCheck(const std::string& switches);

signals:
    // The exit ran: settings saved, the message loop told to end.
    void TerminateRequested();
    // The status line was given a text.
    void StatusTextChanged(const QString& text);
    // The tray greeting balloon was shown.
    void BalloonShown(const QString& title, const QString& text);
    // The loading splash was painted, its bar at percent.
    void LoadingSplashPainted(int percent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False where the desktop has no tray: "to the tray" then minimises.
    virtual bool TrayAvailable() const;

    void BuildComponents();
    void BuildActions();
    // Each area enables and connects the actions whose work it holds.
    void ConnectLogFileActions();
    void ConnectItemActions();
    void ConnectSettingsActions();
    void ConnectUpdateCheckActions();
    void ConnectPrintActions();
    void BuildMenus();
    void MoveTopActionsPanel(QWidget* page);
    void ShowTrayBalloon();

    bool MinimizingToTray = false;
    bool FittingTopPanel = false;
    // Window messages being handled (they come from other programs).
    int OutsideRequests = 0;
    bool ShowAfterStartUp = false;
    // An open asked for from outside while start-up was running: done once
    // it is over.
    struct OutsideOpen {
        std::string path;
        LogOpenAnswer answer;
    };
    std::optional<OutsideOpen> OpenAfterStartUp;
    // The lock of the current log's file, held while it is this copy's log.
    // See SettlingBeforeLoad.
    bool Settling = false;
    platform::FileLock LogLock;
    // The log's entries after an exit asked for from outside: its own file
    // when it can be written, else a recovery file.
    bool SaveLogUnattended();
    // Asked at an exit the user asked for, after the log could not be saved.
    std::string ExitSaveQuestion() const;
    // Writes a recovery file "<name>-recovered-<time><extension>" with write
    // in the first recovery folder that takes it, and note (its recovered
    // file filled in) in that folder's note file. The path written; empty
    // when none could be. problems gets a line for each folder that failed,
    // or, once a file is written, for a note that could not be.
    using RecoveryWriter = std::function<bool(const std::string& path, std::string& why)>;
    std::string WriteRecoveryFile(const std::string& name, const std::string& extension, RecoveryNote note,
                                  const RecoveryWriter& write, std::string& problems);
    // Owns the lists' data sources. The window deletes them first of all, while
    // the lists they show still exist.
    std::vector<std::unique_ptr<HNodeDevXCDataSource>> TreeDataSources;
};

// The main window (one per program).
extern TDataForm* DataForm;

// The exit runs once per process; true until it has.
bool ExitPending();
// Tests make several windows in one process: lets start-up and exit run again.
void ResetProcessOnceFlags();
// The command line as the bytes it was given (a log's path need not be
// UTF-8, which the application's own arguments cannot keep). main hands it
// over once the application has taken its own options out; without it the
// window reads the application's arguments. argc 0 forgets it.
void SetCommandLineArguments(int argc, const char* const* argv);
// The family of the main window's font: "Tahoma" when it is among the
// installed families, else empty (the desktop's font).
QString WindowFontFamily(const QStringList& installedFamilies);
// head, then ": " and the reason a save or read gave, without the "Could not
// save '<path>': " it may begin with; head alone when there is no reason.
std::string FailureText(const std::string& head, const std::string& path, const std::string& reason);
// Why path cannot be a diary log: "could not be found ...", "is a folder ..."
// or "is not a regular file ..."; empty for a regular file.
std::string NotALogFileReason(const std::string& path);
// True when the clock line must be rewritten: only the minute is compared.
bool ClockMinuteChanged(int16_t lastMinute, TDateTime now, int16_t& minute);
