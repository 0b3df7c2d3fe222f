/*
 * Checks the main data window against its expected behaviour: the page layout and look, the
 * actions and captions, the root nodes and list columns, message parsing and the
 * close/exit/session-end dispatch, the tray, the clock and status line, and list focus and column
 * fitting. TestForm lets each test choose whether a tray exists instead of asking the platform.
 * The DataFormTest fixture resets the once-per-run flags and any fixed "now" around every test, so
 * exit and balloon state cannot leak from one test into the next. FilledForm adds items and log
 * entries under the window's own root nodes and only then binds the lists, so the views see those
 * nodes.
 */
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "DataFormUnit.h"
#include "DateTimeUtil.h"
#include "Hnodes.h"
#include "Hnodes_devexpress_bridge.h"
#include "HnodesTestSupport.h"
#include "MessageChannel.h"
#include "ProgramForms.h"
#include "ProgramIcon.h"
#include "TabKeys.h"

namespace {

// The window with the desktop's tray under the test's control.
class TestForm : public TDataForm {
public:
    // The answer TrayAvailable gives. It starts false, so a test that never sets it runs as if the
    // desktop had no tray.
    bool tray = false;

private:
    // Overriding this makes tray tests independent of the platform, whose offscreen backend
    // reports no tray.
    bool TrayAvailable() const override { return tray; }
};

// Shared fixture: clears the process-wide once flags before and after each test, and drops any
// fixed clock a test may have set.
class DataFormTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcessOnceFlags(); }
    void TearDown() override
    {
        // Restores the real clock after tests that fix "now" with SetNowOverride, so later tests
        // do not read a stale time.
        ClearNowOverride();
        ResetProcessOnceFlags();
    }
};

using hnodestest::AddChild;

// Finds the child of parent whose TypeStr equals kind. Used to reach the Activities and Rewards
// nodes that the window builds under its root.
HNodeT* ChildOfKind(HNodeT* parent, const std::string& kind)
{
    return parent->FindChildByKeyValue("TypeStr", kind, false);
}

// Items and entries as the item files and the log give them.
struct FilledForm {
    // The window under test. The nodes below are added into its own tree.
    TestForm form;
    // Item with both PointsPerUnit and Name set, unlike swim, which has neither.
    HNodeT* walk = nullptr;
    HNodeT* swim = nullptr;
    // Reward item whose PointsPerUnit is negative (-100), matching its Cost of 100.
    HNodeT* cinema = nullptr;
    // Log entry whose Date value is one less than newer's, the only one with Comments.
    HNodeT* older = nullptr;
    HNodeT* newer = nullptr;

    // Builds one Outdoor section with two items, one reward, and two log entries under the by-date
    // node, then binds the lists.
    FilledForm()
    {
        HNodeT* activities = ChildOfKind(form.MainTree.root, "Activities");
        HNodeT* outdoor = AddChild(activities, {{"TypeStr", "Section"}, {"Category", "Outdoor"}});
        walk = AddChild(outdoor, {{"TypeStr", "Item"}, {"Label", "Walk"}, {"Description", "d"}, {"Reward", "5"},
                             {"PointsPerUnit", "5"}, {"Name", "walk"}});
        swim = AddChild(outdoor, {{"TypeStr", "Item"}, {"Label", "Swim"}, {"Description", "d"}, {"Reward", "9"}});
        HNodeT* rewards = ChildOfKind(form.MainTree.root, "Rewards");
        cinema = AddChild(rewards, {{"TypeStr", "Item"}, {"Label", "Cinema"}, {"Description", "d"}, {"Cost", "100"},
                               {"PointsPerUnit", "-100"}});
        // Added before older although its Date is later, so the list's newest-first order is not
        // just insertion order.
        newer = AddChild(form.ByDateNode, {{"TypeStr", "LogEntry"}, {"Label", "Walk"}, {"Units", "1"}, {"UnitCount", "1"},
                                      {"Points", "5"}, {"Date", "39813.5000"}, {"HumanDate", "x"}, {"Name", "walk"}});
        older = AddChild(form.ByDateNode, {{"TypeStr", "LogEntry"}, {"Label", "Swim"}, {"Units", "1"}, {"UnitCount", "1"},
                                      {"Points", "9"}, {"Date", "39812.5000"}, {"HumanDate", "x"},
                                      {"Comments", "cold"}});
        // Must run after every node is added. A later test shows a rebound list is needed before
        // the log's row count reflects the tree.
        form.BindTreeLists();
    }
};

// Returns the header captions of the non-hidden columns in model order. A column without header
// text contributes an empty QString.
std::vector<QString> VisibleCaptions(QTreeView* list)
{
    std::vector<QString> captions;
    QAbstractItemModel* model = list->model();
    for (int i = 0; i < model->columnCount(); ++i)
        if (!list->isColumnHidden(i))
            captions.push_back(model->headerData(i, Qt::Horizontal).toString());
    return captions;
}

// ---- the frame -------------------------------------------------------------------

TEST_F(DataFormTest, PagesInOrderWithThreeHidden)
{
    // Checks the eight pages by object name, caption and visibility. Options, Debug and TabSheet1
    // are hidden but still exist.
    TestForm form;
    struct Page {
        const char* name;
        const char* caption;
        bool visible;
    };
    const Page pages[] = {
        {"TabSheetActivities", "Earn Points", true}, {"TabSheetRewards", "Purchase Rewards", true},
        {"TabSheetDiary", "History Diary Log", true}, {"TabSheetOptions", "Program Options", false},
        {"TabSheetStats", "My Stats", true},         {"TabSheetDebug", "Debug Log", false},
        {"TabSheet1", "Internal Data", false},       {"TabSheet2", "My Charts", true},
    };
    // Exactly eight pages. The loop below indexes pages[] by tab position, so the order must
    // match.
    ASSERT_EQ(form.PageControl->count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(form.PageControl->widget(i)->objectName(), QString::fromLatin1(pages[i].name));
        EXPECT_EQ(form.PageControl->tabText(i), QString::fromLatin1(pages[i].caption));
        EXPECT_EQ(form.PageControl->isTabVisible(i), pages[i].visible) << pages[i].name;
    }
    EXPECT_EQ(form.PageControl->currentWidget(), form.TabSheetActivities);
    // The keyboard never brings a hidden page up.
    for (const int page : PagesReachedByKeys(*form.PageControl))
        EXPECT_TRUE(pages[page].visible) << pages[page].name;
    // The hidden pages keep their widgets.
    EXPECT_EQ(form.MemoDebug->parentWidget(), form.TabSheetDebug);
    // TabSheet1 is hidden yet still parents this edit, so its value stays reachable from code.
    EXPECT_EQ(form.LabeledEdit_LastLogFileName->parentWidget(), form.TabSheet1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarnwick"));
    // The clock ticks every 3000 ms from construction. The best-fit timer is a 100 ms single shot
    // that stays idle until a list asks for a fit.
    EXPECT_EQ(form.TimerClock->interval(), 3000);
    EXPECT_TRUE(form.TimerClock->isActive());
    EXPECT_EQ(form.TimerBestFit->interval(), 100);
    EXPECT_TRUE(form.TimerBestFit->isSingleShot());
    EXPECT_FALSE(form.TimerBestFit->isActive());
}

// WindowFontFamily matches "Tahoma" only as a whole name, ignoring case, and returns the canonical
// spelling. "Tahoma Sans" and an empty list both give an empty string.
TEST_F(DataFormTest, TheLookOfTheWindow)
{
    // Tahoma where it is installed, else the desktop's font.
    EXPECT_EQ(WindowFontFamily({"DejaVu Sans", "Tahoma"}), QStringLiteral("Tahoma"));
    EXPECT_EQ(WindowFontFamily({"tahoma"}), QStringLiteral("Tahoma"));
    EXPECT_EQ(WindowFontFamily({"DejaVu Sans", "Tahoma Sans"}), QString());
    EXPECT_EQ(WindowFontFamily({}), QString());

    TestForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 60000));
    // Asks the real font database, so the expectations below hold whether or not this machine has
    // Tahoma.
    const bool tahoma = !WindowFontFamily(QFontDatabase::families()).isEmpty();
    for (const QWidget* part : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.LabelClock),
                                static_cast<QWidget*>(form.LabelPoints)}) {
        if (tahoma) {
            EXPECT_EQ(part->font().family(), QStringLiteral("Tahoma")) << part->objectName().toStdString();
        } else {
            EXPECT_EQ(part->font().family(), QApplication::font().family()) << part->objectName().toStdString();
        }
    }
    EXPECT_TRUE(form.LabelClock->font().bold());
    EXPECT_TRUE(form.LabelPoints->font().bold());

    // The statistics read as a note: the tool tips' colours.
    const QPalette memo = form.MemoStats->palette();
    // The stats memo takes the tool-tip colours, which must differ from the normal base colour of
    // a plain widget such as the debug memo.
    EXPECT_EQ(memo.color(QPalette::Base), memo.color(QPalette::ToolTipBase));
    EXPECT_EQ(memo.color(QPalette::Text), memo.color(QPalette::ToolTipText));
    EXPECT_NE(memo.color(QPalette::Base), QApplication::palette(form.MemoDebug).color(QPalette::Base));

    // The client area below the menu bar at the first start.
    EXPECT_EQ(form.width(), 571);
    EXPECT_EQ(form.height() - form.menuBar()->height(), 399);
}

// The image of an icon at a size, as a window or the tray would draw it.
QImage IconImage(const QIcon& icon, int size)
{
    // Converting to ARGB32 gives every pixmap the same pixel format, so alpha reads and
    // whole-image comparisons do not depend on how the pixmap was stored.
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(DataFormTest, CaptionsAsTheProgramGivesThemAndAnIconOfItsOwn)
{
    // SetUpApplication names the application. Setting a probe name next shows the display name
    // tracks the name rather than being fixed separately.
    SetUpApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Tarnwick"));
    // No display name of its own, which the desktop would append to every
    // window's caption: the display name follows the name.
    QCoreApplication::setApplicationName(QStringLiteral("Probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Probe"));
    // Puts the name back so later tests see "Tarnwick".
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));

    // The icon is drawn from the built-in image at every size asked for.
    const QIcon icon = ProgramIcon();
    for (const int size : {16, 32, 256}) {
        const QImage image = IconImage(icon, size);
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // Opaque at the centre and fully transparent at (0,0) for each size, for example pixel
        // (8,8) at 16.
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;  // the rounded corner
    }
    TestForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarnwick"));
    // Compares drawn 32-pixel images, so the window, the tray and the application must all carry
    // the same icon image.
    EXPECT_EQ(IconImage(form.windowIcon(), 32), IconImage(icon, 32));
    EXPECT_EQ(IconImage(form.TrayIcon->icon(), 32), IconImage(icon, 32));
    EXPECT_EQ(IconImage(QApplication::windowIcon(), 32), IconImage(icon, 32));
}

TEST_F(DataFormTest, EveryActionInOrderWithItsCaptionAndOnlyBuiltOnesEnabled)
{
    TestForm form;
    struct Expected {
        const char* name;
        const char* caption;
        bool enabled;
    };
    const Expected actions[] = {
        {"ActionExit", "&Exit", true},
        {"ActionFitColumns", "Fit Columns", true},
        {"ActionExpandAll", "Expand All", true},
        {"ActionCollapseAll", "Collapse All", true},
        {"ActionOpenLogFile", "&Open Different Diary Log File..", true},
        {"ActionSaveLogFileAs", "&Save Diary Log File As..", true},
        {"ActionHelp", "&Help", true},
        {"ActionNewLogFile", "&Create New Blank Log File", true},
        {"ActionCopyStatsToClipboard", "&Copy to Clipboard", true},
        {"ActionPrintLog", "&Print Diary Log..", true},
        {"ActionPrintSummaryStats", "Print S&ummary Stats", true},
        {"ActionPrintChart", "Print History &Chart", true},
        {"ActionVisitForum", "&Visit Program Forum", true},
        {"ActionCheckForUpdates", "&Check for Updates Now", true},
        {"ActionRestoreFromTray", "&Restore From Tray", true},
        {"ActionReloadItemDefs", "&Reload and Rescan All Item Definition Files", true},
        {"ActionEditItems", "&Launch Item Definition Editor..", true},
        {"ActionQuickAdd", "&Quick Add Custom Entry", true},
        {"ActionExploreAppItemDefs", "Explore the Application-wide Item Definition File Folder", true},
        {"ActionExploreUserItemDefs", "Explore the User-customizable Item Definition File Folder", true},
        {"ActionOptions", "&View Program Options", true},
        {"ActionHistoryItemDelete", "&Delete this entry", true},
        {"ActionHistoryItemEdit", "&Modify this entry", true},
        {"ActionCopyTChartImageToClipboard", "Copy Chart Image To Clipboard", true},
    };
    // Direct children only, in creation order. Actions owned by menus or tool bars elsewhere do
    // not count, so exactly 24 are expected.
    const QList<QAction*> list = form.MainActionList->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(list.size(), static_cast<int>(std::size(actions)));
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->objectName(), QString::fromLatin1(actions[i].name));
        EXPECT_EQ(list[i]->text(), QString::fromLatin1(actions[i].caption));
        EXPECT_EQ(list[i]->isEnabled(), actions[i].enabled) << actions[i].name;
    }
    // Buttons and tool-bar entries with captions of their own follow their action.
    EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("&Print Stats"));
    EXPECT_TRUE(form.BitBtn1->isEnabled());
    QStringList toolBar;
    for (QAction* a : form.ActionToolBarPageControl->actions())
        toolBar << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The tool-bar entries carry captions with mnemonics that differ from the actions' own texts,
    // for example "&Expand All" against "Expand All".
    EXPECT_EQ(toolBar, QStringList({"&Expand All", "&Collapse All", "-", "&Fit Columns", "-", "&Quick Add Custom Entry"}));
}

// The root has Activities, Rewards and Logs in that order, and the by-date node sits under Logs.
TEST_F(DataFormTest, RootNodesAndByDateNode)
{
    TestForm form;
    HNodeT* root = form.MainTree.root;
    ASSERT_TRUE(root->firstChild);
    EXPECT_EQ(root->firstChild->properties.GetString("TypeStr", ""), "Activities");
    EXPECT_EQ(root->firstChild->nextSibling->properties.GetString("TypeStr", ""), "Rewards");
    EXPECT_EQ(root->firstChild->nextSibling->nextSibling, form.LogsNode);
    EXPECT_EQ(form.LogsNode->properties.GetString("TypeStr", ""), "Logs");
    ASSERT_TRUE(form.ByDateNode);
    EXPECT_EQ(form.ByDateNode->parent, form.LogsNode);
    EXPECT_EQ(form.ByDateNode->properties.GetString("TypeStr", ""), "ByDate");
    EXPECT_EQ(form.ByDateNode->properties.GetString("Category", ""), "By Date");

    // Made again on an existing by-date node: the same node, its category set.
    form.ByDateNode->properties.SetString("Category", "changed");
    HNodeT* before = form.ByDateNode;
    // CreateByDateNode reuses the existing node rather than adding a second one, and resets its
    // Category to "By Date".
    form.CreateByDateNode(form.LogsNode);
    EXPECT_EQ(form.ByDateNode, before);
    EXPECT_EQ(form.ByDateNode->properties.GetString("Category", ""), "By Date");
    // The window has its eight statistics buckets from the start.
    EXPECT_EQ(form.Statistics.buckets.Manager().buckets.size(), 8u);
    EXPECT_EQ(form.Statistics.buckets.TotalPoints().id, "TotalPoints");
    EXPECT_EQ(form.Statistics.buckets.PointsLast30days().id, "PointsLast30days");
}

TEST_F(DataFormTest, ColumnsOfTheThreeLists)
{
    FilledForm f;
    // The item lists end in a column without a caption. The log list has five captioned columns.
    EXPECT_EQ(VisibleCaptions(f.form.cxvtlActivities),
              std::vector<QString>({"Category", "Description", "Reward", QString()}));
    EXPECT_EQ(VisibleCaptions(f.form.cxvtlRewards), std::vector<QString>({"Category", "Description", "Cost", QString()}));
    EXPECT_EQ(VisibleCaptions(f.form.cxvtlLog),
              std::vector<QString>({"Category", "Units", "Comments", "Date", "Points"}));
    // The log list: the by-date row on top, its entries newest first below it.
    QAbstractItemModel* log = f.form.cxvtlLog->model();
    // One top-level row, the by-date node, with both entries below it. No row is focused after
    // binding.
    ASSERT_EQ(log->rowCount(), 1);
    EXPECT_EQ(log->rowCount(log->index(0, 0)), 2);
    EXPECT_EQ(f.form.LogSource->GetFocusedNode(), nullptr);
}

// ---- window messages, close and exit -----------------------------------------------

TEST(MessageLines, OnlyTheKnownFormIsAccepted)
{
    // ParseMessageLine accepts exactly three decimal fields separated by single spaces, with an
    // optional trailing "\n" or "\r\n". The first field must be one of the window's messages:
    // 1024, 16, 17 and 22 pass, and 9 does not.
    struct Case {
        const char* line;
        bool ok;
        uint32_t msg;
        int64_t w;
        int64_t l;
    };
    // A minus sign is accepted in a parameter ("-1"), but a leading '+', a leading or doubled
    // space, hex, trailing letters, a fourth field, empty input and a value too large for the
    // message field are all refused.
    const Case cases[] = {
        {"1024 98 99", true, 1024, 98, 99},
        {"1024 98 99\n", true, 1024, 98, 99},
        {"1024 98 99\r\n", true, 1024, 98, 99},
        {"16 0 0", true, 16, 0, 0},
        {"17 -1 5", true, 17, -1, 5},
        {"22 1 0", true, 22, 1, 0},
        {"9 98 99", false, 0, 0, 0},       // not one of the window's messages
        {"1024 98", false, 0, 0, 0},
        {"1024 98 99 1", false, 0, 0, 0},
        {" 1024 98 99", false, 0, 0, 0},
        {"1024  98 99", false, 0, 0, 0},
        {"+1024 98 99", false, 0, 0, 0},
        {"1024 98 0x63", false, 0, 0, 0},
        {"1024 98 99x", false, 0, 0, 0},
        {"hello", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"99999999999999999999 98 99", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TMessage m;
        EXPECT_EQ(ParseMessageLine(c.line, m), c.ok) << c.line;
        // The parsed values are checked only on success. A refused line leaves m unexamined.
        if (c.ok) {
            EXPECT_EQ(m.Msg, c.msg) << c.line;
            EXPECT_EQ(m.WParam, c.w) << c.line;
            EXPECT_EQ(m.LParam, c.l) << c.line;
        }
    }
}

TEST_F(DataFormTest, DispatchTableWithCloseToTrayOn)
{
    // Nothing: no visible change. ToTray: hidden with the tray icon shown. Exit: terminate
    // signalled and the window hidden. Flags: only the exit and session fields change.
    enum Outcome { Nothing, ToTray, Exit, Flags };
    struct Case {
        uint32_t msg;
        int64_t w;
        int64_t l;
        Outcome outcome;
        bool exitRequested;
        bool sessionEnding;
        int64_t result;
    };
    // WM_CLOSE goes to the tray only with both parameters 0, and exits with 98,99. WM_USER exits
    // only for the 98,99 pair. WM_QUERYENDSESSION sets both flags and answers 1. WM_ENDSESSION
    // sets only SessionEnding. Any other message is ignored.
    const Case cases[] = {
        {WM_CLOSE, 98, 98, Nothing, false, false, 0},
        {WM_CLOSE, 0, 0, ToTray, false, false, 0},
        {WM_CLOSE, 98, 99, Exit, true, false, 0},
        {WM_USER, 98, 99, Exit, true, false, 0},
        {WM_USER, 98, 97, Nothing, false, false, 0},
        {WM_USER, 0, 99, Nothing, false, false, 0},
        {WM_QUERYENDSESSION, 0, 0, Flags, true, true, 1},
        {WM_ENDSESSION, 0, 0, Flags, false, true, 0},
        {5, 98, 99, Nothing, false, false, 0},
    };
    for (const Case& c : cases) {
        // Exit runs once per process, so each case starts from cleared flags; otherwise a case
        // after the first Exit would see no terminate signal.
        ResetProcessOnceFlags();
        TestForm form;
        // With close-to-tray on and a tray available, a plain WM_CLOSE can hide the window instead
        // of ending the program.
        form.Options.closeToTray = true;
        form.tray = true;
        form.show();
        QSignalSpy terminated(&form, &TDataForm::TerminateRequested);
        TMessage m;
        m.Msg = c.msg;
        m.WParam = c.w;
        m.LParam = c.l;
        form.Dispatch(m);
        const std::string label = std::to_string(c.msg) + " " + std::to_string(c.w) + " " + std::to_string(c.l);
        EXPECT_EQ(terminated.count(), c.outcome == Exit ? 1 : 0) << label;
        // The window stays shown except when it went to the tray or exited.
        EXPECT_EQ(form.isVisible(), c.outcome != ToTray && c.outcome != Exit) << label;
        EXPECT_EQ(form.TrayIcon->isVisible(), c.outcome == ToTray) << label;
        EXPECT_EQ(form.ExitRequested, c.exitRequested) << label;
        EXPECT_EQ(form.SessionEnding, c.sessionEnding) << label;
        EXPECT_EQ(m.Result, c.result) << label;
    }
}

TEST_F(DataFormTest, CloseBoxGoesToTrayUntilTheSessionEnds)
{
    TestForm form;
    form.Options.closeToTray = true;
    form.tray = true;
    form.show();
    QSignalSpy terminated(&form, &TDataForm::TerminateRequested);

    // close() returns false because the window only hid itself, and no terminate is signalled.
    // ExitPending is expected to be true at that point.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isHidden());
    EXPECT_EQ(terminated.count(), 0);
    EXPECT_TRUE(ExitPending());

    // Restoring shows the window again and removes the tray icon.
    form.ActionRestoreFromTray->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.TrayIcon->isVisible());

    TMessage query;
    query.Msg = WM_QUERYENDSESSION;
    // After a session-end query the same close is allowed through, signals terminate once, and
    // leaves nothing pending.
    form.Dispatch(query);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_FALSE(ExitPending());
}

TEST_F(DataFormTest, ExitRequestReachesAWindowWaitingInTheTray)
{
    TestForm form;
    form.Options.closeToTray = true;
    form.tray = true;
    form.show();
    // Hides into the tray without a balloon. The exit message must still reach the hidden window.
    form.MinimizeToTray(false);
    ASSERT_TRUE(form.isHidden());
    QSignalSpy terminated(&form, &TDataForm::TerminateRequested);
    TMessage exit;
    exit.Msg = WM_USER;
    exit.WParam = kExitRequestWParam;
    exit.LParam = kExitRequestLParam;
    form.Dispatch(exit);
    EXPECT_EQ(terminated.count(), 1);
}

// Triggering the action, closing, triggering again and the 98,99 WM_USER message together give a
// single terminate signal.
TEST_F(DataFormTest, ExitRunsOnceWhateverAsksForIt)
{
    TestForm form;
    form.Options.closeToTray = true;
    form.show();
    QSignalSpy terminated(&form, &TDataForm::TerminateRequested);
    form.ActionExit->trigger();  // "&Exit" ends the program even with "Close to Tray" on
    EXPECT_EQ(terminated.count(), 1);
    form.close();
    form.ActionExit->trigger();
    TMessage exit;
    exit.Msg = WM_USER;
    exit.WParam = 98;
    exit.LParam = 99;
    form.Dispatch(exit);
    EXPECT_EQ(terminated.count(), 1);
}

// Neither closeToTray nor tray is set, so close() ends the program at once and signals terminate.
TEST_F(DataFormTest, CloseToTrayOffClosesForReal)
{
    TestForm form;
    form.show();
    QSignalSpy terminated(&form, &TDataForm::TerminateRequested);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(terminated.count(), 1);
}

// ---- tray -------------------------------------------------------------------------

TEST_F(DataFormTest, WithoutATrayTheWindowIsMinimisedNeverHidden)
{
    // Uses TDataForm directly so that tray availability comes from the platform. The test is
    // skipped where a tray exists.
    TDataForm form;  // the platform's own answer: offscreen has no tray
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a tray";
    form.show();
    QSignalSpy balloons(&form, &TDataForm::BalloonShown);
    // Without a tray the window is minimised and stays visible, no tray icon appears and no
    // balloon is shown, even when one is asked for.
    form.MinimizeToTray(true);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
    EXPECT_FALSE(form.TrayIcon->isVisible());
    EXPECT_EQ(balloons.count(), 0);

    // Restoring brings the window back from the minimised state.
    form.RestoreFromTray();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
}

TEST_F(DataFormTest, BalloonOncePerRun)
{
    TestForm form;
    form.tray = true;
    form.show();
    QSignalSpy balloons(&form, &TDataForm::BalloonShown);

    // A call with false never shows the balloon and does not use up the once-per-run balloon.
    form.MinimizeToTray(false);
    EXPECT_EQ(balloons.count(), 0);
    EXPECT_FALSE(form.TrayBalloonShown);
    form.RestoreFromTray();

    // The application's minimise event hides into the tray with the greeting balloon, whose title
    // and text travel as the signal's first two arguments.
    form.ApplicationEventsMinimize(&form);
    ASSERT_EQ(balloons.count(), 1);
    EXPECT_EQ(balloons.at(0).at(0).toString(), QStringLiteral("Greetings from Tarnwick.."));
    EXPECT_EQ(balloons.at(0).at(1).toString(),
              QStringLiteral("Hi there friend!\r\n\r\nI'm going to be waiting down here for you in the system tray "
                             "until you need me.\r\n\r\nWhen you are ready to add something just double click this "
                             "icon!"));
    EXPECT_TRUE(form.isHidden());
    EXPECT_TRUE(form.TrayIcon->isVisible());
    form.RestoreFromTray();

    // The balloon was already shown this run, so asking again with true shows none.
    form.MinimizeToTray(true);
    EXPECT_EQ(balloons.count(), 1);
}

// ---- clock and status line ----------------------------------------------------------

TEST(ClockMinute, OnlyTheMinuteIsCompared)
{
    // ClockMinuteChanged compares only the minute field with the last one, -1 meaning none yet. It
    // always writes the current minute out, changed or not.
    struct Case {
        int16_t last;
        TDateTime now;
        bool changed;
        int16_t minute;
    };
    const Case cases[] = {
        {-1, EncodeDateTime(2008, 12, 31, 10, 5), true, 5},
        {5, EncodeDateTime(2008, 12, 31, 10, 5, 59), false, 5},
        {5, EncodeDateTime(2008, 12, 31, 11, 5), false, 5},  // an hour later: same minute value
        {5, EncodeDateTime(2008, 12, 31, 10, 6), true, 6},
        {59, EncodeDateTime(2009, 1, 1, 0, 0), true, 0},
    };
    for (const Case& c : cases) {
        int16_t minute = -2;
        EXPECT_EQ(ClockMinuteChanged(c.last, c.now, minute), c.changed);
        EXPECT_EQ(minute, c.minute);
    }
}

TEST_F(DataFormTest, ClockLineFollowsTheMinute)
{
    const TDateTime first = EncodeDateTime(2008, 12, 31, 22, 5);
    // Fixing "now" before construction, because the constructor fills the clock label at once from
    // the current time.
    SetNowOverride(first);
    TestForm form;  // the constructor fills the clock line at once
    const QString firstText = form.LabelClock->text();
    EXPECT_EQ(firstText.toStdString(), FormatDateTime(kClockPattern, first));
    EXPECT_TRUE(firstText.startsWith(QStringLiteral("10:05pm - ")));
    EXPECT_TRUE(firstText.endsWith(QStringLiteral(" 31 - 2008")));
    EXPECT_EQ(form.LastClockMinute, 5);

    const TDateTime hourLater = EncodeDateTime(2008, 12, 31, 23, 5);
    SetNowOverride(hourLater);
    // An hour later the minute is still 5, so the label keeps its old text, yet ClockNow takes the
    // new time.
    form.TimerClockTimer(form.TimerClock);
    EXPECT_EQ(form.LabelClock->text(), firstText);
    EXPECT_DOUBLE_EQ(form.ClockNow, hourLater);

    const TDateTime next = EncodeDateTime(2009, 1, 1, 0, 6);
    SetNowOverride(next);
    // Minute 6 differs, so the label is rewritten with the 12-hour time and the new date.
    form.TimerClockTimer(form.TimerClock);
    EXPECT_TRUE(form.LabelClock->text().startsWith(QStringLiteral("12:06am - ")));
    EXPECT_TRUE(form.LabelClock->text().endsWith(QStringLiteral(" 01 - 2009")));
}

TEST_F(DataFormTest, StatusLineKeepsItsTextWhileMenusAndTipsComeAndGo)
{
    TestForm form;
    form.show();
    EXPECT_EQ(form.StatusLine->text(), QStringLiteral("Welcome!"));
    // A path with "&" reads as it is: once, not doubled.
    const QString loaded = QStringLiteral("Loaded Diary Log File /home/me/Tom & Jerry.logxml");
    // The text is shown as plain text with no buddy, so "&" appears once and is not taken as a
    // mnemonic.
    form.SetStatusText("Loaded Diary Log File /home/me/Tom & Jerry.logxml");
    EXPECT_EQ(form.StatusLine->text(), loaded);
    EXPECT_EQ(form.StatusLine->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.StatusLine->buddy(), nullptr);

    // The File menu opened and an entry hovered: the entry's (empty) status
    // tip goes to the status bar, as a tool bar button's tip does.
    auto* file = form.menuBar()->findChild<QMenu*>(QStringLiteral("MenuFile"));
    ASSERT_NE(file, nullptr);
    file->popup(form.mapToGlobal(QPoint(0, 0)));
    file->setActiveAction(form.ActionOpenLogFile);
    QStatusTipEvent tip(QStringLiteral("Opens another diary log"));
    QApplication::sendEvent(&form, &tip);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.StatusLine->text(), loaded);
    EXPECT_TRUE(form.StatusLine->isVisible());
    file->hide();
    QStatusTipEvent cleared{QString()};
    QApplication::sendEvent(&form, &cleared);
    EXPECT_EQ(form.StatusLine->text(), loaded);
    EXPECT_TRUE(form.StatusLine->isVisible());

    // A long text is cut rather than widening the window.
    const int width = form.width();
    // 2000 characters must not widen the window. The label is expected to cut the text.
    form.SetStatusText(std::string(2000, 'x'));
    QCoreApplication::processEvents();
    EXPECT_EQ(form.width(), width);
}

// ---- pages, focus and fitting ---------------------------------------------------------

TEST_F(DataFormTest, PendingFocusIsUsedAtTheNextTreeTabChangeOnly)
{
    FilledForm f;
    TDataForm& form = f.form;
    // The pending node is consumed only by a change to a page that holds a list. The Stats page
    // leaves it in place.
    form.PendingFocusNode = f.older;

    form.PageControl->setCurrentWidget(form.TabSheetStats);  // no list there: nothing happens
    EXPECT_EQ(form.PendingFocusNode, f.older);

    // Switching to Rewards consumes the pending node and focuses it in the log source, not in the
    // rewards list.
    form.PageControl->setCurrentWidget(form.TabSheetRewards);
    EXPECT_EQ(form.PendingFocusNode, nullptr);
    EXPECT_EQ(form.LogSource->GetFocusedNode(), f.older);

    // After consumption, a later tab change does not move focus back to the old node.
    form.LogSource->FocusNode(f.newer);
    form.PageControl->setCurrentWidget(form.TabSheetDiary);
    EXPECT_EQ(form.LogSource->GetFocusedNode(), f.newer);
}

TEST_F(DataFormTest, PendingFocusIsDroppedWhenTheLogCanGo)
{
    FilledForm f;
    TDataForm& form = f.form;
    form.PendingFocusNode = f.older;
    // ForgetLogNodes clears the pending node and empties the log list, so no focus can point at a
    // removed entry.
    form.ForgetLogNodes();
    EXPECT_EQ(form.PendingFocusNode, nullptr);
    EXPECT_EQ(form.cxvtlLog->model()->rowCount(), 0);

    form.PendingFocusNode = f.newer;
    // ResetRootNodes also clears the pending node. The log source reports no records until
    // BindTreeLists runs again, which brings back the single by-date row.
    form.ResetRootNodes();  // deletes every entry
    EXPECT_EQ(form.PendingFocusNode, nullptr);
    form.PageControl->setCurrentWidget(form.TabSheetDiary);
    form.RefreshLogView();
    EXPECT_EQ(form.LogSource->GetRecordCount(), 0);  // its start went with the tree until the lists are bound again
    form.BindTreeLists();
    EXPECT_EQ(form.LogSource->GetRecordCount(), 1);
}

TEST_F(DataFormTest, ToolBarPanelMovesOntoTheActiveTreeTab)
{
    TestForm form;
    // The panel moves onto each tree page as it becomes current. A page without a list leaves it
    // on the last tree page and makes the active source and list null.
    EXPECT_EQ(form.PanelPageControlTopActions->parentWidget(), form.TabSheetActivities);
    form.PageControl->setCurrentWidget(form.TabSheetRewards);
    EXPECT_EQ(form.PanelPageControlTopActions->parentWidget(), form.TabSheetRewards);
    form.PageControl->setCurrentWidget(form.TabSheet2);
    EXPECT_EQ(form.PanelPageControlTopActions->parentWidget(), form.TabSheetRewards);
    EXPECT_EQ(form.GetActiveDataSource(), nullptr);
    EXPECT_EQ(form.GetActiveTreeList(), nullptr);
    form.PageControl->setCurrentWidget(form.TabSheetDiary);
    EXPECT_EQ(form.PanelPageControlTopActions->parentWidget(), form.TabSheetDiary);
    EXPECT_EQ(form.GetActiveDataSource(), form.LogSource);
    EXPECT_EQ(form.GetActiveTreeList(), form.cxvtlLog);
}

TEST_F(DataFormTest, ListActionsWorkOnTheActiveTreeTabOnly)
{
    FilledForm f;
    TDataForm& form = f.form;
    // Row 0 of the activities list is the Outdoor section, expanded after binding.
    const QModelIndex outdoor = form.ActivitiesSource->IndexOfRow(0);
    ASSERT_TRUE(form.cxvtlActivities->isExpanded(outdoor));

    // Collapse All does nothing while a non-list page is current.
    form.PageControl->setCurrentWidget(form.TabSheetStats);
    form.ActionCollapseAll->trigger();
    EXPECT_TRUE(form.cxvtlActivities->isExpanded(outdoor));

    form.PageControl->setCurrentWidget(form.TabSheetActivities);
    form.ActionCollapseAll->trigger();
    EXPECT_FALSE(form.cxvtlActivities->isExpanded(outdoor));
    form.ActionExpandAll->trigger();
    EXPECT_TRUE(form.cxvtlActivities->isExpanded(outdoor));
}

TEST_F(DataFormTest, ExpandOrCollapseAsksForOneDeferredFit)
{
    FilledForm f;
    TDataForm& form = f.form;
    // One run of the timer clears any fit request left over from binding, so the flags below come
    // from the collapse alone.
    form.TimerBestFitTimer(form.TimerBestFit);
    EXPECT_FALSE(form.ActivitiesSource->BestFitPending);

    // A collapse marks the list for fitting and starts the single-shot timer. The expand that
    // follows does not need a second fit.
    form.cxvtlActivities->collapse(form.ActivitiesSource->IndexOfRow(0));
    EXPECT_TRUE(form.ActivitiesSource->BestFitPending);
    EXPECT_TRUE(form.TimerBestFit->isActive());
    form.cxvtlActivities->expand(form.ActivitiesSource->IndexOfRow(0));

    // One timer run fits the columns and clears the request.
    form.TimerBestFitTimer(form.TimerBestFit);
    EXPECT_FALSE(form.TimerBestFit->isActive());
    EXPECT_FALSE(form.ActivitiesSource->BestFitPending);
}

TEST_F(DataFormTest, AddButtonActsOnTheClickedRow)
{
    FilledForm f;
    TDataForm& form = f.form;
    HNodeDevXCDataSource* source = form.ActivitiesSource;
    // Focus starts on walk so the test can show the clicked row, swim, wins over the focused one.
    source->FocusNode(f.walk);

    // The list reports the row whose button was clicked (the bridge's test
    // clicks it); the window acts on that row, not on the focused one.
    emit source->AddButtonClicked(source, source->Source.RowIndexOfNode(f.swim));
    EXPECT_EQ(source->GetFocusedNode(), f.swim);

    // A list that is not on the active page adds nothing.
    emit form.RewardsSource->AddButtonClicked(form.RewardsSource, 0);
    EXPECT_EQ(form.RewardsSource->GetFocusedNode(), nullptr);
}

}  // namespace
