// The diary log files and the statistics of the main window, driven through
// the window's own actions with scripted dialogs and a fixed clock; every file
// on disk is checked after the step that writes it.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "DataFormFixture.h"
#include "DataFormUnit.h"
#include "DiaryTestFiles.h"
#include "Hnodes.h"
#include "Hnodes_devexpress_bridge.h"
#include "LoadingSplash.h"
#include "LogGenerator.h"
#include "QtText.h"
#include "Statistics.h"

namespace {

// Day and month names come from the system locale: fixed before anything asks.
const bool g_localeFixed = [] {
    // Runs during static initialisation, before the fixture builds the window, so the day and
    // month names in the statistics text and the clock line come out in English.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

// Wednesday 13 March 2024, 6:00pm.
const TDateTime kNow = 45364.75;

// One diary entry as written to a test log; every value is kept as text, so a test can also write
// values that are not numbers, such as "abc" or "soon".
struct Entry {
    const char* label;
    const char* points;  // null: no "Points"
    const char* date;    // null: no "Date"
};

// The exact bytes expected in a log file written with no entries: only the root and the by-date
// element with its category. New-log and delete-everything tests compare the file on disk with
// this byte for byte.
const char* const kEmptyLogBytes =
    "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n"
    "<Root>\r\n"
    "    <ByDate>\r\n"
    "        <Category>By Date</Category>\r\n"
    "    </ByDate>\r\n"
    "</Root>\r\n";

// A log file as the program writes it: the by-date element, entries newest first.
void WriteLog(const std::string& path, const std::vector<Entry>& entries)
{
    // Entries are written in the order given. Callers list them newest first, which is the order
    // the window shows under the by-date node.
    testfiles::LogFile log;
    for (const Entry& e : entries) {
        // Label always comes first; Points and Date follow only when given, so a test can leave
        // either one out.
        testfiles::Props props = {{"Label", e.label}};
        if (e.points)
            props.emplace_back("Points", e.points);
        if (e.date)
            props.emplace_back("Date", e.date);
        log.Entry(props);
    }
    log.Write(path);
}

class LogFilesTest : public DataFormFixture {
protected:
    // The clock is fixed in two places: the global override and the window's own clock. Both read
    // 45364.75, which is Wednesday 13 March 2024 at 6:00pm because 0.75 of a day is 18 hours.
    void SetUp() override
    {
        // Refers to the locale flag so the environment is set before the window reads it.
        ASSERT_TRUE(g_localeFixed);
        DataFormFixture::SetUp();
        SetNowOverride(kNow);
        form->ClockNow = kNow;
        // Binds the lists to the tree. LoadingBeforeTheListsAreBoundShowsTheLogOnceTheyAre sets
        // the fixture up again without this call to check loading before binding.
        form->BindTreeLists();
        logA = dir.file("a.logxml");
        logB = dir.file("b.logxml");
        // Log A's total is 10 + (-4) = 6, the LastTotalPoints several tests expect after loading
        // it. Walk is today and Cinema is earlier, so the list is newest first.
        WriteLog(logA, {{"Walk", "10", "45364.5"}, {"Cinema", "-4", "45300.5"}});
        // Log B has one entry. After a failed open it lets tests tell, through Labels(), which
        // log's entries are in memory.
        WriteLog(logB, {{"Swim", "7", "45364.25"}});
        // A regular file where a folder is needed: writes below it fail, also for root.
        testenv::WriteFile(dir.file("plain.txt"), "x");
        // The path goes through a regular file, so creating anything under it fails with "Not a
        // directory", even for a user who may write anywhere.
        unwritable = dir.file("plain.txt") + "/log.logxml";
    }

    // Labels of the by-date node's children from first to last. An empty list when no by-date node
    // exists yet.
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (HNodeT* n = form->ByDateNode ? form->ByDateNode->firstChild : nullptr; n; n = n->nextSibling)
            labels.push_back(n->properties.GetString("Label", ""));
        return labels;
    }

    // An entry added the way adding one ends: first under the by-date node,
    // then marked and saved.
    HNodeT* AddEntry(const std::string& label, const std::string& points)
    {
        // Dated 45364.6, which is today at 2:24pm and before the fixed now. This makes the entry
        // count in today's statistics, and putting it first keeps the list newest first.
        auto* node = new HNodeT(&form->MainTree);
        node->properties.SetString("TypeStr", "LogEntry");
        node->properties.SetString("Label", label);
        node->properties.SetString("Points", points);
        node->properties.SetString("Date", "45364.6");
        // Only puts the node in the tree. The entry is not marked as modified and nothing is
        // saved; each test decides that afterwards through SetLogModified.
        form->ByDateNode->PrependChild(node);
        return node;
    }

    std::string Status() const { return FromQString(form->StatusLine->text()); }
    // The status line after a save to unwritable: what failed, and why.
    // Not even the log's lock can be made there.
    std::string UnwritableStatus() const
    {
        // Built from unwritable three times: the failed save names the log file, then its lock
        // file (the log path plus ".lock"), then the log again.
        return "Could not save Diary Log File " + unwritable + ": The lock file '" + unwritable +
               ".lock' cannot be made or opened (Not a directory). Without its lock the Diary Log File " + unwritable +
               " counts as open in another copy of Tarnwick, so it is left as it is.";
    }
    std::string Caption() const { return FromQString(form->windowTitle()); }

    std::string logA;
    std::string logB;
    std::string unwritable;
};

// ---- actions and menus ------------------------------------------------------------------

TEST_F(LogFilesTest, FileAndEntryActionsAreEnabledAndTheRecentMenuFollowsTheList)
{
    // Each action is checked on its own, and the object name in the failure message tells which
    // one is off.
    for (QAction* a : {form->ActionOpenLogFile, form->ActionSaveLogFileAs, form->ActionNewLogFile,
                       form->ActionCopyStatsToClipboard, form->ActionHistoryItemDelete, form->ActionHistoryItemEdit})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(form->ButtonCopyStatsToClipboard->isEnabled());
    EXPECT_TRUE(form->PopupMenuHistory->actions().contains(form->ActionHistoryItemDelete));
    EXPECT_TRUE(form->PopupMenuHistory->actions().contains(form->ActionHistoryItemEdit));
    // With nothing in the recent list, the menu starts disabled and empty.
    EXPECT_FALSE(form->MRUMenu->isEnabled());
    EXPECT_TRUE(form->MRUMenu->actions().isEmpty());

    form->MRUFiles.Add("/x/one.logxml");
    form->MRUFiles.Add("/x/Tom & Jerry.logxml");
    // The menu is rebuilt on request from the list, newest first, so the second path added becomes
    // item 1.
    form->RebuildRecentLogMenu();
    EXPECT_TRUE(form->MRUMenu->isEnabled());
    ASSERT_EQ(form->MRUMenu->actions().size(), 2);
    // A single '&' in a path is doubled so the menu shows it as written instead of taking it as a
    // shortcut mark. The "&1"/"&2" prefix puts the shortcut on the item's number.
    EXPECT_EQ(form->MRUMenu->actions()[0]->text(), QStringLiteral("&1 /x/Tom && Jerry.logxml"));
    EXPECT_EQ(form->MRUMenu->actions()[1]->text(), QStringLiteral("&2 /x/one.logxml"));
}

// ---- opening ------------------------------------------------------------------------------

TEST_F(LogFilesTest, OpenAsksWithTheOpenDialogAndMakesTheFileCurrent)
{
    // The title shows only the program's name until a log is current, then adds " - " and the
    // log's file name, as checked below.
    EXPECT_EQ(Caption(), "Tarnwick");
    // The scripted dialog answers this open with log A; each trigger uses up one answer.
    prompts.openAnswers = {logA};
    form->ActionOpenLogFile->trigger();

    ASSERT_EQ(prompts.openRequests.size(), 1u);
    const UserPromptsT::FileRequest& request = prompts.openRequests[0];
    EXPECT_EQ(request.title, "Select the Diary Log File to open and make current..");
    EXPECT_EQ(request.filter, "log xml files (*.logxml)|*.logxml|all files (*.*)|*.*");
    EXPECT_EQ(request.defaultExt, ".logxml");
    // With no current log, the open dialog starts in the configuration folder.
    EXPECT_EQ(request.initialDir, configFolder);
    EXPECT_EQ(request.fileName, "");
    EXPECT_FALSE(request.overwritePrompt);

    EXPECT_EQ(form->CurrentLogFile, logA);
    EXPECT_EQ(FromQString(form->LabeledEdit_LastLogFileName->text()), logA);
    EXPECT_EQ(Caption(), "Tarnwick - a.logxml");
    EXPECT_EQ(Status(), "Loaded Diary Log File " + logA);
    EXPECT_FALSE(form->LogModified);
    EXPECT_EQ(Labels(), std::vector<std::string>({"Walk", "Cinema"}));
    // 10 + (-4) from log A's two entries.
    EXPECT_EQ(form->LastTotalPoints, 6);
    EXPECT_EQ(form->MRUFiles.Items(), std::vector<std::string>({logA}));
    // The list shows the by-date row and the two entries, expanded.
    EXPECT_EQ(form->LogSource->GetRecordCount(), 3);
    EXPECT_TRUE(form->cxvtlLog->isExpanded(form->LogSource->IndexOfRow(0)));
    EXPECT_TRUE(prompts.messages.empty());

    // The next dialog starts in the current log's folder.
    prompts.openAnswers = {std::nullopt};
    form->ActionOpenLogFile->trigger();
    // Now that a log is current, the dialog starts in that log's folder, given with a trailing
    // slash.
    EXPECT_EQ(prompts.openRequests.back().initialDir, dir.path() + "/");
    EXPECT_EQ(form->CurrentLogFile, logA);
}

TEST_F(LogFilesTest, OpenSavesUnsavedEntriesFirstAndStopsWhenThatFails)
{
    // The second argument is true here and in most loads. The one test that passes false loads the
    // log before the lists are bound.
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    AddEntry("Run", "3");
    // Marked as modified but not saved yet, so the open has unsaved entries to deal with first.
    form->SetLogModified(true, false);
    prompts.openAnswers = {logB};
    form->ActionOpenLogFile->trigger();
    EXPECT_EQ(form->CurrentLogFile, logB);
    // Run is found in log A's file, so the entry was written to the old log before log B was
    // loaded.
    EXPECT_NE(testenv::ReadFile(logA).find("<Label>Run</Label>"), std::string::npos);

    // The current log cannot be written: the entries stay and nothing is opened.
    form->SetCurrentLogFile(unwritable);
    AddEntry("Row", "2");
    form->SetLogModified(true, false);
    prompts.openAnswers = {logA};
    form->ActionOpenLogFile->trigger();
    // Still one request: when the save fails, the open dialog is never shown.
    EXPECT_EQ(prompts.openRequests.size(), 1u);
    EXPECT_EQ(form->CurrentLogFile, unwritable);
    EXPECT_TRUE(form->LogModified);
    // Row is still in front of log B's Swim, so neither log A nor an empty log was loaded over
    // them.
    EXPECT_EQ(Labels(), std::vector<std::string>({"Row", "Swim"}));
    EXPECT_EQ(Status(), UnwritableStatus());
}

TEST_F(LogFilesTest, ARelativePathFromADialogIsMadeAbsolute)
{
    // The working folder is changed so the bare names given by the dialogs resolve under the test
    // folder. It is put back before any check, so a failed check cannot leave it changed.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    prompts.openAnswers = {"b.logxml"};
    form->ActionOpenLogFile->trigger();
    prompts.saveAnswers = {"c.logxml"};
    form->ActionSaveLogFileAs->trigger();
    std::filesystem::current_path(before);
    // Both paths in the recent list are absolute, the saved-as copy first.
    EXPECT_EQ(form->MRUFiles.Items(), std::vector<std::string>({dir.file("c.logxml"), logB}));
    EXPECT_EQ(form->CurrentLogFile, dir.file("c.logxml"));
    EXPECT_TRUE(testenv::PathExists(dir.file("c.logxml")));
}

// A file that cannot be read as a diary log: the log in memory, its file and
// everything shown about it stay as they were, and the user is told why.
TEST_F(LogFilesTest, AFailedLoadKeepsTheCurrentLogAndItsFile)
{
    // One file that cannot be loaded and the text the error message must contain for it.
    struct BadFile {
        const char* name;
        const char* bytes;  // null: the file does not exist
        const char* reason;
    };
    const BadFile cases[] = {
        {"missing.logxml", nullptr, "Failed to open file"},
        {"empty.logxml", "", "could not be loaded by TinyXml lib"},
        {"text.logxml", "this is no xml at all", "could not be loaded by TinyXml lib"},
        {"broken.logxml", "<?xml version=\"1.0\" ?>\r\n<Root>\r\n<ByDate>\r\n<LogEntry>",
         "could not be loaded by TinyXml lib"},
        {"noroot.logxml", "<?xml version=\"1.0\" ?>\r\n<Other><ByDate><Category>By Date</Category></ByDate></Other>",
         "Could not find starting node in xml file labeled: Root"},
        {"items.itemxml",
         "<?xml version=\"1.0\" ?>\r\n<Root><Activities><Item><Label>Walk</Label><Points>5</Points></Item>"
         "</Activities></Root>",
         "it has no \"ByDate\" element"},
    };
    // The bytes log A holds now. Its .bak must match them after the later save, which shows the
    // failed loads never wrote to it.
    const std::string original = testenv::ReadFile(logA);
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    // A marker status. It must survive every failed load, which shows a failed load does not
    // change the status line.
    form->SetStatusText("before");
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.bytes)
            testenv::WriteFile(path, c.bytes);
        // Cleared for each case so that exactly one message can be required from each failed open.
        prompts.messages.clear();
        prompts.openAnswers = {path};
        form->ActionOpenLogFile->trigger();

        ASSERT_EQ(prompts.messages.size(), 1u);
        // rfind with position 0 finds the text only at the start: the message must begin with the
        // path, a blank line, and then the reason.
        EXPECT_EQ(prompts.messages[0].rfind("Could not load Diary Log File " + path + "\r\n\r\n", 0), 0u);
        EXPECT_NE(prompts.messages[0].find(c.reason), std::string::npos) << prompts.messages[0];
        EXPECT_EQ(form->CurrentLogFile, logA);
        EXPECT_EQ(Caption(), "Tarnwick - a.logxml");
        EXPECT_EQ(Status(), "before");
        EXPECT_EQ(form->MRUFiles.Items(), std::vector<std::string>({logA}));
        // Log A's entries, total and three rows stay exactly as loaded, whichever way the file
        // failed.
        EXPECT_EQ(Labels(), std::vector<std::string>({"Walk", "Cinema"}));
        EXPECT_EQ(form->LastTotalPoints, 6);
        EXPECT_EQ(form->LogSource->GetRecordCount(), 3);
    }
    // The next change saves the whole log, never a nearly empty one.
    AddEntry("Run", "3");
    // The second argument true saves at once, to log A. Walk and Cinema in the file show the log
    // in memory was never emptied by a failed load.
    form->SetLogModified(true, true);
    const std::string saved = testenv::ReadFile(logA);
    for (const char* label : {"<Label>Run</Label>", "<Label>Walk</Label>", "<Label>Cinema</Label>"})
        EXPECT_NE(saved.find(label), std::string::npos) << label;
    // The save keeps what the file held before as a .bak, and that is still log A's content as
    // first written.
    EXPECT_EQ(testenv::ReadFile(logA + ".bak"), original);
}

// Entries the statistics cannot fully read still load; nothing crashes.
TEST_F(LogFilesTest, OddEntriesLoadAndCountWhereTheyCan)
{
    const std::string path = dir.file("odd.logxml");
    // Each entry goes wrong in one way: a far future date, points that are not a number, no
    // points, a date before year 1, no date, and a date that is not a number.
    WriteLog(path, {{"Future", "10", "1e12"},
                    {"Text points", "abc", "45364.5"},
                    {"No points", nullptr, "45364.5"},
                    {"Far past", "-3", "-1e9"},
                    {"No date", "5", nullptr},
                    {"Bad date", "20", "soon"}});
    ASSERT_TRUE(form->LoadLogFile(path, true));
    EXPECT_EQ(Labels().size(), 6u);
    // Dated before year 1, the far past entry is before even the all-time start.
    EXPECT_EQ(form->LastTotalPoints, 35);
    // The only dated-today entry with points is "Text points", which is worth nothing. So today's
    // earnings are the 10 from the future entry, and nothing is spent.
    EXPECT_EQ(form->Statistics.buckets.PointsThisDay().earned, 10);  // only the future entry is in today's period
    EXPECT_EQ(form->Statistics.buckets.PointsThisDay().spent, 0);
    EXPECT_EQ(FromQString(form->LabelPoints->text()), "35 points");
    // "Since" names the earliest counted entry, clamped to the calendar.
    EXPECT_NE(form->StatsText.find("Since Jan 01, 0001:\r\n"), std::string::npos) << form->StatsText;

    // A log saved with no entries at all (an empty by-date element) is a log.
    const std::string bare = dir.file("bare.logxml");
    // The by-date element is self-closing and has no Category child. Loading must still give a
    // by-date node, with "By Date" filled in.
    testenv::WriteFile(bare, "<?xml version=\"1.0\" ?>\r\n<Root>\r\n<ByDate />\r\n</Root>\r\n");
    ASSERT_TRUE(form->LoadLogFile(bare, true));
    EXPECT_TRUE(Labels().empty());
    ASSERT_NE(form->ByDateNode, nullptr);
    EXPECT_EQ(form->ByDateNode->properties.GetString("Category", ""), "By Date");
    EXPECT_EQ(form->LastTotalPoints, 0);
}

TEST_F(LogFilesTest, LoadingBeforeTheListsAreBoundShowsTheLogOnceTheyAre)
{
    // Rebuilds the fixture without binding the lists, so the log is loaded into the tree first and
    // shown only when BindTreeLists runs afterwards.
    DataFormFixture::TearDown();
    DataFormFixture::SetUp();
    // False here, and the lists are not bound yet.
    ASSERT_TRUE(form->LoadLogFile(logA, false));
    EXPECT_EQ(Labels(), std::vector<std::string>({"Walk", "Cinema"}));
    form->BindTreeLists();
    // Binding afterwards shows the by-date row and log A's two entries.
    EXPECT_EQ(form->LogSource->GetRecordCount(), 3);
}

// A log from the splash's size on, opened from the File menu or the recent
// list, shows a splash with its name and a bar while it loads, painted at
// once, from an empty bar to a full one; the splash is gone when the log is
// shown, and so is the busy cursor. A smaller log, or one that cannot be
// read, leaves no splash behind.
TEST_F(LogFilesTest, ALargeLogShowsThatItIsLoading)
{
    const std::string large = dir.file("large.logxml");
    // 20000 entries, about the size at which a splash is worth showing.
    ASSERT_TRUE(benchsupport::WriteDiaryLog(large, 20000));
    // The threshold is set to exactly this file's size, so this log shows a splash and the smaller
    // logs A and B do not.
    form->LoadingSplashFromBytes = static_cast<std::int64_t>(std::filesystem::file_size(large));
    // What a handler of the paint signal saw at one paint of the splash.
    struct Painted {
        bool visible;
        std::string message;
        int percent;
    };
    std::vector<Painted> painted;
    // Runs at each paint of the splash. It checks that the splash is a top-level window and that
    // the busy cursor is set while it shows.
    QObject::connect(form, &TDataForm::LoadingSplashPainted, [&](int percent) {
        const auto* splash = form->findChild<LoadingSplash*>();
        ASSERT_NE(splash, nullptr);
        EXPECT_TRUE(splash->isWindow());
        // With no override cursor set, the arrow is compared, so a missing busy cursor fails the
        // check instead of dereferencing null.
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                  Qt::WaitCursor);
        painted.push_back({splash->isVisible(), FromQString(splash->Message->text()), percent});
    });
    // Shared checks after each large open, from the first paint at 0 % to the last at 100 %. The
    // splash and the busy cursor must be gone afterwards. The list of paints is cleared so the
    // next open starts fresh.
    const auto expectShownThenGone = [&](const char* how) {
        SCOPED_TRACE(how);
        ASSERT_GE(painted.size(), 2u);
        EXPECT_EQ(painted.front().percent, 0);
        EXPECT_EQ(painted.back().percent, 100);
        for (const Painted& p : painted) {
            EXPECT_TRUE(p.visible);
            // The splash names only the file, not its folder, followed by two dots.
            EXPECT_EQ(p.message, "Loading Diary Log File large.logxml..");
        }
        EXPECT_EQ(form->findChild<LoadingSplash*>(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(Labels().size(), 20000u);
        painted.clear();
    };

    prompts.openAnswers = {large};
    form->ActionOpenLogFile->trigger();
    expectShownThenGone("opened");
    // Log A is below the threshold: loading it paints no splash.
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    EXPECT_TRUE(painted.empty());
    // Calls the recent-list handler directly with the large path, the same way choosing it from
    // the menu does.
    form->MRUFilesMRUItemClick(form->MRUMenu, large);
    expectShownThenGone("recent");

    // The first 1,000,000 bytes of the large log followed by 2,000,000 '<' characters, which
    // cannot be read as XML.
    testenv::WriteFile(large, testenv::ReadFile(large).substr(0, 1000000) + std::string(2000000, '<'));
    // A threshold of 1 makes the splash show for any file that is not empty.
    form->LoadingSplashFromBytes = 1;
    EXPECT_FALSE(form->LoadLogFile(large, true));
    // The splash was painted before the load failed, and it is removed afterwards together with
    // the busy cursor. The one message is the load error.
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(form->findChild<LoadingSplash*>(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(prompts.messages.size(), 1u);
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    // Watches the widget through an event filter. The filter is installed on the widget passed in,
    // so only that widget's paints are counted.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Passes every event on unchanged, so counting never stops a paint.
        return QObject::eventFilter(watched, event);
    }
};

// The file dialog or the recent-files menu closes over the window: the
// window is drawn again before a long load holds the program up, so the
// dialog's image does not stay on it while the log loads.
TEST_F(LogFilesTest, TheWindowIsDrawnAgainBeforeALogLoads)
{
    const std::string large = dir.file("large.logxml");
    ASSERT_TRUE(benchsupport::WriteDiaryLog(large, 2000));
    // A threshold of 1 makes both the large log and the small log A show a splash, so each way of
    // opening has a first splash paint to check against.
    form->LoadingSplashFromBytes = 1;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
    // Only the central widget's paints are counted, so the splash's own paints do not count as the
    // window being drawn again.
    PaintCounter counter(form->centralWidget());
    int paintsBefore = 0;
    std::vector<bool> drawnBeforeLoad;
    // The splash shows as the load begins. (It may be painted again at 0 %
    // while the load runs, when the machine is slow.)
    bool loadBegun = false;
    // Records, at the first splash paint of each open only, whether the window got a paint after
    // paintsBefore was taken.
    QObject::connect(form, &TDataForm::LoadingSplashPainted, [&](int) {
        if (!loadBegun)
            drawnBeforeLoad.push_back(counter.paints > paintsBefore);
        loadBegun = true;
    });
    const std::pair<const char*, std::function<void()>> opens[] = {
        {"the file dialog",
         [&] {
             prompts.openAnswers = {large};
             form->ActionOpenLogFile->trigger();
         }},
        {"the recent files", [&] { form->MRUFilesMRUItemClick(form->MRUMenu, logA); }},
    };
    for (const auto& [how, open] : opens) {
        SCOPED_TRACE(how);
        // Every paint the window was waiting for is done.
        QTest::qWait(50);
        paintsBefore = counter.paints;
        drawnBeforeLoad.clear();
        loadBegun = false;
        open();
        // Exactly one first splash paint, and the window had been drawn again before it.
        EXPECT_EQ(drawnBeforeLoad, std::vector<bool>{true});
    }
}

// While the window is drawn before a long load, the window system's events
// are handled: a close of the window asked for just then waits until the load
// has begun, and never runs inside it.
TEST_F(LogFilesTest, ACloseAskedForWhileTheWindowIsDrawnWaitsForTheLoad)
{
    const std::string large = dir.file("large.logxml");
    ASSERT_TRUE(benchsupport::WriteDiaryLog(large, 2000));
    form->LoadingSplashFromBytes = 1;
    // Closing then hides or minimises the window instead of ending the program, so the window can
    // still be checked afterwards.
    form->Options.closeToTray = true;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
    // Counts the window as closed when it is hidden or minimised, whichever the close to tray
    // does.
    const auto closed = [this] { return !form->isVisible() || form->isMinimized(); };
    // Whether the close had run, at each paint of the splash from the load's
    // beginning to its end.
    std::vector<bool> closedWhileLoading;
    QObject::connect(form, &TDataForm::LoadingSplashPainted,
                     [&](int) { closedWhileLoading.push_back(closed()); });
    // Queued to run the next time events are processed. That happens while the window is drawn
    // again before the load, and the close must wait until the load has begun.
    QTimer::singleShot(0, form, [this] { form->close(); });
    ASSERT_TRUE(form->LoadLogFile(large, true));
    ASSERT_FALSE(closedWhileLoading.empty());
    // At every splash paint the window was still open, so the close never ran during the load.
    EXPECT_EQ(closedWhileLoading, std::vector<bool>(closedWhileLoading.size(), false));
    // Then the close is done.
    QTRY_VERIFY_WITH_TIMEOUT(closed(), 60000);
}

// ---- saving -------------------------------------------------------------------------------

TEST_F(LogFilesTest, SaveAsWritesTheLogUnderTheChosenName)
{
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    const std::string target = dir.file("copy.logxml");
    prompts.saveAnswers = {target};
    form->ActionSaveLogFileAs->trigger();

    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    const UserPromptsT::FileRequest& request = prompts.saveRequests[0];
    EXPECT_EQ(request.title,
              "Select the new name to save this Diary Log File as (any existing contents will be erased)..");
    EXPECT_EQ(request.filter, "log xml files (*.logxml)|*.logxml|all files (*.*)|*.*");
    EXPECT_EQ(request.defaultExt, ".logxml");
    EXPECT_EQ(request.initialDir, dir.path() + "/");
    // The dialog is filled in with the current log's path, and asking before overwriting is on.
    EXPECT_EQ(request.fileName, logA);
    EXPECT_TRUE(request.overwritePrompt);

    // Writes exactly what log A holds. The target is new, so there is no older content to keep as
    // .bak.
    EXPECT_EQ(testenv::ReadFile(target), testenv::ReadFile(logA));
    EXPECT_FALSE(testenv::PathExists(target + ".bak"));
    EXPECT_EQ(form->CurrentLogFile, target);
    EXPECT_EQ(Caption(), "Tarnwick - copy.logxml");
    EXPECT_EQ(Status(), "Saved Diary Log File " + target);
    // The saved-as file becomes current and moves to the top of the recent list, ahead of log A.
    EXPECT_EQ(form->MRUFiles.Items(), std::vector<std::string>({target, logA}));

    // Under its own name: rewritten in place, the previous content kept as .bak.
    const std::string before = testenv::ReadFile(target);
    AddEntry("Run", "3");
    prompts.saveAnswers = {target};
    // Saving under the current name again rewrites the file. Its previous bytes go to .bak and the
    // new entry goes into the file.
    EXPECT_TRUE(form->SaveLogFileAs());
    EXPECT_EQ(testenv::ReadFile(target + ".bak"), before);
    EXPECT_NE(testenv::ReadFile(target).find("<Label>Run</Label>"), std::string::npos);

    // Cancelled: nothing happens.
    prompts.saveAnswers = {std::nullopt};
    EXPECT_FALSE(form->SaveLogFileAs());
    EXPECT_EQ(form->CurrentLogFile, target);
}

TEST_F(LogFilesTest, SaveWithoutANameAsksForOne)
{
    AddEntry("Run", "3");
    const std::string target = dir.file("first.logxml");
    prompts.saveAnswers = {target};
    // No log is current in a fresh window, so saving first asks for a name, starting in the
    // configuration folder with an empty file name.
    form->SetLogModified(true, true);
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].initialDir, configFolder);
    EXPECT_EQ(prompts.saveRequests[0].fileName, "");
    EXPECT_FALSE(form->LogModified);
    EXPECT_EQ(form->CurrentLogFile, target);
    EXPECT_NE(testenv::ReadFile(target).find("<Label>Run</Label>"), std::string::npos);

    // A cancelled name dialog is a failed save.
    form->SetCurrentLogFile("");
    AddEntry("Row", "1");
    form->SetLogModified(true, true);
    // The failed save keeps the entry marked as modified, and a direct save attempt reports false.
    EXPECT_TRUE(form->LogModified);
    EXPECT_FALSE(form->SaveLogIfModified());
}

TEST_F(LogFilesTest, ACancelledNameLeavesAStatusThatTheEntryIsNotSaved)
{
    form->SetCurrentLogFile("");
    AddEntry("Run", "3");
    // The name dialog is cancelled. The entry stays unsaved and the status line says so.
    prompts.saveAnswers = {std::nullopt};
    form->SetLogModified(true, true);
    EXPECT_TRUE(form->LogModified);
    EXPECT_EQ(Status(), "The Diary Log has changes that are not saved in a file yet.");
}

TEST_F(LogFilesTest, AFailedSaveIsReportedAndKeepsTheEntries)
{
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    form->SetCurrentLogFile(unwritable);
    AddEntry("Run", "3");
    form->SetLogModified(true, true);
    EXPECT_TRUE(form->LogModified);
    EXPECT_EQ(Status(), UnwritableStatus());
    EXPECT_EQ(form->CurrentLogFile, unwritable);
    // The title and the recent list still show log A, the last file that was actually loaded or
    // saved, not the name that failed.
    EXPECT_EQ(Caption(), "Tarnwick - a.logxml");
    // The new entry sits in front of log A's two, and none is lost.
    EXPECT_EQ(Labels(), std::vector<std::string>({"Run", "Walk", "Cinema"}));
    EXPECT_EQ(form->MRUFiles.Items(), std::vector<std::string>({logA}));

    // The next save tries again and succeeds once the name is good.
    const std::string good = dir.file("good.logxml");
    // Only the name changes. The entry is still marked as modified, so the next save writes it
    // there.
    form->SetCurrentLogFile(good);
    EXPECT_TRUE(form->SaveLogIfModified());
    EXPECT_FALSE(form->LogModified);
    EXPECT_NE(testenv::ReadFile(good).find("<Label>Run</Label>"), std::string::npos);
}

// A save that fails says why on the status line: a name the file cannot hold,
// or the system's reason for an I/O failure; the file keeps what it held.
TEST_F(LogFilesTest, AFailedSaveSaysWhy)
{
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    const std::string before = testenv::ReadFile(logA);

    HNodeT* odd = AddEntry("Odd", "5");
    // A type name with a space cannot be an XML element name, so the whole save fails and the file
    // keeps its old bytes.
    odd->properties.SetString("TypeStr", "Log Entry");
    form->SetLogModified(true, true);
    EXPECT_TRUE(form->LogModified);
    EXPECT_EQ(Status(), "Could not save Diary Log File " + logA +
                            ": Xml save error: 'Log Entry' cannot be used as an xml element name.");
    EXPECT_EQ(testenv::ReadFile(logA), before);
    // Removes the odd entry and shows the list again, so that only the size limit below makes the
    // next save fail.
    ASSERT_TRUE(form->Diary.DeleteEntry(odd));
    form->RefreshLogView();

    // More than the file system takes (here: the limit of a file's size).
    AddEntry(std::string(8000, 'x'), "1");
    {
        // The limit lasts only for this block. The save after the block, with no limit, succeeds.
        testenv::FileSizeLimit limit(4096);
        EXPECT_FALSE(form->SaveLogIfModified());
    }
    // The save writes a temporary file first, named after the log with ".tmp." and a suffix. The
    // status line names that file and the system's reason for the failure.
    EXPECT_EQ(Status().rfind("Could not save Diary Log File " + logA + ": writing the temporary file '" + logA +
                                 ".tmp.",
                             0),
              0u)
        << Status();
    EXPECT_NE(Status().find("' failed (File too large)."), std::string::npos) << Status();
    EXPECT_EQ(testenv::ReadFile(logA), before);
    // The temporary file is removed after the failure, and log A's bytes are unchanged.
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
    EXPECT_TRUE(form->SaveLogIfModified());
}

// ---- exit ----------------------------------------------------------------------------------

TEST_F(LogFilesTest, AtExitUnsavedEntriesAreOfferedAnotherPlace)
{
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    form->SetCurrentLogFile(unwritable);
    AddEntry("Run", "3");
    form->SetLogModified(true, false);

    // Yes, a place that fails too, Yes again, a good place.
    const std::string rescue = dir.file("rescue.logxml");
    // Two yes answers. The first save place is under a regular file and fails, and the second,
    // rescue, works.
    prompts.yesNoAnswers = {true, true};
    prompts.saveAnswers = {dir.file("plain.txt") + "/other.logxml", rescue};
    // Returns true once the entries are saved at the second place. Only the first question is
    // checked, for the failed path it names.
    EXPECT_TRUE(form->SaveLogBeforeExit());
    ASSERT_EQ(prompts.questions.size(), 2u);
    EXPECT_NE(prompts.questions[0].find("could not be saved to " + unwritable), std::string::npos);
    EXPECT_FALSE(form->LogModified);
    EXPECT_NE(testenv::ReadFile(rescue).find("<Label>Run</Label>"), std::string::npos);

    // Nothing unsaved: nothing is asked.
    EXPECT_TRUE(form->SaveLogBeforeExit());
    EXPECT_EQ(prompts.questions.size(), 2u);
}

TEST_F(LogFilesTest, AnExitWithoutALogNameAsksForItOnceBeforeTheWarning)
{
    form->SetCurrentLogFile("");
    AddEntry("Run", "3");
    form->SetLogModified(true, false);
    // The name is cancelled, then the warning is answered no. The name dialog comes once, before
    // the single question.
    prompts.saveAnswers = {std::nullopt};
    prompts.yesNoAnswers = {false};
    // Exit is run through its action handler, as the menu would run it.
    form->ActionExitExecute(form->ActionExit);
    EXPECT_EQ(prompts.saveRequests.size(), 1u);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_NE(prompts.questions[0].find("Do you want to save them now?"), std::string::npos);
}

TEST_F(LogFilesTest, TheExitWarnsAndTheUserMayLetTheEntriesGo)
{
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    form->SetCurrentLogFile(unwritable);
    AddEntry("Run", "3");
    form->SetLogModified(true, false);
    prompts.yesNoAnswers = {false};
    // With a name that cannot be written, the warning offers another name. Answering no shows no
    // save dialog.
    form->ActionExitExecute(form->ActionExit);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_NE(prompts.questions[0].find("Do you want to save them under another name?"), std::string::npos);
    EXPECT_TRUE(prompts.saveRequests.empty());
    // Given up by the user: nothing later in the exit tries to save them again.
    EXPECT_FALSE(form->LogModified);
}

// ---- new log -------------------------------------------------------------------------------

TEST_F(LogFilesTest, NewLogIsWrittenFirstAndThenBecomesCurrent)
{
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    const std::string originalA = testenv::ReadFile(logA);
    const std::string originalB = testenv::ReadFile(logB);
    // Log B already exists, and its overwrite counts as confirmed because the dialog returns its
    // name.
    prompts.saveAnswers = {logB};  // an existing file, its overwrite confirmed in the dialog
    form->ActionNewLogFile->trigger();

    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].title,
              "Pick a name for the new Diary Log File (if you choose an existing file it will be erased)..");
    EXPECT_EQ(prompts.saveRequests[0].filter, "log xml files (*.logxml)|*.logxml|all files (*.*)|*.*");
    EXPECT_EQ(prompts.saveRequests[0].defaultExt, ".logxml");
    EXPECT_EQ(prompts.saveRequests[0].initialDir, dir.path() + "/");
    EXPECT_EQ(prompts.saveRequests[0].fileName, logA);
    EXPECT_TRUE(prompts.saveRequests[0].overwritePrompt);

    // The new log is written before it becomes current. Log B now holds the empty-log bytes, and
    // its old content is in .bak.
    EXPECT_EQ(testenv::ReadFile(logB), kEmptyLogBytes);
    EXPECT_EQ(testenv::ReadFile(logB + ".bak"), originalB);
    // Log A is not written: it had no unsaved entries.
    EXPECT_EQ(testenv::ReadFile(logA), originalA);
    EXPECT_EQ(form->CurrentLogFile, logB);
    EXPECT_EQ(Caption(), "Tarnwick - b.logxml");
    EXPECT_EQ(Status(), "Saved Diary Log File " + logB);
    EXPECT_TRUE(Labels().empty());
    EXPECT_EQ(form->LastTotalPoints, 0);
    EXPECT_EQ(FromQString(form->LabelPoints->text()), "0 points");
    // One record, the by-date row, now that the log is empty.
    EXPECT_EQ(form->LogSource->GetRecordCount(), 1);
    EXPECT_EQ(form->MRUFiles.Items(), std::vector<std::string>({logB, logA}));
    // The statistics went beside the new log, the old log's stayed.
    EXPECT_EQ(testenv::ReadFile(dir.file("b.summarystats.txt")), form->StatsText);
    EXPECT_NE(testenv::ReadFile(dir.file("a.summarystats.txt")), form->StatsText);
}

TEST_F(LogFilesTest, NewLogThatCannotBeWrittenLeavesTheOldLogCurrent)
{
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    // The new log cannot be written, so nothing is cleared: log A, its entries, its total and its
    // rows stay current.
    prompts.saveAnswers = {unwritable};
    form->ActionNewLogFile->trigger();
    EXPECT_EQ(Status(), UnwritableStatus());
    EXPECT_EQ(form->CurrentLogFile, logA);
    EXPECT_EQ(Caption(), "Tarnwick - a.logxml");
    EXPECT_EQ(Labels(), std::vector<std::string>({"Walk", "Cinema"}));
    EXPECT_EQ(form->LastTotalPoints, 6);
    EXPECT_EQ(form->LogSource->GetRecordCount(), 3);

    // Cancelled: nothing at all.
    prompts.saveAnswers = {std::nullopt};
    form->ActionNewLogFile->trigger();
    EXPECT_EQ(form->CurrentLogFile, logA);
    EXPECT_EQ(Labels().size(), 2u);

    // Unsaved entries that cannot be written: no name is even asked for.
    form->SetCurrentLogFile(unwritable);
    AddEntry("Run", "3");
    form->SetLogModified(true, false);
    const size_t asked = prompts.saveRequests.size();
    form->ActionNewLogFile->trigger();
    EXPECT_EQ(prompts.saveRequests.size(), asked);
    // Run plus log A's Walk and Cinema are all still there.
    EXPECT_EQ(Labels().size(), 3u);
}

// ---- the recent list ----------------------------------------------------------------------

TEST_F(LogFilesTest, RecentListKeepsTheTenLatestNewestFirst)
{
    std::vector<std::string> logs;
    // Loading twelve logs in order pushes the first two out of the list, which keeps ten.
    for (int i = 1; i <= 12; ++i) {
        logs.push_back(dir.file("log" + std::to_string(i) + ".logxml"));
        WriteLog(logs.back(), {{"Walk", "1", "45364.5"}});
        ASSERT_TRUE(form->LoadLogFile(logs.back(), true));
    }
    // The last ten loaded, newest first: log12 down to log3.
    std::vector<std::string> expected(logs.rbegin(), logs.rbegin() + 10);
    EXPECT_EQ(form->MRUFiles.Items(), expected);
    const QList<QAction*> items = form->MRUMenu->actions();
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(FromQString(items[0]->text()), "&1 " + logs[11]);
    // The tenth item is numbered "10", with the shortcut mark before the 0.
    EXPECT_EQ(FromQString(items[9]->text()), "1&0 " + logs[2]);

    // Choosing the second: it is loaded and goes to the top, the rest keep their order.
    items[1]->trigger();
    EXPECT_EQ(form->CurrentLogFile, logs[10]);
    expected = {logs[10], logs[11], logs[9], logs[8], logs[7], logs[6], logs[5], logs[4], logs[3], logs[2]};
    EXPECT_EQ(form->MRUFiles.Items(), expected);
    EXPECT_EQ(FromQString(form->MRUMenu->actions()[0]->text()), "&1 " + logs[10]);
    EXPECT_EQ(FromQString(form->MRUMenu->actions()[1]->text()), "&2 " + logs[11]);
}

TEST_F(LogFilesTest, ChoosingARecentLogSavesUnsavedEntriesFirst)
{
    // Loading B then A leaves the recent list as A, B, so item 1 below is log B.
    ASSERT_TRUE(form->LoadLogFile(logB, true));
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    AddEntry("Run", "3");
    form->SetLogModified(true, false);
    form->MRUMenu->actions()[1]->trigger();
    EXPECT_EQ(form->CurrentLogFile, logB);
    EXPECT_NE(testenv::ReadFile(logA).find("<Label>Run</Label>"), std::string::npos);

    // When they cannot be saved the chosen log is not loaded over them.
    form->SetCurrentLogFile(unwritable);
    AddEntry("Row", "2");
    form->SetLogModified(true, false);
    form->MRUFilesMRUItemClick(form->MRUMenu, logA);
    EXPECT_EQ(form->CurrentLogFile, unwritable);
    // Row sits in front of log B's Swim: log A was not loaded over the unsaved entry.
    EXPECT_EQ(Labels(), std::vector<std::string>({"Row", "Swim"}));
    EXPECT_TRUE(form->LogModified);
}

// ---- deleting and modifying entries ------------------------------------------------------

TEST_F(LogFilesTest, DeleteTheFocusedEntryRewritesTheFileAtOnce)
{
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    const std::string before = testenv::ReadFile(logA);
    // Delete and modify act only while the diary tab is showing.
    form->PageControl->setCurrentWidget(form->TabSheetDiary);

    // With no node focused, the user is told to pick one first.
    form->ActionHistoryItemDelete->trigger();
    EXPECT_EQ(prompts.messages, std::vector<std::string>({"Please select a node first."}));

    form->LogSource->FocusNode(form->ByDateNode);
    form->ActionHistoryItemDelete->trigger();
    EXPECT_EQ(prompts.messages.back(), "This node cannot be deleted.");

    HNodeT* walk = form->ByDateNode->firstChild;
    form->LogSource->FocusNode(walk);
    // Edit only shows a not-supported message and changes nothing.
    form->ActionHistoryItemEdit->trigger();
    EXPECT_EQ(prompts.messages.back(), "Sorry, this feature is not supported yet.\r\n\r\n You can either delete this "
                                       "entry or edit your .logxml file manually to modify it.");
    EXPECT_EQ(Labels().size(), 2u);

    const size_t messages = prompts.messages.size();
    form->ActionHistoryItemDelete->trigger();
    // No message comes before the delete: it acts at once.
    EXPECT_EQ(prompts.messages.size(), messages);  // no confirmation
    EXPECT_EQ(Labels(), std::vector<std::string>({"Cinema"}));
    // Focus moves to the by-date node, and that node is also kept as the node to focus later.
    EXPECT_EQ(form->LogSource->GetFocusedNode(), form->ByDateNode);
    EXPECT_EQ(form->PendingFocusNode, form->ByDateNode);
    // Only Cinema's -4 is left, and the total and the balance label follow it.
    EXPECT_EQ(form->LastTotalPoints, -4);
    EXPECT_EQ(FromQString(form->LabelPoints->text()), "-4 points");
    // Deleting saves at once: the file no longer has Walk, and its old content is in .bak.
    EXPECT_FALSE(form->LogModified);
    EXPECT_EQ(testenv::ReadFile(logA + ".bak"), before);
    EXPECT_EQ(testenv::ReadFile(logA).find("<Label>Walk</Label>"), std::string::npos);
    EXPECT_NE(testenv::ReadFile(logA).find("<Label>Cinema</Label>"), std::string::npos);
    // The by-date row plus Cinema.
    EXPECT_EQ(form->LogSource->GetRecordCount(), 2);
}

TEST_F(LogFilesTest, DeleteAndModifyActOnlyOnTheLogPage)
{
    ASSERT_TRUE(form->LoadLogFile(logA, true));
    form->PageControl->setCurrentWidget(form->TabSheetDiary);
    form->LogSource->FocusNode(form->ByDateNode->firstChild);
    // Switching to the statistics tab makes both actions do nothing, with no messages.
    form->PageControl->setCurrentWidget(form->TabSheetStats);
    form->ActionHistoryItemDelete->trigger();
    form->ActionHistoryItemEdit->trigger();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Labels().size(), 2u);
}

TEST_F(LogFilesTest, TheByDateNodeIsNeverDeletedEvenWithALabel)
{
    const std::string path = dir.file("labelled.logxml");
    // The by-date element carries its own Label. The delete must still recognise it as the by-date
    // node.
    testenv::WriteFile(path, "<?xml version=\"1.0\" ?>\r\n<Root><ByDate><Category>By Date</Category><Label>x</Label>"
                             "<LogEntry><Label>Walk</Label><Points>5</Points></LogEntry></ByDate></Root>\r\n");
    ASSERT_TRUE(form->LoadLogFile(path, true));
    form->PageControl->setCurrentWidget(form->TabSheetDiary);
    form->LogSource->FocusNode(form->ByDateNode);
    HNodeT* byDate = form->ByDateNode;
    form->ActionHistoryItemDelete->trigger();
    EXPECT_EQ(prompts.messages, std::vector<std::string>({"This node cannot be deleted."}));
    // The same node is still the by-date node, with its entry.
    EXPECT_EQ(form->ByDateNode, byDate);
    EXPECT_EQ(Labels(), std::vector<std::string>({"Walk"}));
}

// ---- statistics ---------------------------------------------------------------------------

TEST_F(LogFilesTest, StatisticsFillTheWindowAndTheFileBesideTheLog)
{
    const std::string path = dir.file("stats.logxml");
    // Dated around Wednesday 13 March 2024, 6:00pm: one in the future, today's entries including
    // midnight, this week from Monday 45362.0 (Sunday just before it), the first of March, and the
    // last moment of 2023.
    WriteLog(path, {{"Future", "100", "45400.5"},
                    {"Today", "120", "45364.5"},
                    {"Treat", "-20", "45364.6"},
                    {"Midnight", "1", "45364.0"},
                    {"Yesterday", "2", "45363.9999"},
                    {"Monday", "4", "45362.0"},
                    {"Sunday", "8", "45361.9999"},
                    {"First of March", "16", "45352.0"},
                    {"New Year's Eve", "-32", "45291.9999"}});
    ASSERT_TRUE(form->LoadLogFile(path, true));
    // Earned 251 = 100+120+1+2+4+8+16, spent 52 = 20+32. Each period counts the future entry. This
    // week: 100+120+1+2+4 = 227. Today, from 45364.0: 100+120+1 = 221. Last 7 days, from 45357.75:
    // 227+8 = 235. Last 24 hours, from 45363.75: 100+120+1+2 = 223. Only the -32 lies before this
    // year.
    const std::string expected =
        "Tarnwick Stats\r\n"
        "6:00pm - Wednesday - March 13 - 2024\r\n"
        "\r\n" +
        std::string(60, '-') + "\r\n" +
        "Since Dec 31, 2023:\r\n"
        " Total earned:\t251\r\n"
        " Total spent:\t52\r\n" +
        std::string(60, '-') + "\r\n" +
        "This Year:\t231 (251 - 20)\r\n"
        "This Month:\t231 (251 - 20)\r\n"
        "This Week:\t207 (227 - 20)\r\n"
        "Today:\t\t201 (221 - 20)\r\n" +
        std::string(60, '-') + "\r\n" +
        "Last 30 days:\t231 (251 - 20)\r\n"
        "Last 7 days:\t215 (235 - 20)\r\n"
        "Last 24 hours:\t203 (223 - 20)\r\n" +
        std::string(60, '-') + "\r\n";
    EXPECT_EQ(form->StatsText, expected);
    // The memo shows the same text with plain line ends.
    EXPECT_EQ(form->MemoStats->toPlainText(), ToQString(expected).replace("\r\n", "\n"));
    EXPECT_EQ(testenv::ReadFile(dir.file("stats.summarystats.txt")), expected);
    EXPECT_EQ(FromQString(form->StaticTextUpperStats->text()),
              "Total earned:\t251\nTotal spent:\t52\nThis Year:\t231 (251 - 20)\nThis Month:\t231 (251 - 20)\n"
              "This Week:\t207 (227 - 20)\nToday:\t\t201 (221 - 20)\n");
    // 251 - 52 = 199. Spent points are kept as a negative sum.
    EXPECT_EQ(form->LastTotalPoints, 199);
    EXPECT_EQ(form->Statistics.buckets.TotalPoints().earned, 251);
    EXPECT_EQ(form->Statistics.buckets.TotalPoints().spent, -52);

    form->ActionCopyStatsToClipboard->trigger();
    // Copying puts the full statistics text, with its CRLF line ends, on the clipboard.
    EXPECT_EQ(FromQString(QGuiApplication::clipboard()->text()), expected);
}

// The top panel at the first start's size: the clock line, the balance and
// the quick summary each get the room their text needs, none cut and none
// drawn over another, also with the sums of a 100,000-entry log.
TEST_F(LogFilesTest, TopPanelPartsFitAtTheFirstStartSize)
{
    struct Case {
        const char* name;
        // A number of generated entries, or 0 to use only the points below.
        int generatedEntries;          // a generated log, newest entry now; 0: the entries below
        std::vector<const char*> points;  // entries dated now
        bool currency;
    };
    const Case cases[] = {
        {"empty log", 0, {}, false},
        {"a 100,000-entry log", 100000, {}, false},
        {"a 100,000-entry log as money", 100000, {}, true},
        {"millions", 0, {"123456789", "-98765432"}, false},
        {"millions as money", 0, {"123456789", "-98765432"}, true},
        {"a deep debt", 0, {"-2000000000"}, false},
    };
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
    // The first start's width, 571. It must not change when the longer texts are shown.
    ASSERT_EQ(form->width(), 571);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->ShowAsCurrency = c.currency;
        // Each case starts from an empty by-date node, so the sums from the previous case are
        // gone.
        form->ForgetLogNodes();
        form->LogsNode->DeleteAllChildren();
        form->CreateByDateNode(form->LogsNode);
        if (c.generatedEntries > 0)
            benchsupport::FillDiaryLog(form->ByDateNode, c.generatedEntries, 1, kNow - 0.01);
        for (const char* points : c.points)
            AddEntry("Entry", points)->properties.SetString("Date", std::to_string(kNow - 0.01));
        form->UpdateStatistics();
        // Runs the layout the new texts caused before anything is measured.
        QCoreApplication::processEvents();

        EXPECT_EQ(form->width(), 571);
        const QRect panel = form->PanelTop->rect();
        std::vector<QRect> parts;
        for (const QLabel* label : {form->LabelClock, form->LabelPoints, form->StaticTextUpperStats}) {
            // The label's rectangle in the panel's coordinates. It must lie inside the panel and
            // must not overlap a label checked before it.
            const QRect shown(label->mapTo(form->PanelTop, QPoint(0, 0)), label->size());
            EXPECT_TRUE(panel.contains(shown)) << label->objectName().toStdString();
            // The text fits its label: nothing is cut.
            const QSize needed = QFontMetrics(label->font())
                                     .boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, label->text())
                                     .size();
            EXPECT_LE(needed.width(), label->width()) << label->objectName().toStdString();
            EXPECT_LE(needed.height(), label->height()) << label->objectName().toStdString();
            for (const QRect& other : parts)
                EXPECT_FALSE(shown.intersects(other)) << label->objectName().toStdString();
            parts.push_back(shown);
        }
    }
}

TEST_F(LogFilesTest, BalanceLabelTextColourAndSize)
{
    struct Case {
        const char* points;
        bool currency;
        const char* text;
        bool red;
        int size;
    };
    // The balance shows a minus in red. A wider number shrinks the bold font from 28 to 24 or 22
    // points. As money, points are cents: 1234 gives $12.34 and -150 gives $-1.50.
    const Case cases[] = {
        {nullptr, false, "0 points", false, 28},
        {"-5", false, "-5 points", true, 28},
        {"1234567", false, "1,234,567 points", false, 24},
        {"12345678", false, "12,345,678 points", false, 22},
        {"1234", true, "$12.34", false, 28},
        {"-150", true, "$-1.50", true, 28},
        {"123456789", true, "$1,234,567.89", false, 24},
    };
    // The palette's normal text colour, which every balance that is not negative must use.
    const QColor windowText = QApplication::palette(form->LabelPoints).color(QPalette::WindowText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        form->ShowAsCurrency = c.currency;
        form->ForgetLogNodes();
        form->LogsNode->DeleteAllChildren();
        form->CreateByDateNode(form->LogsNode);
        if (c.points)
            AddEntry("Entry", c.points);
        form->UpdateStatistics();
        EXPECT_EQ(FromQString(form->LabelPoints->text()), c.text);
        EXPECT_EQ(form->LabelPoints->palette().color(QPalette::WindowText), c.red ? QColor(Qt::red) : windowText);
        EXPECT_EQ(form->LabelPoints->font().pointSize(), c.size);
        EXPECT_TRUE(form->LabelPoints->font().bold());
    }
    // As money, 1254 gives $12.54, and the unit word becomes "Dollars".
    EXPECT_EQ(form->FormatPoints(1254), "$12.54");
    EXPECT_EQ(form->GetPointsUnitWord(true), "Dollars");
    form->ShowAsCurrency = false;
    EXPECT_EQ(form->FormatPointsWithUnit(1, false), "1 points");
    EXPECT_EQ(form->GetPointsUnitWord(true), "Points");
    // Without money, the unit word is "Points" or "points" depending on the argument.
    EXPECT_EQ(form->GetPointsUnitWord(false), "points");
}

TEST_F(LogFilesTest, WithoutALogTheStatisticsGoToTheConfigurationFolder)
{
    // With no log loaded, the statistics go to the configuration folder. The "since" line names
    // today, 13 March 2024, as there are no entries.
    form->UpdateStatistics();
    EXPECT_EQ(testenv::ReadFile(configFolder + "last.summarystats.txt"), form->StatsText);
    EXPECT_NE(form->StatsText.find("Since Mar 13, 2024:\r\n"), std::string::npos);
}

TEST_F(LogFilesTest, AStatisticsFileThatCannotBeWrittenStopsNothingElse)
{
    const std::string folder = dir.file("logs");
    const std::string path = folder + "/x.logxml";
    // The statistics file's name is taken by a folder, so it cannot be written.
    std::filesystem::create_directories(folder + "/x.summarystats.txt/inside");
    WriteLog(path, {{"Walk", "10", "45364.5"}});
    ASSERT_TRUE(form->LoadLogFile(path, true));
    const std::string failure =
        "Could not write the statistics file " + folder + "/x.summarystats.txt: it is not a regular file.";
    // The load itself succeeds. Only the status line reports the statistics failure, and the
    // balance and the current log are set as usual.
    EXPECT_EQ(Status(), failure);
    EXPECT_EQ(FromQString(form->LabelPoints->text()), "10 points");
    EXPECT_EQ(form->CurrentLogFile, path);

    // A deleted entry still reaches the log file.
    form->PageControl->setCurrentWidget(form->TabSheetDiary);
    form->LogSource->FocusNode(form->ByDateNode->firstChild);
    form->ActionHistoryItemDelete->trigger();
    // Deleting the only entry still rewrites the log as an empty log.
    EXPECT_EQ(testenv::ReadFile(path), kEmptyLogBytes);
    EXPECT_EQ(FromQString(form->LabelPoints->text()), "0 points");
    // The save that follows does not hide the failure.
    EXPECT_EQ(Status(), "Saved Diary Log File " + path + " - " + failure);
}

TEST_F(LogFilesTest, PathsWithAmpersandsReadAsTheyAre)
{
    const std::string path = dir.file("Tom & Jerry.logxml");
    // A log with no entries, at a path containing '&'.
    WriteLog(path, {});
    ASSERT_TRUE(form->LoadLogFile(path, true));
    // Status line and title show the '&' once, unlike the doubled form in menu texts.
    EXPECT_EQ(Status(), "Loaded Diary Log File " + dir.path() + "/Tom & Jerry.logxml");
    EXPECT_EQ(Caption(), "Tarnwick - Tom & Jerry.logxml");
}

}  // namespace
