#include "DataFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <memory>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "FileSystem.h"
#include "Hnodes_devexpress_bridge.h"
#include "LoadingSplash.h"
#include "NodeKeys.h"
#include "Nxutils_mini.h"
#include "PointsFormat.h"
#include "QtText.h"
#include "Statistics.h"
#include "UserPrompts.h"

// Diary log files and statistics of the main window.

namespace {

const char* const kLoadedPrefix = "Loaded Diary Log File ";
const char* const kLogFilter = "log xml files (*.logxml)|*.logxml|all files (*.*)|*.*";
const char* const kLogExtension = ".logxml";
const char* const kOpenTitle = "Select the Diary Log File to open and make current..";
const char* const kSaveAsTitle =
    "Select the new name to save this Diary Log File as (any existing contents will be erased)..";
const char* const kNewTitle =
    "Pick a name for the new Diary Log File (if you choose an existing file it will be erased)..";
const char* const kSelectFirstText = "Please select a node first.";
const char* const kCannotDeleteText = "This node cannot be deleted.";
const char* const kModifyText = "Sorry, this feature is not supported yet.\r\n\r\n You can either delete this entry or "
                                "edit your .logxml file manually to modify it.";

// The folder part of a path, with its trailing '/'; empty when it has none.
std::string FolderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the log file at path, which this copy may open, did not load: a file
// that was read but holds no diary log, or no file at all, is no log.
LogOpenResult ReadFailure(const std::string& path)
{
    if (!NotALogFileReason(path).empty())
        return LogOpenResult::NotALog;
    return ::access(path.c_str(), R_OK) == 0 ? LogOpenResult::NotALog : LogOpenResult::Failed;
}

// Dialogs hand back what the user typed; the program keeps absolute paths.
std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return path;
    std::string folder = current.string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + path;
}

UserPromptsT::FileRequest LogFileRequest(const std::string& title, bool forSaving, const std::string& currentLogFile,
                                         const std::string& configFolder)
{
    UserPromptsT::FileRequest request;
    request.title = title;
    request.filter = kLogFilter;
    request.defaultExt = kLogExtension;
    request.overwritePrompt = forSaving;
    if (!currentLogFile.empty()) {
        request.initialDir = FolderPart(currentLogFile);
        if (forSaving)
            request.fileName = currentLogFile;
    } else {
        request.initialDir = configFolder;
    }
    return request;
}

// Widgets show lines with LF ends; the text itself (file, clipboard) keeps CR LF.
QString DisplayText(const std::string& text)
{
    QString shown = ToQString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// "&1 /path": the first nine get their digit as the shortcut.
QString RecentMenuCaption(int position, const std::string& path)
{
    QString shownPath = ToQString(path);
    shownPath.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString number = QString::number(position);
    const QString marked = position < 10 ? QLatin1Char('&') + number
                                         : number.left(number.size() - 1) + QLatin1Char('&') + number.right(1);
    return marked + QLatin1Char(' ') + shownPath;
}

// Notes that the window system asked a window to be drawn again.
class ExposeWatch final : public QObject {
public:
    explicit ExposeWatch(QWindow* window) : window_(window)
    {
        if (window_)
            window_->installEventFilter(this);
    }
    ~ExposeWatch() override
    {
        if (window_)
            window_->removeEventFilter(this);
    }
    ExposeWatch(const ExposeWatch&) = delete;
    ExposeWatch& operator=(const ExposeWatch&) = delete;

    bool exposed = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            exposed = true;
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWindow> window_;
};

// The longest the window system is given to take away a dialog that has
// just closed over the window.
constexpr int kSettleMilliseconds = 250;

// A dialog or a menu has just closed over the window, and a long load is
// about to hold the program up. The window manager takes the dialog away in
// a moment of its own; the window is drawn once that has happened (or the
// moment is over), so the dialog's image does not stay on it during the
// load. Nothing the user does is handled meanwhile, and requests from outside
// wait (SettlingBeforeLoad).
void PaintBeforeLongLoad(QWidget& window)
{
    if (!window.isVisible())
        return;
    const ExposeWatch watch(window.windowHandle());
    const QDeadlineTimer deadline(kSettleMilliseconds);
    const QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    QCoreApplication::processEvents(flags);
    while (!watch.exposed && !deadline.hasExpired()) {
        QThread::msleep(5);
        QCoreApplication::processEvents(flags);
    }
    window.repaint();
}

}  // namespace

std::string FailureText(const std::string& head, const std::string& path, const std::string& reason)
{
    if (reason.empty())
        return head;
    // The safe save names the file first; head has named it already.
    const std::string named = "Could not save '" + path + "': ";
    return head + ": " + (reason.rfind(named, 0) == 0 ? reason.substr(named.size()) : reason);
}

std::string NotALogFileReason(const std::string& path)
{
    switch (platform::GetFileKind(path)) {
    case platform::FileKind::File:
        return std::string();
    case platform::FileKind::Folder:
        return "is a folder, not a file";
    case platform::FileKind::Other:
        return "is not a regular file (it is a pipe or a device)";
    case platform::FileKind::Missing:
        break;
    }
    return "could not be found (it may be on a drive that is not connected)";
}

void TDataForm::ConnectLogFileActions()
{
    for (QAction* action : {ActionOpenLogFile, ActionSaveLogFileAs, ActionNewLogFile, ActionCopyStatsToClipboard,
                            ActionHistoryItemDelete, ActionHistoryItemEdit})
        action->setEnabled(true);
    connect(ActionOpenLogFile, &QAction::triggered, this, [this] { ActionOpenLogFileExecute(ActionOpenLogFile); });
    connect(ActionSaveLogFileAs, &QAction::triggered, this,
            [this] { ActionSaveLogFileAsExecute(ActionSaveLogFileAs); });
    connect(ActionNewLogFile, &QAction::triggered, this, [this] { ActionNewLogFileExecute(ActionNewLogFile); });
    connect(ActionCopyStatsToClipboard, &QAction::triggered, this,
            [this] { ActionCopyStatsToClipboardExecute(ActionCopyStatsToClipboard); });
    connect(ActionHistoryItemDelete, &QAction::triggered, this,
            [this] { ActionHistoryItemDeleteExecute(ActionHistoryItemDelete); });
    connect(ActionHistoryItemEdit, &QAction::triggered, this,
            [this] { ActionHistoryItemEditExecute(ActionHistoryItemEdit); });
    RebuildRecentLogMenu();
}

// ---------------------------------------------------------------------------
// The current log file

void TDataForm::SetCurrentLogFile(const std::string& path)
{
    Diary.SetCurrentFile(path);
    // A log standing in for a missing one does not take its place silently.
    SetLastLogFileName(MissingLastLog.empty() ? path : MissingLastLog);
}

void TDataForm::MakeCurrentLogTheLast()
{
    // A log whose file could not be read (or that has no file yet) never
    // replaces the one remembered: once its entries have a file of their own,
    // that file does.
    if (Diary.NeedsFileName())
        return;
    MissingLastLog.clear();
    SetLastLogFileName(CurrentLogFile);
}

std::string TDataForm::LastLogFileName() const
{
    return FromKeptText(LabeledEdit_LastLogFileName->text(), LastLogFileShown, LastLogFileKept);
}

void TDataForm::SetLastLogFileName(const std::string& path)
{
    LabeledEdit_LastLogFileName->setText(ToQString(path));
    LastLogFileKept = path;
    LastLogFileShown = LabeledEdit_LastLogFileName->text();
}

bool TDataForm::LogFileUnread() const
{
    return Diary.FileUnread();
}

bool TDataForm::LoadLogFile(const std::string& path, bool refresh, LogLoadFailure* failure)
{
    if (!LogsNode)
        return false;
    // A log that takes a while to load says so meanwhile; the splash goes
    // once the log is shown.
    std::unique_ptr<LoadingSplash> splash = ShowLoadingSplashFor(path);
    LoadProgressT progress;
    if (splash)
        progress = [this, shown = splash.get()](std::size_t done, std::size_t total) {
            if (shown->SetProgress(done, total))
                emit LoadingSplashPainted(shown->Bar->value());
        };
    // The file is read apart first, so a file that cannot be read leaves the
    // current log (and whatever a later save writes) as it was. A log another
    // copy of the program has open stays its alone.
    platform::FileLock lock;
    // What is no file cannot be read either: it is told as such, not as a
    // lock that could not be made beside it.
    const bool mayWrite = platform::GetFileKind(path) != platform::FileKind::File || MayWriteLogFile(path, lock);
    DiaryDocument::PendingLog loaded = mayWrite ? Diary.ReadFile(path, progress) : nullptr;
    if (!loaded) {
        splash.reset();
        const std::string& reason = Diary.ErrorText();
        const std::string message =
            "Could not load Diary Log File " + path + (reason.empty() ? "" : "\r\n\r\n" + reason);
        if (!failure) {
            Prompts().ShowMessage(message);
            return false;
        }
        failure->result = mayWrite ? ReadFailure(path) : LogOpenResult::HeldElsewhere;
        failure->message = message;
        return false;
    }
    KeepLogFileLock(lock, path);
    // Known to be a log only now: temporary files beside any other file
    // (notes.txt opened by mistake) are another program's.
    RemoveLeftoversBesideLog(path);
    SwitchToLog(std::move(loaded), path, kLoadedPrefix, refresh);
    return true;
}

std::unique_ptr<LoadingSplash> TDataForm::ShowLoadingSplashFor(const std::string& path)
{
    const platform::FileStamp file = platform::GetFileStamp(path);
    if (!file.valid || file.size < LoadingSplashFromBytes)
        return nullptr;
    // Until the load begins: showing the splash before the main loop runs
    // handles the events waiting too (Qt does so for splash windows).
    struct SettlingScope {
        bool& settling;
        explicit SettlingScope(bool& flag) : settling(flag) { settling = true; }
        ~SettlingScope() { settling = false; }
        SettlingScope(const SettlingScope&) = delete;
        SettlingScope& operator=(const SettlingScope&) = delete;
    } settling(Settling);
    PaintBeforeLongLoad(*this);
    auto splash = std::make_unique<LoadingSplash>(ToQString("Loading Diary Log File " + FileNamePart(path) + ".."), this);
    emit LoadingSplashPainted(splash->Bar->value());
    return splash;
}

void TDataForm::ShowKeptLogAndRebindLists(DiaryDocument::PendingLog kept, const std::string& path,
                                          bool statisticsOfKept)
{
    Diary.ReplaceNodes(std::move(kept));
    NoteLogShown(path, kLoadedPrefix);
    if (statisticsOfKept) {
        BindTreeLists(true);
        // The entries are those the last walk counted: only the periods
        // move with the clock.
        RecountStatistics(NowDateTime(), Statistics);
        NoteStatisticsComputed();
        FinishStatistics();
        return;
    }
    // The statistics and the lists only read the log: one is computed while
    // the other is rebuilt.
    UpdateStatisticsWhile([this] { BindTreeLists(true); });
}

void TDataForm::SwitchToLog(DiaryDocument::PendingLog log, const std::string& path, const std::string& statusPrefix,
                            bool refresh)
{
    if (refresh && LogSource)
        LogSource->BeginRefresh();
    Diary.Adopt(std::move(log), path);
    // The log it replaced, and what reading this one took, are free now:
    // that memory goes back to the system.
    malloc_trim(0);
    NoteLogShown(path, statusPrefix);
    UpdateStatistics();
    if (refresh && LogSource) {
        // Ending the refresh rebuilds the rows from the new nodes.
        LogSource->EndRefresh();
        LogRowsRevision = Diary.NodesRevision();
        LogSource->ExpandAll();
    }
}

void TDataForm::NoteLogShown(const std::string& path, const std::string& statusPrefix)
{
    SetCurrentLogFile(path);
    AddToRecentLogFiles(path);
    UpdateCaption(path);
    SetStatusText(statusPrefix + path + (LeftoversProblem.empty() ? "" : " - " + LeftoversProblem));
    LeftoversProblem.clear();
}

bool TDataForm::SaveLogFile(const std::string& path)
{
    platform::FileLock lock;
    if (!MayWriteLogFile(path, lock) || !Diary.Save(path)) {
        NoteLogSaveFailed(path);
        return false;
    }
    KeepLogFileLock(lock, path);
    NoteLogSaved(path);
    return true;
}

void TDataForm::NoteLogSaved(const std::string& path)
{
    SetCurrentLogFile(path);
    AddToRecentLogFiles(path);
    UpdateCaption(path);
    // A statistics file that could not be written stays on the status line.
    SetStatusText("Saved Diary Log File " + path + (StatsFileProblem.empty() ? "" : " - " + StatsFileProblem) +
                  (LeftoversProblem.empty() ? "" : " - " + LeftoversProblem));
    LeftoversProblem.clear();
}

void TDataForm::NoteLogSaveFailed(const std::string& path)
{
    SetStatusText(FailureText("Could not save Diary Log File " + path, path, Diary.ErrorText()));
}

void TDataForm::UpdateCaption(const std::string& path)
{
    setWindowTitle(ToQString(ProgramTitle + " - " + FileNamePart(path)));
}

void TDataForm::AddToRecentLogFiles(const std::string& path)
{
    MRUFiles.Add(path);
    RebuildRecentLogMenu();
}

void TDataForm::RebuildRecentLogMenu()
{
    if (!MRUMenu)
        return;
    // A click on an entry rebuilds this menu while the entry's own signal
    // runs, so the old entries go later.
    for (QAction* old : MRUMenu->actions()) {
        MRUMenu->removeAction(old);
        old->deleteLater();
    }
    const std::vector<std::string>& items = MRUFiles.Items();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string path = items[i];
        auto* item = new QAction(RecentMenuCaption(static_cast<int>(i) + 1, path), MRUMenu);
        item->setObjectName(QStringLiteral("MRUFilesItem%1").arg(i));
        item->setData(ToQString(path));
        connect(item, &QAction::triggered, this, [this, path] { MRUFilesMRUItemClick(MRUMenu, path); });
        MRUMenu->addAction(item);
    }
    MRUMenu->setEnabled(!items.empty());
}

// ---------------------------------------------------------------------------
// Saving

void TDataForm::SetLogModified(bool modified, bool saveNow)
{
    Diary.SetModified(modified);
    if (modified && saveNow)
        SaveLogIfModified();
}

bool TDataForm::SaveLogIfModified()
{
    if (!LogModified)
        return true;
    return SaveLog();
}

bool TDataForm::SaveLog()
{
    // A file whose content never reached memory (it could not be read) is
    // never written over unasked: the user picks the name, told why first.
    if (!Diary.NeedsFileName())
        return SaveLogFile(CurrentLogFile);
    const std::string unread = UnreadLogFile();
    if (!unread.empty())
        Prompts().ShowMessage("The Diary Log File " + unread +
                              " could not be read, so it is left as it is.\r\n\r\n"
                              "Your entries need a file of their own: please choose a name for a new Diary Log File.");
    return SaveLogFileAs();
}

std::string TDataForm::UnreadLogFile() const
{
    if (LogFileUnread())
        return CurrentLogFile;
    if (StartLogLoadFailed && CurrentLogFile.empty())
        return StartLogFile;
    return std::string();
}

bool TDataForm::SaveLogFileAs()
{
    std::string chosen;
    SaveNameCancelled = false;
    if (!Prompts().PromptSaveFile(LogFileRequest(kSaveAsTitle, true, CurrentLogFile, ConfigFolder), chosen)) {
        SaveNameCancelled = true;
        // A cancelled name is a save that did not happen: never a silent one.
        if (LogModified)
            SetStatusText("The Diary Log has changes that are not saved in a file yet.");
        return false;
    }
    if (!SaveLogFile(AbsolutePath(chosen)))
        return false;
    MakeCurrentLogTheLast();
    return true;
}

// ---------------------------------------------------------------------------
// The file actions

void TDataForm::ActionOpenLogFileExecute(QObject*)
{
    if (!SaveLogIfModified())
        return;
    std::string chosen;
    if (!Prompts().PromptOpenFile(LogFileRequest(kOpenTitle, false, CurrentLogFile, ConfigFolder), chosen))
        return;
    OpenLogFile(AbsolutePath(chosen));
}

LogOpenResult TDataForm::OpenLogFile(const std::string& path, LogLoadFailure* failure)
{
    if (!LoadLogFile(path, true, failure))
        return failure ? failure->result : LogOpenResult::Failed;
    MakeCurrentLogTheLast();
    return LogOpenResult::Opened;
}

void TDataForm::OpenLogFromOutside(const std::string& path, LogOpenAnswer answer)
{
    if (!ExitPending()) {
        answer(LogOpenResult::Exiting);
        return;
    }
    if (StartUpRunning) {
        if (OpenAfterStartUp) {
            answer(LogOpenResult::Busy);
            return;
        }
        OpenAfterStartUp = OutsideOpen{path, std::move(answer)};
        ShowFromOutside();
        return;
    }
    ShowFromOutside();
    // The user is in the middle of something else (a question, the editor,
    // the options, a menu of the log's entries): the log is not swapped under it.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        answer(LogOpenResult::Busy);
        return;
    }
    // As the File menu does before it asks for the file.
    SaveNameCancelled = false;
    const bool saved = SaveLogIfModified();
    // An exit asked for meanwhile (a name was being asked for) has saved
    // what it keeps: no log is opened after it.
    if (!ExitPending()) {
        answer(LogOpenResult::Exiting);
        return;
    }
    if (!saved) {
        answer(SaveNameCancelled ? LogOpenResult::Declined : LogOpenResult::Failed);
        return;
    }
    LogLoadFailure failure;
    answer(OpenLogFile(path, &failure));
    if (!failure.message.empty())
        Prompts().ShowMessage(failure.message);
}

void TDataForm::ActionSaveLogFileAsExecute(QObject*)
{
    SaveLogFileAs();
}

void TDataForm::ActionNewLogFileExecute(QObject*)
{
    if (!SaveLogIfModified())
        return;
    std::string chosen;
    if (!Prompts().PromptSaveFile(LogFileRequest(kNewTitle, true, CurrentLogFile, ConfigFolder), chosen))
        return;
    if (!LogsNode)
        return;
    const std::string path = AbsolutePath(chosen);
    // The empty log goes to disk first; the log in memory is given up only
    // once its successor exists.
    platform::FileLock lock;
    DiaryDocument::PendingLog fresh = MayWriteLogFile(path, lock) ? Diary.WriteNewFile(path) : nullptr;
    if (!fresh) {
        NoteLogSaveFailed(path);
        return;
    }
    KeepLogFileLock(lock, path);
    SwitchToLog(std::move(fresh), path, "Saved Diary Log File ", true);
    MakeCurrentLogTheLast();
}

void TDataForm::MRUFilesMRUItemClick(QObject*, const std::string& path)
{
    if (!SaveLogIfModified())
        return;
    OpenLogFile(AbsolutePath(path));
}

// ---------------------------------------------------------------------------
// Entries of the log list

HNodeT* TDataForm::FocusedLogEntry()
{
    if (!LogSource || GetActiveDataSource() != LogSource)
        return nullptr;
    HNodeT* node = LogSource->GetFocusedNode();
    if (!node) {
        Prompts().ShowMessage(kSelectFirstText);
        return nullptr;
    }
    if (!node->properties.Has(nodekey::kLabel)) {
        Prompts().ShowMessage(kCannotDeleteText);
        return nullptr;
    }
    return node;
}

void TDataForm::ActionHistoryItemDeleteExecute(QObject*)
{
    HNodeT* node = FocusedLogEntry();
    if (!node)
        return;
    HNodeT* parent = node->parent;
    // What the entry takes out of statistics that show the log, read while
    // it is still there.
    const CountedRemovalT removal = StatisticsRevision == Diary.NodesRevision()
                                        ? PlanRemoval(node, LogsNode, ByDateNode, Statistics)
                                        : CountedRemovalT();
    if (!Diary.DeleteEntry(node)) {
        Prompts().ShowMessage(kCannotDeleteText);
        return;
    }
    FinishDeletedEntry(parent, LogSource, removal);
}

void TDataForm::ActionHistoryItemEditExecute(QObject*)
{
    if (FocusedLogEntry())
        Prompts().ShowMessage(kModifyText);
}

void TDataForm::FinishDeletedEntry(HNodeT* parent, HNodeDevXCDataSource* source, const CountedRemovalT& removal)
{
    MakeCurrentLogTheLast();
    if (LogRowsFollowedDeletion) {
        LogRowsFollowedDeletion = false;
        NoteLogRowsFollowed();
    } else {
        RefreshLogView();
    }
    PendingFocusNode = parent;
    UpdateStatisticsUnlessTakenIn(ApplyRemoval(removal, NowDateTime(), Statistics));
    if (parent && source)
        source->FocusNode(parent);
    SetLogModified(true, true);
}

// ---------------------------------------------------------------------------
// Statistics

void TDataForm::UpdateStatistics()
{
    ComputeStatistics();
    FinishStatistics();
}

void TDataForm::UpdateStatisticsUnlessTakenIn(bool takenIn)
{
    if (!takenIn) {
        UpdateStatistics();
        return;
    }
    NoteStatisticsComputed();
    FinishStatistics();
}

void TDataForm::UpdateStatisticsWhile(const std::function<void()>& alongside)
{
    const TDateTime now = NowDateTime();
    std::jthread computing;
    try {
        computing = std::jthread([this, now] { ::ComputeStatistics(LogsNode, ByDateNode, now, Statistics); });
    } catch (const std::system_error&) {
        // No thread to be had: one after the other.
        UpdateStatistics();
        alongside();
        return;
    }
    alongside();
    computing.join();
    NoteStatisticsComputed();
    FinishStatistics();
}

void TDataForm::NoteStatisticsComputed()
{
    LastTotalPoints = Statistics.Balance();
    StatisticsRevision = Diary.NodesRevision();
}

void TDataForm::FinishStatistics()
{
    ShowStatistics();
    // A file that could not be written stops nothing: the problem stays on
    // the status line.
    if (!SaveStatsFile())
        SetStatusText(StatsFileProblem);
    RebuildChart(Statistics.chart);
}

void TDataForm::ComputeStatistics()
{
    ::ComputeStatistics(LogsNode, ByDateNode, NowDateTime(), Statistics);
    NoteStatisticsComputed();
}

void TDataForm::AddEntryToStatistics(HNodeT* node, int points, TDateTime date)
{
    // The sums now count an entry the last walk did not: only a walk makes
    // them a recount's base again.
    StatisticsRevision.reset();
    Statistics.buckets.Manager().AddEntryToAll(node, date, points);
}

void TDataForm::ShowStatistics()
{
    const int total = Statistics.Balance();
    const QString caption = ToQString(FormatPointsWithUnit(total, false));
    LabelPoints->setText(caption);
    QPalette palette = LabelPoints->palette();
    const QPalette standard = QApplication::palette(LabelPoints);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText,
                         LabelPointsColour(total) == BalanceColourT::Red ? QColor(Qt::red)
                                                                         : standard.color(group, QPalette::WindowText));
    LabelPoints->setPalette(palette);
    QFont font = LabelPoints->font();
    font.setPointSize(LabelFontSize(static_cast<int>(caption.size())));
    LabelPoints->setFont(font);

    StaticTextUpperStats->setText(DisplayText(QuickSummaryText(Statistics.buckets, ShowAsCurrency)));
    // The balance's size from its length, smaller where the window is narrow.
    FitTopPanel();
    // "Since" heads the all-time totals: the first entry they count, or now
    // when there is none.
    const TDateTime since = std::isnan(Statistics.oldestEntry) ? ClockNow : Statistics.oldestEntry;
    StatsText = BuildStatsText(ProgramTitle, ClockNow, since, Statistics.buckets, ShowAsCurrency);
    MemoStats->setPlainText(DisplayText(StatsText));
}

bool TDataForm::SaveStatsFile()
{
    const std::string name = StatsFileNameFor(CurrentLogFile, ConfigFolder);
    // Before the folders are known there is no place for the file, and
    // nothing failed.
    if (name.empty() || name[0] != '/')
        return true;
    // Beside a log only the copy holding its lock writes: the statistics
    // file of another copy's log (or of one this run could not read) stays
    // as that file's own.
    if (!CurrentLogFile.empty() && !MayWriteBesideCurrentLog()) {
        StatsFileProblem.clear();
        return true;
    }
    std::string reason;
    if (WriteStatsFile(name, StatsText, &reason)) {
        StatsFileProblem.clear();
        return true;
    }
    StatsFileProblem = FailureText("Could not write the statistics file " + name, name, reason);
    return false;
}

void TDataForm::ActionCopyStatsToClipboardExecute(QObject*)
{
    QGuiApplication::clipboard()->setText(ToQString(StatsText));
}

std::string TDataForm::FormatPoints(int value) const
{
    return ::FormatPoints(value, ShowAsCurrency);
}

std::string TDataForm::FormatPointsWithUnit(int value, bool capitalized) const
{
    return ::FormatPointsWithUnit(value, capitalized, ShowAsCurrency);
}

std::string TDataForm::GetPointsUnitWord(bool capitalized) const
{
    return ::GetPointsUnitWord(capitalized, ShowAsCurrency);
}
