#include "DataFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <malloc.h>
#include <utility>

#include "DesktopServices.h"
#include "FileSystem.h"
#include "HNodeItemModel.h"
#include "Hnodes_devexpress_bridge.h"
#include "NodeKeys.h"
#include "PointsChartView.h"
#include "ProgramIcon.h"
#include "ProgramPath.h"
#include "QtText.h"
#include "Statistics.h"
#include "UserPrompts.h"
#include "WindowSizes.h"

TDataForm* DataForm = nullptr;

namespace {

// Start-up and exit run once per process.
bool g_startUpPending = true;
bool g_exitPending = true;

const char* const kBalloonTitle = "Greetings from Tarnwick..";
const char* const kBalloonText =
    "Hi there friend!\r\n\r\nI'm going to be waiting down here for you in the system tray until you need "
    "me.\r\n\r\nWhen you are ready to add something just double click this icon!";
constexpr int kBalloonMilliseconds = 10000;

// The top panel as the window is drawn: its height, the width of the score
// panel on the left and the gap beside it; the clock line's font height; the
// smallest font the panel's texts shrink to where they do not fit.
constexpr int kTopPanelHeight = 101;
constexpr int kScorePanelWidth = 316;
constexpr int kTopPanelGap = 6;
constexpr int kClockPixels = 13;
constexpr int kSmallestTopPixels = 8;
constexpr int kSmallestBalancePoints = 8;

// The room a label's plain text takes in a font, tabs expanded as the label
// draws them.
QSize TextSize(const QFont& font, const QString& text)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, text).size();
}

// The largest size from size down to smallest at which text fits width;
// smallest where none does. pixels: pixel sizes, else point sizes.
int FittingSize(QFont font, const QString& text, int size, int smallest, int width, bool pixels)
{
    for (; size > smallest; --size) {
        if (pixels)
            font.setPixelSize(size);
        else
            font.setPointSize(size);
        if (TextSize(font, text).width() <= width)
            return size;
    }
    return smallest;
}

// The help as web pages, beside the program (built from the help file's sources).
const char* const kHelpPagesStart = "help/index.html";

// The maker's forum page for the program.
const char* const kForumAddress = "https://www.halvane.com/forum/tarnwick/";

QWidget* NewPanel(const char* name, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

QVBoxLayout* NewColumnLayout(QWidget* widget)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QTreeView* NewTreeList(const char* name, QWidget* parent)
{
    auto* list = new QTreeView(parent);
    list->setObjectName(QString::fromLatin1(name));
    return list;
}

// A menu entry, tool-bar button or push button whose caption differs from its
// action's: it runs the action and follows its enabled state.
QAction* NewCaptionProxy(const QString& caption, QAction* action, QObject* parent)
{
    auto* proxy = new QAction(caption, parent);
    proxy->setObjectName(action->objectName() + QStringLiteral("_Proxy"));
    proxy->setEnabled(action->isEnabled());
    QObject::connect(proxy, &QAction::triggered, action, [action] { action->trigger(); });
    QObject::connect(action, &QAction::changed, proxy, [proxy, action] { proxy->setEnabled(action->isEnabled()); });
    return proxy;
}

void BindButtonToAction(QPushButton* button, QAction* action)
{
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
}

}  // namespace

namespace {

// The command line kept by SetCommandLineArguments; empty when none was.
std::vector<std::string> g_commandLine;

std::vector<std::string> CommandLineArguments()
{
    if (!g_commandLine.empty())
        return g_commandLine;
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(FromQString(argument));
    return arguments;
}

}  // namespace

void SetCommandLineArguments(int argc, const char* const* argv)
{
    g_commandLine.clear();
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        g_commandLine.emplace_back(argv[i]);
}

bool ExitPending()
{
    return g_exitPending;
}

void ResetProcessOnceFlags()
{
    g_startUpPending = true;
    g_exitPending = true;
    EndPrompts(false);
}

bool ClockMinuteChanged(int16_t lastMinute, TDateTime now, int16_t& minute)
{
    minute = static_cast<int16_t>(DecodeDateTime(now).minute);
    return minute != lastMinute;
}

// ---------------------------------------------------------------------------
// Construction and destruction

TDataForm::TDataForm(QWidget* owner) : QMainWindow(owner)
{
    BuildComponents();
    Diary.SetBeforeNodesChange([this](const HNodeT* going) { ForgetLogNodes(going); });
    ConnectLogFileActions();
    ConnectItemActions();
    ConnectSettingsActions();
    ConnectUpdateCheckActions();
    ConnectPrintActions();

    ClockNow = NowDateTime();
    ReadCommandLineLogFile();
    CreateTreeDataSources();
    ResetRootNodes();
    ProgramTitle = "Tarnwick";
    ProgramIdName = "Tarnwick";
    ForumAddress = kForumAddress;
    HelpFileName = "Tarnwick.chm";
    TimerClockTimer(this);
    SetStatusText("Welcome!");

    FormCreate(this);
}

TDataForm::~TDataForm()
{
    DeleteTreeDataSources();
}

QString WindowFontFamily(const QStringList& installedFamilies)
{
    const QString tahoma = QStringLiteral("Tahoma");
    return installedFamilies.contains(tahoma, Qt::CaseInsensitive) ? tahoma : QString();
}

void TDataForm::BuildComponents()
{
    setObjectName(QStringLiteral("DataForm"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    setWindowIcon(ProgramIcon());
    // Tahoma, 11 pixels high, where it is installed; the desktop's font
    // otherwise. Set before the parts are made, which take it over.
    const QString family = WindowFontFamily(QFontDatabase::families());
    if (!family.isEmpty()) {
        QFont windowFont = font();
        windowFont.setFamily(family);
        windowFont.setPixelSize(11);
        setFont(windowFont);
    }

    BuildActions();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralArea"));
    auto* centralLayout = NewColumnLayout(central);
    setCentralWidget(central);

    // Top panel: the clock line and the balance on the left, the quick summary
    // on the right. FitTopPanel sizes the parts and their fonts so that none
    // is cut or drawn over another; the texts never widen the window.
    PanelTop = NewPanel("PanelTop", central);
    PanelTop->setFixedHeight(kTopPanelHeight);
    PanelTop->installEventFilter(this);
    auto* topLayout = new QHBoxLayout(PanelTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(kTopPanelGap);
    PanelUpperLeftScore = NewPanel("PanelUpperLeftScore", PanelTop);
    PanelUpperLeftScore->setFixedWidth(kScorePanelWidth);
    auto* scoreLayout = NewColumnLayout(PanelUpperLeftScore);
    LabelClock = new QLabel(PanelUpperLeftScore);
    LabelClock->setObjectName(QStringLiteral("LabelClock"));
    LabelClock->setAlignment(Qt::AlignCenter);
    QFont clockFont = LabelClock->font();
    clockFont.setBold(true);
    clockFont.setPixelSize(kClockPixels);
    LabelClock->setFont(clockFont);
    LabelClock->setForegroundRole(QPalette::Dark);
    LabelPoints = new QLabel(PanelUpperLeftScore);
    LabelPoints->setObjectName(QStringLiteral("LabelPoints"));
    LabelPoints->setAlignment(Qt::AlignCenter);
    QFont pointsFont = LabelPoints->font();
    pointsFont.setBold(true);
    pointsFont.setPixelSize(32);
    LabelPoints->setFont(pointsFont);
    scoreLayout->addWidget(LabelClock);
    scoreLayout->addWidget(LabelPoints, 1);
    PanelUpperRightStats = NewPanel("PanelUpperRightStats", PanelTop);
    auto* statsLayout = NewColumnLayout(PanelUpperRightStats);
    StaticTextUpperStats = new QLabel(PanelUpperRightStats);
    StaticTextUpperStats->setObjectName(QStringLiteral("StaticTextUpperStats"));
    statsLayout->addWidget(StaticTextUpperStats);
    for (QLabel* label : {LabelClock, LabelPoints, StaticTextUpperStats}) {
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    topLayout->addWidget(PanelUpperLeftScore);
    topLayout->addWidget(PanelUpperRightStats, 1);
    centralLayout->addWidget(PanelTop);

    // Pages, in their order; three of them are hidden.
    PageControl = new QTabWidget(central);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    centralLayout->addWidget(PageControl, 1);

    TabSheetActivities = NewPanel("TabSheetActivities", PageControl);
    auto* activitiesLayout = NewColumnLayout(TabSheetActivities);
    PanelPageControlTopActions = NewPanel("PanelPageControlTopActions", TabSheetActivities);
    auto* actionsLayout = NewColumnLayout(PanelPageControlTopActions);
    ActionToolBarPageControl = new QToolBar(PanelPageControlTopActions);
    ActionToolBarPageControl->setObjectName(QStringLiteral("ActionToolBarPageControl"));
    ActionToolBarPageControl->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Every button shows on the bar: it never hides one behind its ">>" menu.
    ActionToolBarPageControl->setSizePolicy(QSizePolicy::Minimum, ActionToolBarPageControl->sizePolicy().verticalPolicy());
    actionsLayout->addWidget(ActionToolBarPageControl);
    cxvtlActivities = NewTreeList("cxvtlActivities", TabSheetActivities);
    activitiesLayout->addWidget(PanelPageControlTopActions);
    activitiesLayout->addWidget(cxvtlActivities, 1);

    TabSheetRewards = NewPanel("TabSheetRewards", PageControl);
    auto* rewardsLayout = NewColumnLayout(TabSheetRewards);
    cxvtlRewards = NewTreeList("cxvtlRewards", TabSheetRewards);
    rewardsLayout->addWidget(cxvtlRewards, 1);

    TabSheetDiary = NewPanel("TabSheetDiary", PageControl);
    auto* diaryLayout = NewColumnLayout(TabSheetDiary);
    PanelLogContainer = NewPanel("PanelLogContainer", TabSheetDiary);
    auto* logLayout = NewColumnLayout(PanelLogContainer);
    cxvtlLog = NewTreeList("cxvtlLog", PanelLogContainer);
    logLayout->addWidget(cxvtlLog);
    diaryLayout->addWidget(PanelLogContainer, 1);

    TabSheetOptions = NewPanel("TabSheetOptions", PageControl);

    TabSheetStats = NewPanel("TabSheetStats", PageControl);
    auto* statsPageLayout = new QVBoxLayout(TabSheetStats);
    MemoStats = new QPlainTextEdit(TabSheetStats);
    MemoStats->setObjectName(QStringLiteral("MemoStats"));
    MemoStats->setReadOnly(true);
    // The colours of a tool tip, as a note to read.
    QPalette notePalette = MemoStats->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        notePalette.setColor(group, QPalette::Base, notePalette.color(group, QPalette::ToolTipBase));
        notePalette.setColor(group, QPalette::Text, notePalette.color(group, QPalette::ToolTipText));
    }
    MemoStats->setPalette(notePalette);
    // The statistics text lines its numbers up with tabs every eight characters.
    MemoStats->setTabStopDistance(QFontMetricsF(MemoStats->font()).averageCharWidth() * 8);
    auto* statsButtons = new QHBoxLayout();
    ButtonCopyStatsToClipboard = new QPushButton(QStringLiteral("&Copy to Clipboard"), TabSheetStats);
    ButtonCopyStatsToClipboard->setObjectName(QStringLiteral("ButtonCopyStatsToClipboard"));
    BitBtn1 = new QPushButton(QStringLiteral("&Print Stats"), TabSheetStats);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    statsButtons->addWidget(ButtonCopyStatsToClipboard);
    statsButtons->addWidget(BitBtn1);
    statsButtons->addStretch(1);
    statsPageLayout->addWidget(MemoStats, 1);
    statsPageLayout->addLayout(statsButtons);
    BindButtonToAction(ButtonCopyStatsToClipboard, ActionCopyStatsToClipboard);
    BindButtonToAction(BitBtn1, ActionPrintSummaryStats);

    TabSheetDebug = NewPanel("TabSheetDebug", PageControl);
    auto* debugLayout = new QVBoxLayout(TabSheetDebug);
    MemoDebug = new QPlainTextEdit(TabSheetDebug);
    MemoDebug->setObjectName(QStringLiteral("MemoDebug"));
    MemoDebug->setReadOnly(true);
    MemoDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoDebug->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    debugLayout->addWidget(MemoDebug);

    TabSheet1 = NewPanel("TabSheet1", PageControl);
    auto* internalLayout = new QVBoxLayout(TabSheet1);
    auto* lastLogLabel = new QLabel(QStringLiteral("Last Log File Name"), TabSheet1);
    lastLogLabel->setObjectName(QStringLiteral("LabeledEdit_LastLogFileNameLabel"));
    LabeledEdit_LastLogFileName = new QLineEdit(TabSheet1);
    LabeledEdit_LastLogFileName->setObjectName(QStringLiteral("LabeledEdit_LastLogFileName"));
    lastLogLabel->setBuddy(LabeledEdit_LastLogFileName);
    internalLayout->addWidget(lastLogLabel);
    internalLayout->addWidget(LabeledEdit_LastLogFileName);
    internalLayout->addStretch(1);

    TabSheet2 = NewPanel("TabSheet2", PageControl);
    auto* chartLayout = NewColumnLayout(TabSheet2);
    chartLayout->setContentsMargins(5, 5, 5, 5);
    ChartStats = new PointsChartView;
    ChartStats->setObjectName(QStringLiteral("ChartStats"));
    // The chart needs room for whole axis labels: on a screen too small for
    // that it scrolls, rather than the window growing past the screen.
    auto* chartArea = new TWholeScrollArea(ChartStats, TabSheet2);
    chartArea->setObjectName(QStringLiteral("ScrollBoxChart"));
    chartLayout->addWidget(chartArea);

    PageControl->addTab(TabSheetActivities, QStringLiteral("Earn Points"));
    PageControl->addTab(TabSheetRewards, QStringLiteral("Purchase Rewards"));
    PageControl->addTab(TabSheetDiary, QStringLiteral("History Diary Log"));
    PageControl->addTab(TabSheetOptions, QStringLiteral("Program Options"));
    PageControl->addTab(TabSheetStats, QStringLiteral("My Stats"));
    PageControl->addTab(TabSheetDebug, QStringLiteral("Debug Log"));
    PageControl->addTab(TabSheet1, QStringLiteral("Internal Data"));
    PageControl->addTab(TabSheet2, QStringLiteral("My Charts"));
    for (QWidget* page : {TabSheetOptions, TabSheetDebug, TabSheet1})
        HidePage(*PageControl, page);
    PageControl->setCurrentWidget(TabSheetActivities);
    ShowWholeTabs(*PageControl);
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(PageControl); });

    for (QTreeView* list : {cxvtlActivities, cxvtlRewards, cxvtlLog}) {
        connect(list, &QTreeView::expanded, this, [this, list](const QModelIndex& node) { cxvtlExpanded(list, node); });
        connect(list, &QTreeView::collapsed, this, [this, list](const QModelIndex& node) { cxvtlCollapsed(list, node); });
    }

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    StatusLine = new QLabel(StatusBar);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    // Shown as it is: no mnemonic (it has no buddy) and no markup, so paths
    // with "&" or "<" read as they are. A long text is cut, never widening
    // the window.
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar->addPermanentWidget(StatusLine, 1);

    TimerClock = new QTimer(this);
    TimerClock->setObjectName(QStringLiteral("TimerClock"));
    TimerClock->setInterval(3000);
    connect(TimerClock, &QTimer::timeout, this, [this] { TimerClockTimer(TimerClock); });
    TimerClock->start();
    TimerBestFit = new QTimer(this);
    TimerBestFit->setObjectName(QStringLiteral("TimerBestFit"));
    TimerBestFit->setInterval(100);
    TimerBestFit->setSingleShot(true);
    connect(TimerBestFit, &QTimer::timeout, this, [this] { TimerBestFitTimer(TimerBestFit); });

    BuildMenus();
    // The client area below the menu bar is 571 x 399 at the first start;
    // a later start takes the place the settings kept.
    resize(571, 399 + menuBar()->sizeHint().height());
    // Never smaller than 550 x 300, nor than its parts need with the fonts
    // of the desktop.
    KeepLeastSize(*this, QSize(550, 300));

    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setIcon(ProgramIcon());
    TrayIcon->setToolTip(QStringLiteral("Tarnwick"));
    TrayIcon->setContextMenu(PopupMenuTray);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Most Linux trays report a single click as the icon's main activation.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            ActionRestoreFromTray->trigger();
    });
}

void TDataForm::BuildActions()
{
    MainActionList = new QObject(this);
    MainActionList->setObjectName(QStringLiteral("MainActionList"));
    auto make = [this](const char* name, const char* caption) {
        auto* action = new QAction(QString::fromUtf8(caption), MainActionList);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    ActionExit = make("ActionExit", "&Exit");
    ActionFitColumns = make("ActionFitColumns", "Fit Columns");
    ActionExpandAll = make("ActionExpandAll", "Expand All");
    ActionCollapseAll = make("ActionCollapseAll", "Collapse All");
    ActionOpenLogFile = make("ActionOpenLogFile", "&Open Different Diary Log File..");
    ActionSaveLogFileAs = make("ActionSaveLogFileAs", "&Save Diary Log File As..");
    ActionHelp = make("ActionHelp", "&Help");
    ActionNewLogFile = make("ActionNewLogFile", "&Create New Blank Log File");
    ActionCopyStatsToClipboard = make("ActionCopyStatsToClipboard", "&Copy to Clipboard");
    ActionPrintLog = make("ActionPrintLog", "&Print Diary Log..");
    ActionPrintSummaryStats = make("ActionPrintSummaryStats", "Print S&ummary Stats");
    ActionPrintChart = make("ActionPrintChart", "Print History &Chart");
    ActionVisitForum = make("ActionVisitForum", "&Visit Program Forum");
    ActionCheckForUpdates = make("ActionCheckForUpdates", "&Check for Updates Now");
    ActionRestoreFromTray = make("ActionRestoreFromTray", "&Restore From Tray");
    ActionReloadItemDefs = make("ActionReloadItemDefs", "&Reload and Rescan All Item Definition Files");
    ActionEditItems = make("ActionEditItems", "&Launch Item Definition Editor..");
    ActionQuickAdd = make("ActionQuickAdd", "&Quick Add Custom Entry");
    ActionExploreAppItemDefs = make("ActionExploreAppItemDefs", "Explore the Application-wide Item Definition File Folder");
    ActionExploreUserItemDefs = make("ActionExploreUserItemDefs", "Explore the User-customizable Item Definition File Folder");
    ActionOptions = make("ActionOptions", "&View Program Options");
    ActionHistoryItemDelete = make("ActionHistoryItemDelete", "&Delete this entry");
    ActionHistoryItemEdit = make("ActionHistoryItemEdit", "&Modify this entry");
    ActionCopyTChartImageToClipboard = make("ActionCopyTChartImageToClipboard", "Copy Chart Image To Clipboard");

    connect(ActionExit, &QAction::triggered, this, [this] { ActionExitExecute(ActionExit); });
    connect(ActionFitColumns, &QAction::triggered, this, [this] { ActionFitColumnsExecute(ActionFitColumns); });
    connect(ActionExpandAll, &QAction::triggered, this, [this] { ActionExpandAllExecute(ActionExpandAll); });
    connect(ActionCollapseAll, &QAction::triggered, this, [this] { ActionCollapseAllExecute(ActionCollapseAll); });
    connect(ActionHelp, &QAction::triggered, this, [this] { ActionHelpExecute(ActionHelp); });
    connect(ActionVisitForum, &QAction::triggered, this, [this] { ActionVisitForumExecute(ActionVisitForum); });
    connect(ActionRestoreFromTray, &QAction::triggered, this,
            [this] { ActionRestoreFromTrayExecute(ActionRestoreFromTray); });

    // Each area of the window enables the actions whose work it holds (the
    // Connect... functions); the others are shown but cannot be chosen.
    for (QAction* pending :
         {ActionOpenLogFile, ActionSaveLogFileAs, ActionNewLogFile, ActionCopyStatsToClipboard, ActionPrintLog,
          ActionPrintSummaryStats, ActionPrintChart, ActionCheckForUpdates, ActionReloadItemDefs, ActionEditItems,
          ActionQuickAdd, ActionExploreAppItemDefs, ActionExploreUserItemDefs, ActionOptions, ActionHistoryItemDelete,
          ActionHistoryItemEdit, ActionCopyTChartImageToClipboard})
        pending->setEnabled(false);
}

void TDataForm::BuildMenus()
{
    QMenuBar* mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("MainMenu"));

    QMenu* file = mainMenu->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("MenuFile"));
    file->addAction(ActionNewLogFile);
    file->addAction(ActionOpenLogFile);
    file->addAction(ActionSaveLogFileAs);
    file->addSeparator();
    MRUMenu = file->addMenu(QStringLiteral("Recent Diary Log Files"));
    MRUMenu->setObjectName(QStringLiteral("MRUMenu"));
    MRUMenu->setEnabled(false);  // filled by the recent-files list
    file->addSeparator();
    QMenu* print = file->addMenu(QStringLiteral("&Print"));
    print->setObjectName(QStringLiteral("MenuPrint"));
    print->addAction(NewCaptionProxy(QStringLiteral("Print &Diary History Log.."), ActionPrintLog, print));
    print->addAction(ActionPrintSummaryStats);
    print->addAction(ActionPrintChart);
    print->addAction(ActionCopyTChartImageToClipboard);
    file->addSeparator();
    file->addAction(ActionExit);

    QMenu* view = mainMenu->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("MenuView"));
    view->addAction(ActionOptions);

    QMenu* items = mainMenu->addMenu(QStringLiteral("&Item Definitions"));
    items->setObjectName(QStringLiteral("MenuItemDefinitions"));
    items->addAction(ActionEditItems);
    items->addSeparator();
    items->addAction(ActionExploreAppItemDefs);
    items->addAction(ActionExploreUserItemDefs);
    items->addSeparator();
    items->addAction(ActionReloadItemDefs);

    QMenu* help = mainMenu->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    help->addAction(ActionHelp);
    help->addSeparator();
    help->addAction(ActionVisitForum);
    help->addAction(ActionCheckForUpdates);

    PopupMenuTray = new QMenu(this);
    PopupMenuTray->setObjectName(QStringLiteral("PopupMenuTray"));
    PopupMenuTray->addAction(ActionRestoreFromTray);
    PopupMenuTray->addSeparator();
    PopupMenuTray->addAction(ActionCheckForUpdates);
    PopupMenuTray->addSeparator();
    PopupMenuTray->addAction(ActionHelp);
    PopupMenuTray->addSeparator();
    PopupMenuTray->addAction(ActionExit);

    PopupMenuHistory = new QMenu(cxvtlLog);
    PopupMenuHistory->setObjectName(QStringLiteral("PopupMenuHistory"));
    PopupMenuHistory->addAction(ActionHistoryItemEdit);
    PopupMenuHistory->addAction(ActionHistoryItemDelete);
    cxvtlLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxvtlLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenuHistory->popup(cxvtlLog->viewport()->mapToGlobal(pos)); });

    QToolBar* bar = ActionToolBarPageControl;
    bar->addAction(NewCaptionProxy(QStringLiteral("&Expand All"), ActionExpandAll, bar));
    bar->addAction(NewCaptionProxy(QStringLiteral("&Collapse All"), ActionCollapseAll, bar));
    bar->addSeparator();
    bar->addAction(NewCaptionProxy(QStringLiteral("&Fit Columns"), ActionFitColumns, bar));
    bar->addSeparator();
    bar->addAction(ActionQuickAdd);
}

void TDataForm::ReadCommandLineLogFile()
{
    const std::vector<std::string> arguments = CommandLineArguments();
    if (arguments.size() < 2 || arguments[1].empty())
        return;
    std::string path = arguments[1];
    if (path[0] != '/') {
        const std::string folder = platform::CurrentFolder();
        if (folder.empty())
            return;
        path = folder + "/" + path;
    }
    // A name of nothing falls back to the last log without a word; a folder
    // or a pipe given as the log is told at the end of start-up.
    const platform::FileKind kind = platform::GetFileKind(path);
    if (kind == platform::FileKind::File)
        StartLogFile = path;
    else if (kind == platform::FileKind::Missing)
        MissingCommandLineLog = path;
    else
        StartUpNotices.push_back(CommandLineLogNotice(path));
}

std::string TDataForm::CommandLineLogNotice(const std::string& path)
{
    return "The Diary Log File " + path + " named on the command line " + NotALogFileReason(path) +
           ", so it was not opened.";
}

std::unique_ptr<HNodeDevXCDataSource> TDataForm::CreateTreeDataSource()
{
    auto source = std::make_unique<HNodeDevXCDataSource>();
    ConfigureMainListColumns(source->Source);
    // The ADD button of a row reaches the window, which adds the entry.
    connect(source.get(), &HNodeDevXCDataSource::AddButtonClicked, this,
            [this](HNodeDevXCDataSource* from, int row) { cxEditRepositoryButtonAddPropertiesButtonClick(from, row); });
    // A cell stored through a list changes its node: what was made of the
    // log before no longer counts as showing it.
    connect(source->Model(), &QAbstractItemModel::dataChanged, this, [this] { Diary.NoteNodesChanged(); });
    return source;
}

void TDataForm::CreateTreeDataSources()
{
    for (HNodeDevXCDataSource** source : {&ActivitiesSource, &RewardsSource, &LogSource}) {
        TreeDataSources.push_back(CreateTreeDataSource());
        *source = TreeDataSources.back().get();
    }
}

void TDataForm::DeleteTreeDataSources()
{
    ActivitiesSource = nullptr;
    RewardsSource = nullptr;
    LogSource = nullptr;
    TreeDataSources.clear();
}

void TDataForm::StartUp()
{
    if (!g_startUpPending)
        return;
    g_startUpPending = false;
    StartUpRunning = true;
    RunStartUpSequence();
    StartUpRunning = false;
    // Another start asked for a log while this one was starting.
    std::optional<OutsideOpen> open = std::exchange(OpenAfterStartUp, std::nullopt);
    if (!ExitPending()) {
        if (open)
            open->answer(LogOpenResult::Exiting);
        return;
    }
    TellAboutRecoveredLogs();
    // Another start asked for the window while this one was starting.
    if (ShowAfterStartUp)
        RestoreFromTray();
    if (open)
        OpenLogFromOutside(open->path, std::move(open->answer));
}

void TDataForm::ShowFromOutside()
{
    if (!ExitPending())
        return;
    // The window shows once start-up has made it ready.
    if (StartUpRunning) {
        ShowAfterStartUp = true;
        return;
    }
    RestoreFromTray();
}

void TDataForm::FormCreate(QObject*)
{
    if (GetActiveDataSource())
        MoveTopActionsPanel(PageControl->currentWidget());
}

void TDataForm::FormShow(QObject*)
{
    CheckDailyPoints();
}

// ---------------------------------------------------------------------------
// Close and exit

void TDataForm::FormCloseQuery(QObject*, bool& canClose)
{
    if (!ExitRequested && !SessionEnding && Options.closeToTray) {
        canClose = false;
        MinimizeToTray(true);
        return;
    }
    canClose = true;
}

void TDataForm::FormClose(QObject*, TCloseAction&)
{
    ActionExitExecute(this);
}

void TDataForm::closeEvent(QCloseEvent* event)
{
    if (Settling) {
        // Asked again once the load has begun.
        event->ignore();
        QTimer::singleShot(kSettlingRetryMilliseconds, this, [this] { close(); });
        return;
    }
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    TCloseAction action = caHide;
    FormClose(this, action);
    event->accept();
}

void TDataForm::ActionExitExecute(QObject*)
{
    if (OutsideRequests > 0)
        ExitUnattended = true;
    if (!g_exitPending) {
        // An exit still asking the user (a question or a file dialog open)
        // asks no more once an exit is asked for from outside: its dialogs
        // close and it goes on unattended.
        if (ExitUnattended)
            EndPrompts();
        return;
    }
    g_exitPending = false;
    SaveSettingsAndTerminate();
}

void TDataForm::SaveSettingsAndTerminate()
{
    // Nobody to answer: whatever dialog is open closes, and nothing more is
    // asked or shown.
    if (ExitUnattended)
        EndPrompts();
    // The item-definition editor, if open, closes with the exit and asks
    // nothing: its changes not yet saved go to a recovery file first, before
    // anything in the exit can take long or ask.
    RecoverItemDefinitionChanges();
    // The log next: saved under another name, it is the last log that the
    // settings then remember. Neither stops the exit: the user has decided
    // about the log (or it went to a recovery file), and a settings file that
    // cannot be written is told (on the standard error when nobody is there).
    SaveLogBeforeExit();
    if (!SaveSettings() && !SettingsProblem.empty())
        Prompts().ShowMessage(SettingsProblem +
                              "\r\n\r\nThe options, the window's place and the recent files of this run are not kept.");
    // Everything is saved: a dialog still open (one the tray's Exit was
    // chosen over) closes, and the code that opened it asks nothing more.
    EndPrompts();
    emit TerminateRequested();
    // exit() rather than quit(): it also ends the loop of a message box that
    // start-up may have open, and works before the main loop has started.
    QCoreApplication::exit(0);
}

// ---------------------------------------------------------------------------
// Window messages

void TDataForm::Dispatch(TMessage& message)
{
    struct OutsideRequest {
        int& depth;
        explicit OutsideRequest(int& d) : depth(d) { ++depth; }
        ~OutsideRequest() { --depth; }
        OutsideRequest(const OutsideRequest&) = delete;
        OutsideRequest& operator=(const OutsideRequest&) = delete;
    } outside(OutsideRequests);
    switch (message.Msg) {
    case WM_CLOSE:
        WMClose(message);
        break;
    case WM_QUERYENDSESSION:
        WMQueryEndSession(message);
        break;
    case WM_ENDSESSION:
        WMEndSession(message);
        break;
    case WM_USER:
        WMUserCommand(message);
        break;
    default:
        break;
    }
}

void TDataForm::WMClose(TMessage& message)
{
    if (message.WParam == kExitRequestWParam) {
        if (message.LParam != kExitRequestLParam)
            return;
        ExitRequested = true;
    }
    close();
    // A window whose close did not reach the exit (one never shown, or one
    // whose close is asking the user right now) still exits.
    if (ExitRequested)
        ActionExitExecute(this);
}

void TDataForm::WMQueryEndSession(TMessage& message)
{
    ExitRequested = true;
    SessionEnding = true;
    message.Result = 1;
}

void TDataForm::WMEndSession(TMessage&)
{
    SessionEnding = true;
}

void TDataForm::WMUserCommand(TMessage& message)
{
    if (message.WParam != kExitRequestWParam || message.LParam != kExitRequestLParam)
        return;
    ExitRequested = true;
    close();
    ActionExitExecute(this);
}

// ---------------------------------------------------------------------------
// Tray

bool TDataForm::TrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TDataForm::MinimizeToTray(bool showBalloon)
{
    if (MinimizingToTray)
        return;
    MinimizingToTray = true;
    if (TrayAvailable()) {
        TrayIcon->show();
        hide();
        if (showBalloon && !TrayBalloonShown) {
            TrayBalloonShown = true;
            ShowTrayBalloon();
        }
    } else {
        // No tray to wait in: the window stays reachable on the task bar.
        showMinimized();
    }
    malloc_trim(0);
    MinimizingToTray = false;
}

void TDataForm::ShowTrayBalloon()
{
    QString text = QString::fromUtf8(kBalloonText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    TrayIcon->showMessage(QString::fromUtf8(kBalloonTitle), text, QSystemTrayIcon::Information, kBalloonMilliseconds);
    emit BalloonShown(QString::fromUtf8(kBalloonTitle), QString::fromUtf8(kBalloonText));
}

void TDataForm::RestoreFromTray()
{
    TrayIcon->hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TDataForm::ApplicationEventsMinimize(QObject*)
{
    MinimizeToTray(true);
}

void TDataForm::ActionRestoreFromTrayExecute(QObject*)
{
    RestoreFromTray();
}

void TDataForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow(this);
}

void TDataForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !MinimizingToTray)
        ApplicationEventsMinimize(this);
}

// ---------------------------------------------------------------------------
// Timers and column fitting

void TDataForm::TimerClockTimer(QObject*)
{
    ClockNow = NowDateTime();
    int16_t minute = 0;
    if (!ClockMinuteChanged(LastClockMinute, ClockNow, minute))
        return;
    LastClockMinute = minute;
    LabelClock->setText(ToQString(FormatDateTime(kClockPattern, ClockNow)));
    FitTopPanel();
}

void TDataForm::FitTopPanel()
{
    // Only a panel on the screen has its width; it fits again when shown.
    if (FittingTopPanel || !PanelTop->isVisible())
        return;
    FittingTopPanel = true;
    const int width = PanelTop->width();

    // The quick summary takes what the score panel leaves, in a smaller font
    // where its own does not fit; where even the smallest is too wide, the
    // score panel gives up width.
    QFont summary = font();
    const int summaryPixels = FittingSize(summary, StaticTextUpperStats->text(), QFontInfo(summary).pixelSize(),
                                          kSmallestTopPixels, width - kScorePanelWidth - kTopPanelGap, true);
    summary.setPixelSize(summaryPixels);
    StaticTextUpperStats->setFont(summary);
    const QSize summarySize = TextSize(summary, StaticTextUpperStats->text());
    const int scoreWidth = std::clamp(width - summarySize.width() - kTopPanelGap, 0, kScorePanelWidth);
    PanelUpperLeftScore->setFixedWidth(scoreWidth);

    // The clock line and the balance fit the score panel: the balance's size
    // comes from its length, smaller where the panel is narrower.
    QFont clock = LabelClock->font();
    clock.setPixelSize(FittingSize(clock, LabelClock->text(), kClockPixels, kSmallestTopPixels, scoreWidth, true));
    LabelClock->setFont(clock);
    QFont points = LabelPoints->font();
    const QString balance = LabelPoints->text();
    points.setPointSize(FittingSize(points, balance, LabelFontSize(static_cast<int>(balance.size())),
                                    kSmallestBalancePoints, scoreWidth, false));
    LabelPoints->setFont(points);

    // The panel grows where the texts need more height than it has.
    const int needed = std::max(TextSize(clock, LabelClock->text()).height() + TextSize(points, balance).height(),
                                summarySize.height());
    PanelTop->setFixedHeight(std::max(kTopPanelHeight, needed));
    FittingTopPanel = false;
}

bool TDataForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PanelTop && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        FitTopPanel();
    return QMainWindow::eventFilter(watched, event);
}

void TDataForm::TimerBestFitTimer(QObject*)
{
    TimerBestFit->stop();
    for (HNodeDevXCDataSource* source : {ActivitiesSource, RewardsSource, LogSource})
        if (source)
            source->BestFitIfPending();
}

void TDataForm::cxvtlExpanded(QObject*, const QModelIndex&)
{
    if (HNodeDevXCDataSource* source = GetActiveDataSource())
        RequestBestFit(source);
}

void TDataForm::cxvtlCollapsed(QObject*, const QModelIndex&)
{
    if (HNodeDevXCDataSource* source = GetActiveDataSource())
        RequestBestFit(source);
}

void TDataForm::RequestBestFit(HNodeDevXCDataSource* source)
{
    source->BestFitPending = true;
    if (!TimerBestFit->isActive())
        TimerBestFit->start();
}

// ---------------------------------------------------------------------------
// Pages and lists

HNodeDevXCDataSource* TDataForm::GetActiveDataSource() const
{
    const QWidget* page = PageControl ? PageControl->currentWidget() : nullptr;
    if (page == TabSheetActivities)
        return ActivitiesSource;
    if (page == TabSheetRewards)
        return RewardsSource;
    if (page == TabSheetDiary)
        return LogSource;
    return nullptr;
}

QTreeView* TDataForm::GetActiveTreeList() const
{
    const QWidget* page = PageControl ? PageControl->currentWidget() : nullptr;
    if (page == TabSheetActivities)
        return cxvtlActivities;
    if (page == TabSheetRewards)
        return cxvtlRewards;
    if (page == TabSheetDiary)
        return cxvtlLog;
    return nullptr;
}

void TDataForm::MoveTopActionsPanel(QWidget* page)
{
    if (!page || PanelPageControlTopActions->parentWidget() == page)
        return;
    if (QWidget* old = PanelPageControlTopActions->parentWidget())
        if (old->layout())
            old->layout()->removeWidget(PanelPageControlTopActions);
    PanelPageControlTopActions->setParent(page);
    if (auto* layout = qobject_cast<QVBoxLayout*>(page->layout()))
        layout->insertWidget(0, PanelPageControlTopActions);
    PanelPageControlTopActions->show();
}

void TDataForm::PageControlChange(QObject*)
{
    HNodeDevXCDataSource* source = GetActiveDataSource();
    if (!source)
        return;
    MoveTopActionsPanel(PageControl->currentWidget());
    if (PendingFocusNode) {
        LogSource->FocusNode(PendingFocusNode);
        PendingFocusNode = nullptr;
    }
    source->BestFit();
}

void TDataForm::ActionFitColumnsExecute(QObject*)
{
    if (HNodeDevXCDataSource* source = GetActiveDataSource())
        source->BestFit();
}

void TDataForm::ActionExpandAllExecute(QObject*)
{
    if (HNodeDevXCDataSource* source = GetActiveDataSource()) {
        source->ExpandAll();
        source->BestFit();
    }
}

void TDataForm::ActionCollapseAllExecute(QObject*)
{
    if (HNodeDevXCDataSource* source = GetActiveDataSource()) {
        source->CollapseAll();
        source->BestFit();
    }
}

void TDataForm::BindTreeLists()
{
    BindTreeLists(false);
}

void TDataForm::BindTreeLists(bool takeBackLogRows)
{
    struct Binding {
        HNodeDevXCDataSource* source;
        QTreeView* list;
        const char* kind;
        bool withAdd;
    };
    const Binding bindings[] = {{ActivitiesSource, cxvtlActivities, nodekind::kActivities, true},
                                {RewardsSource, cxvtlRewards, nodekind::kRewards, true},
                                {LogSource, cxvtlLog, nodekind::kLogs, false}};
    for (const Binding& b : bindings) {
        b.source->Attach(MainTree.root, b.list, nodekey::kTypeStr, b.kind, false);
        if (b.source == LogSource && takeBackLogRows)
            b.source->RebuildRowsOrTakeBack();
        else
            b.source->RebuildRows(b.withAdd);
        b.source->ApplyTreeListOptions();
        b.source->ExpandAll();
        b.source->BestFit();
    }
    LogRowsRevision = Diary.NodesRevision();
}

void TDataForm::RefreshLogView()
{
    LogSource->Refresh();
    LogRowsRevision = Diary.NodesRevision();
    LogSource->ExpandAll();
}

void TDataForm::CreateByDateNode(HNodeT* logNode)
{
    if (!logNode)
        return;
    // A by-date node is made when the log has just been emptied: whatever the
    // pending focus named is gone.
    PendingFocusNode = nullptr;
    Diary.SetLogsNode(logNode);
}

void TDataForm::ForgetLogNodes(const HNodeT* going)
{
    PendingFocusNode = nullptr;
    if (ChartStats)
        ChartStats->ForgetEntries();
    if (!LogSource)
        return;
    LogRowsFollowedDeletion =
        going && LogRowsRevision == Diary.NodesRevision() && LogSource->RemoveRowsFor(going);
    if (!LogRowsFollowedDeletion)
        LogSource->ReleaseRows();
}

void TDataForm::ShowAddedLogRow(HNodeT* node, bool rowsOfLog)
{
    if (!rowsOfLog || !LogSource || !LogSource->InsertRowFor(node)) {
        RefreshLogView();
        return;
    }
    NoteLogRowsFollowed();
}

void TDataForm::NoteLogRowsFollowed()
{
    LogRowsRevision = Diary.NodesRevision();
    // A log list on the screen fits its columns to its rows' texts, as after
    // a rebuild; the widths of one out of sight stay as they are.
    if (GetActiveDataSource() == LogSource)
        RequestBestFit(LogSource);
}

void TDataForm::SetStatusText(const std::string& text)
{
    const QString shown = ToQString(text);
    StatusLine->setText(shown);
    // The whole text where the line is too short for it.
    StatusLine->setToolTip(shown);
    emit StatusTextChanged(shown);
}

void TDataForm::ActionHelpExecute(QObject*)
{
    // The help file wants a CHM viewer, which few desktops have: the same
    // help as web pages beside it is opened where it cannot be shown.
    const std::string chm = AppFolder + HelpFileName;
    const std::string pages = AppFolder + kHelpPagesStart;
    if (OpenDocumentIfShown(chm) || OpenDocumentIfShown(pages))
        return;
    Prompts().ShowMessage("The help could not be opened.\r\n\r\nThe help file " + chm +
                          " needs a viewer for CHM files (such as xCHM), and the same help as web pages, " + pages +
                          ", needs a web browser. Neither could be opened on this desktop.");
}

void TDataForm::ActionVisitForumExecute(QObject*)
{
    OpenOnDesktop(QUrl(ToQString(ForumAddress)));
}
