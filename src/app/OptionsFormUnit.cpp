/*
 * Builds the Options dialog: a tab of general check boxes, a checkable list of item definition
 * files, a hidden memo that holds the excluded file names, and a tab of daily-point edits, all
 * above one Ok button. The memo is the stored state for exclusions. List ticks are derived from it
 * when entries are added and when TickItemFilesByMemo runs, and ticks the user changes flow back
 * into it through SyncExcludedItemFiles. The fillingItemFileList_ flag keeps the program's own
 * ticking from writing back into the memo. GetOptionValues and SetOptionValues move every setting
 * between the widgets and an OptionValues record. The dialog's placement is saved only after it
 * was shown or a valid placement was loaded.
 */
#include "OptionsFormUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "DailyPoints.h"
#include "DateTimeUtil.h"
#include "FormPlacement.h"
#include "QtText.h"
#include "RecentFileList.h"
#include "WindowSizes.h"

// Starts null; nothing in this file assigns it.
TOptionsForm* OptionsForm = nullptr;

namespace {

// Shown in Label2 above the daily-points group; the doubled CR LF becomes a blank line once
// LabelText turns each CR LF into LF.
const char* const kDailyPointsIntro =
    "Here you can configure point operations that occur once per day.\r\n\r\n"
    "One way to use this feature is to set it up so you gain an extra few points per day, and/or lose some percentage "
    "of your accumulated points each day.  This would be useful for example if you wanted to allow yourself to consume "
    "300 calories per day, and save up to 10% of your calories from one day to the next.";

const char* const kDailyPointsNote =
    "NOTE: These actions will not be applied on days that you do not launch the program, so if you skip using the "
    "program for a week, you will not get 7 days worth of points.";

// Multi-line texts are kept with CR LF; a label shows plain LF line breaks.
QString LabelText(const char* text)
{
    // Only CR LF pairs are replaced: "a\r\n\r\nb" becomes "a\n\nb", while a lone CR or LF stays as
    // it is.
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

template <typename T>
T* Named(T* widget, const char* name)
{
    // Returns the same pointer with its own type, so construction, naming and assignment fit in
    // one expression.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Lets only the given characters be typed into the widget it watches. Each
// keystroke is judged by what it types alone, never by the text already
// there: text set by the program (a "2,5" from the settings file) is kept as
// it is, and typing into it is filtered all the same.
class TypedCharacterFilter : public QObject {
public:
    TypedCharacterFilter(const QString& allowed, QObject* parent) : QObject(parent), allowed_(allowed) {}

protected:
    // Returning true swallows the event, so a keystroke carrying any disallowed printable
    // character never reaches the edit; every other event type goes on to the base filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            return !Allowed(static_cast<QKeyEvent*>(event)->text());
        // Composed input arrives as an input-method commit rather than a key press, so it is
        // judged by its committed string.
        if (event->type() == QEvent::InputMethod)
            return !Allowed(static_cast<QInputMethodEvent*>(event)->commitString());
        return QObject::eventFilter(watched, event);
    }

private:
    // Keys that type nothing printable (Backspace, arrows, shortcuts) pass.
    bool Allowed(const QString& typed) const
    {
        // Typing "a" into a number edit: 'a' is printable and not in "-0123456789.", so the result
        // is false and the key is dropped. Backspace's text is not printable, and an empty text
        // skips the loop, so both give true.
        for (const QChar c : typed)
            if (c.isPrint() && !allowed_.contains(c))
                return false;
        return true;
    }

    QString allowed_;
};

// A page of the dialog: its contents scroll where the screen is too small
// for them, and the tabs and the button stay in place.
QWidget* ScrollingPage(const char* name, QWidget* contents)
{
    return Named(new TWholeScrollArea(contents), name);
}

QLineEdit* NumberEdit(const char* name, QWidget* parent)
{
    // Only the characters are limited, not their order, so the text read back may be any mix of
    // them, such as "1-.".
    auto* edit = Named(new QLineEdit(QStringLiteral("0"), parent), name);
    // The filter is the edit's child and is deleted along with it.
    edit->installEventFilter(new TypedCharacterFilter(QStringLiteral("-0123456789."), edit));
    return edit;
}

}  // namespace

// Returns the index of the first line that matches, as SameTextIgnoringCase judges; it returns -1
// when there is no match or the list is empty. With lines {"Foods.txt", "Drinks.txt"} and name
// "Drinks.txt" the result is 1. When a name is repeated, only its first line is found.
int FindLineIgnoringCase(const std::vector<std::string>& lines, const std::string& name)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (SameTextIgnoringCase(lines[i], name))
            return static_cast<int>(i);
    return -1;
}

namespace {

void TickUnlessExcluded(QListWidgetItem& item, const std::string& name, const std::vector<std::string>& excluded)
{
    // A name found in the excluded lines is unticked; every other name is ticked.
    item.setCheckState(FindLineIgnoringCase(excluded, name) >= 0 ? Qt::Unchecked : Qt::Checked);
}

// An entry of the item-file list keeps its name's bytes beside its text.
constexpr int kNameBytesRole = Qt::UserRole;

// Pairs the entry's current text with its stored bytes and with what those bytes convert to, for
// FromKeptText to choose the name.
std::string ItemFileName(const QListWidgetItem& item)
{
    const QByteArray kept = item.data(kNameBytesRole).toByteArray();
    const std::string bytes(kept.constData(), static_cast<std::size_t>(kept.size()));
    return FromKeptText(item.text(), ToQString(bytes), bytes);
}

}  // namespace

// An unticked entry whose name is absent is appended; a ticked entry whose name is present has its
// first matching line erased; the other two cases change nothing. Example: lines {"A.txt"},
// entries {A.txt ticked, B.txt unticked} gives {"B.txt"}. A line repeated in lines loses only one
// copy per entry.
void SyncExcludedLines(const std::vector<ItemFileCheck>& entries, std::vector<std::string>& lines)
{
    for (const auto& entry : entries) {
        const int index = FindLineIgnoringCase(lines, entry.name);
        if (!entry.ticked && index < 0)
            lines.push_back(entry.name);
        else if (entry.ticked && index >= 0)
            lines.erase(lines.begin() + index);
    }
}

// Splits at each LF and strips one trailing CR from each piece. Empty text gives no lines, and a
// final LF adds no empty line: "a\r\nb\n" gives {"a", "b"}, while "a\n\n" gives {"a", ""}.
std::vector<std::string> SplitMemoLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Joins the lines with LF between them. {"a", ""} becomes "a\n\n", which SplitMemoLines turns back
// into {"a", ""}; {""} becomes "\n", which splits back into {""}.
std::string JoinMemoLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    // A last empty line needs its own line end, or it would vanish on the way back.
    if (!lines.empty() && lines.back().empty())
        text += '\n';
    return text;
}

TOptionsForm::TOptionsForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    // The size the dialog was drawn at; it is grown to fit its contents at the end of the
    // constructor.
    resize(382, 343);

    auto* layout = new QVBoxLayout(this);
    // No margins or spacing, so the tabs reach the dialog's edges and sit directly on the button
    // panel.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageControl = Named(new QTabWidget(this), "PageControl");
    // Stretch 1 gives all extra height to the tabs; the button panel keeps its own height.
    layout->addWidget(PageControl, 1);

    // General Options
    {
        auto* contents = Named(new QWidget, "TabSheetGeneralContents");
        auto* page = new QVBoxLayout(contents);
        CheckBoxStartWithWindows = Named(new QCheckBox(QStringLiteral("Start with the desktop session"), contents), "CheckBoxStartWithWindows");
        CheckBoxStartMinimized = Named(new QCheckBox(QStringLiteral("Always Start Minimized in Tray"), contents), "CheckBoxStartMinimized");
        CheckBoxCloseToTray = Named(new QCheckBox(QStringLiteral("Close to Tray"), contents), "CheckBoxCloseToTray");
        CheckBoxAllowNegtiveRewardBuying = Named(
            new QCheckBox(QStringLiteral("Allow Purchase of Rewards on Credit (when you can't afford)"), contents),
            "CheckBoxAllowNegtiveRewardBuying");
        CheckBoxShowAsCurrency = Named(
            new QCheckBox(QStringLiteral("Show points as currency, with 2 decimal places for cents"), contents),
            "CheckBoxShowAsCurrency");
        page->addWidget(CheckBoxStartWithWindows);
        page->addWidget(CheckBoxStartMinimized);
        page->addWidget(CheckBoxCloseToTray);
        page->addWidget(CheckBoxAllowNegtiveRewardBuying);
        page->addWidget(CheckBoxShowAsCurrency);
        page->addStretch(1);
        TabSheetGeneral = ScrollingPage("TabSheetGeneral", contents);
    }
    PageControl->addTab(TabSheetGeneral, QStringLiteral("General Options"));

    // Exclude Item Definition Files
    {
        auto* contents = Named(new QWidget, "TabSheetExcludeItemFilesContents");
        auto* page = new QVBoxLayout(contents);
        Label1 = Named(new QLabel(QStringLiteral("Uncheck Item Definition Files to Exclude Them:"), contents), "Label1");
        CheckListBoxExcludeItemFiles = Named(new QListWidget(contents), "CheckListBoxExcludeItemFiles");
        page->addWidget(Label1);
        page->addWidget(CheckListBoxExcludeItemFiles, 1);
        TabSheetExcludeItemFiles = ScrollingPage("TabSheetExcludeItemFiles", contents);
        // itemChanged also fires for ticks and text set by the program, and the handler ignores
        // those made while fillingItemFileList_ is set.
        connect(CheckListBoxExcludeItemFiles, &QListWidget::itemChanged, this,
                [this](QListWidgetItem*) { CheckListBoxExcludeItemFilesClickCheck(); });
    }
    PageControl->addTab(TabSheetExcludeItemFiles, QStringLiteral("Exclude Item Definition Files"));

    // The memo of excluded names lives on a page the user never sees.
    TabSheetInternal = Named(new QWidget, "TabSheetInternal");
    {
        auto* page = new QVBoxLayout(TabSheetInternal);
        MemoExcludedItemFiles = Named(new QPlainTextEdit(TabSheetInternal), "MemoExcludedItemFiles");
        MemoExcludedItemFiles->setLineWrapMode(QPlainTextEdit::NoWrap);
        page->addWidget(MemoExcludedItemFiles);
    }
    PageControl->addTab(TabSheetInternal, QStringLiteral("Internal"));
    HidePage(*PageControl, TabSheetInternal);

    // Daily Points
    {
        auto* contents = Named(new QWidget, "TabSheetDailyPointsContents");
        auto* page = new QVBoxLayout(contents);
        Label2 = Named(new QLabel(LabelText(kDailyPointsIntro), contents), "Label2");
        Label2->setWordWrap(true);
        page->addWidget(Label2);

        acCheckGroupBox_DailyPoints = Named(new QGroupBox(QStringLiteral("Enable Daily Points Feature "), contents),
                                            "acCheckGroupBox_DailyPoints");
        acCheckGroupBox_DailyPoints->setCheckable(true);
        acCheckGroupBox_DailyPoints->setChecked(false);  // which also disables the edits inside
        auto* form = new QFormLayout(acCheckGroupBox_DailyPoints);
        form->setRowWrapPolicy(QFormLayout::WrapAllRows);
        acEdit_DailyPointsAdded = NumberEdit("acEdit_DailyPointsAdded", acCheckGroupBox_DailyPoints);
        acEdit_DailyPointsPercentLost = NumberEdit("acEdit_DailyPointsPercentLost", acCheckGroupBox_DailyPoints);
        // Unlike the two number edits it has no typing filter; CheckNewDay reads and rewrites its
        // text.
        acEdit_DailyPointsLastDate = Named(new QLineEdit(acCheckGroupBox_DailyPoints), "acEdit_DailyPointsLastDate");
        LabelDailyPointsAdded = Named(new QLabel(QStringLiteral("Points added automatically each day (default is 0):"),
                                                 acCheckGroupBox_DailyPoints),
                                      "LabelDailyPointsAdded");
        LabelDailyPointsPercentLost = Named(new QLabel(QStringLiteral("Percentage of points lost each day (default is 0):"),
                                                       acCheckGroupBox_DailyPoints),
                                            "LabelDailyPointsPercentLost");
        LabelDailyPointsLastDate = Named(new QLabel(QStringLiteral("Date of last update:"), acCheckGroupBox_DailyPoints),
                                         "LabelDailyPointsLastDate");
        LabelDailyPointsAdded->setBuddy(acEdit_DailyPointsAdded);
        LabelDailyPointsPercentLost->setBuddy(acEdit_DailyPointsPercentLost);
        LabelDailyPointsLastDate->setBuddy(acEdit_DailyPointsLastDate);
        form->addRow(LabelDailyPointsAdded, acEdit_DailyPointsAdded);
        form->addRow(LabelDailyPointsPercentLost, acEdit_DailyPointsPercentLost);
        form->addRow(LabelDailyPointsLastDate, acEdit_DailyPointsLastDate);
        page->addWidget(acCheckGroupBox_DailyPoints);

        Label3 = Named(new QLabel(LabelText(kDailyPointsNote), contents), "Label3");
        Label3->setWordWrap(true);
        page->addWidget(Label3);
        page->addStretch(1);
        TabSheetDailyPoints = ScrollingPage("TabSheetDailyPoints", contents);
    }
    PageControl->addTab(TabSheetDailyPoints, QStringLiteral("Daily Points"));
    // The General page is shown first, whichever page was added last.
    PageControl->setCurrentWidget(TabSheetGeneral);
    ShowWholeTabs(*PageControl);

    PanelButtons = Named(new QWidget(this), "PanelButtons");
    // 41 high as drawn, higher where the button's font needs it.
    PanelButtons->setMinimumHeight(41);
    {
        auto* row = new QHBoxLayout(PanelButtons);
        // Keeps the layout's own side margins and sets 8 above and below.
        row->setContentsMargins(row->contentsMargins().left(), 8, row->contentsMargins().right(), 8);
        row->addStretch(1);
        ButtonOk = Named(new QPushButton(QStringLiteral("&Ok"), PanelButtons), "ButtonOk");
        ButtonOk->setDefault(true);
        row->addWidget(ButtonOk);
        // ButtonOkClick runs before accept(), so whatever it does happens while the dialog is
        // still open, before exec() returns Accepted.
        connect(ButtonOk, &QPushButton::clicked, this, [this] {
            ButtonOkClick();
            accept();
        });
    }
    layout->addWidget(PanelButtons);
    // Desktop fonts are often wider than the dialog was drawn for: it grows
    // until every caption and tab fits, as far as the screen has room (the
    // pages scroll beyond that).
    resize(size().expandedTo(sizeHint()));
    KeepLeastSize(*this, QSize(382, 343));
}

void TOptionsForm::ButtonOkClick()
{
    // The button closes the dialog; the options are applied by whoever showed it.
}

void TOptionsForm::CheckListBoxExcludeItemFilesClickCheck()
{
    // Ticks set by AddItemFileToList or TickItemFilesByMemo must not be written back, or the memo
    // would be rewritten from a half-filled list.
    if (fillingItemFileList_)
        return;
    SyncExcludedItemFiles();
}

void TOptionsForm::ClearItemFileList()
{
    CheckListBoxExcludeItemFiles->clear();
}

void TOptionsForm::AddItemFileToList(const std::string& displayName)
{
    // Each call reads the memo again, so entries added after SetOptionValues are still ticked to
    // match the current exclusions.
    fillingItemFileList_ = true;
    auto* item = new QListWidgetItem(ToQString(displayName));
    // The name's exact bytes are stored beside its display text, so ItemFileName can give back the
    // name as it was passed in.
    item->setData(kNameBytesRole, QByteArray(displayName.data(), static_cast<qsizetype>(displayName.size())));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    TickUnlessExcluded(*item, displayName, ExcludedItemFiles());
    CheckListBoxExcludeItemFiles->addItem(item);
    fillingItemFileList_ = false;
}

void TOptionsForm::TickItemFilesByMemo()
{
    fillingItemFileList_ = true;
    // The memo is parsed once for the whole list rather than once per entry.
    const std::vector<std::string> excluded = ExcludedItemFiles();
    for (int i = 0; i < CheckListBoxExcludeItemFiles->count(); ++i) {
        QListWidgetItem* item = CheckListBoxExcludeItemFiles->item(i);
        TickUnlessExcluded(*item, ItemFileName(*item), excluded);
    }
    fillingItemFileList_ = false;
}

std::vector<ItemFileCheck> TOptionsForm::ItemFileEntries() const
{
    std::vector<ItemFileCheck> entries;
    for (int i = 0; i < CheckListBoxExcludeItemFiles->count(); ++i) {
        const QListWidgetItem* item = CheckListBoxExcludeItemFiles->item(i);
        // Only Qt::Checked counts as ticked; any other state counts as excluded.
        entries.push_back(ItemFileCheck{ItemFileName(*item), item->checkState() == Qt::Checked});
    }
    return entries;
}

void TOptionsForm::SyncExcludedItemFiles()
{
    std::vector<std::string> lines = ExcludedItemFiles();
    const std::vector<std::string> before = lines;
    // Works on a copy so that the memo is rewritten only when a line was actually added or
    // removed; a click that changes nothing leaves its text and kept bytes as they were.
    SyncExcludedLines(ItemFileEntries(), lines);
    if (lines != before)
        SetExcludedItemFiles(lines);
}

std::vector<std::string> TOptionsForm::ExcludedItemFiles() const
{
    return SplitMemoLines(FromKeptText(MemoExcludedItemFiles->toPlainText(), excludedShown_, excludedKept_));
}

void TOptionsForm::SetExcludedItemFiles(const std::vector<std::string>& lines)
{
    // Stores the bytes and the text the memo gives back straight after setting; ExcludedItemFiles
    // later passes both, together with the memo's current text, to FromKeptText.
    excludedKept_ = JoinMemoLines(lines);
    MemoExcludedItemFiles->setPlainText(ToQString(excludedKept_));
    excludedShown_ = MemoExcludedItemFiles->toPlainText();
}

double TOptionsForm::GetDailyPointsAdded() const
{
    return DailyPointsAdded(FromQString(acEdit_DailyPointsAdded->text()));
}

double TOptionsForm::GetDailyPercentLost() const
{
    return DailyPercentLost(FromQString(acEdit_DailyPointsPercentLost->text()));
}

bool TOptionsForm::CheckNewDay()
{
    // The edit is the only place the last date is kept here. On a new day it receives the new date
    // text, which GetOptionValues then reads back as dailyPointsLastDate.
    const NewDayCheck check = ::CheckNewDay(FromQString(acEdit_DailyPointsLastDate->text()), NowDateTime());
    if (check.isNewDay)
        acEdit_DailyPointsLastDate->setText(ToQString(check.dateText));
    return check.isNewDay;
}

// Exclusions come from the memo, not from the list's ticks; the two agree through
// SyncExcludedItemFiles. The number edits are returned as raw text, not parsed.
OptionValues TOptionsForm::GetOptionValues() const
{
    OptionValues values;
    values.excludedItemFiles = ExcludedItemFiles();
    values.closeToTray = CheckBoxCloseToTray->isChecked();
    values.startWithWindows = CheckBoxStartWithWindows->isChecked();
    values.allowNegativeRewardBuying = CheckBoxAllowNegtiveRewardBuying->isChecked();
    values.startMinimized = CheckBoxStartMinimized->isChecked();
    values.dailyPointsAdded = FromQString(acEdit_DailyPointsAdded->text());
    values.dailyPointsPercentLost = FromQString(acEdit_DailyPointsPercentLost->text());
    values.dailyPointsLastDate = FromQString(acEdit_DailyPointsLastDate->text());
    values.dailyPointsEnabled = acCheckGroupBox_DailyPoints->isChecked();
    values.showAsCurrency = CheckBoxShowAsCurrency->isChecked();
    return values;
}

void TOptionsForm::SetOptionValues(const OptionValues& values)
{
    // The memo is set first so that TickItemFilesByMemo, at the end, ticks the list against the
    // new exclusions.
    SetExcludedItemFiles(values.excludedItemFiles);
    CheckBoxCloseToTray->setChecked(values.closeToTray);
    CheckBoxStartWithWindows->setChecked(values.startWithWindows);
    CheckBoxAllowNegtiveRewardBuying->setChecked(values.allowNegativeRewardBuying);
    CheckBoxStartMinimized->setChecked(values.startMinimized);
    acEdit_DailyPointsAdded->setText(ToQString(values.dailyPointsAdded));
    acEdit_DailyPointsPercentLost->setText(ToQString(values.dailyPointsPercentLost));
    acEdit_DailyPointsLastDate->setText(ToQString(values.dailyPointsLastDate));
    // Checking or unchecking the group box also enables or disables the three edits inside it.
    acCheckGroupBox_DailyPoints->setChecked(values.dailyPointsEnabled);
    CheckBoxShowAsCurrency->setChecked(values.showAsCurrency);
    TickItemFilesByMemo();
}

void TOptionsForm::LoadPlacement(const Settings& settings)
{
    SetFormPlacement(*this, settings.optionsPlacement);
    // The flag only ever turns on here: a placement loaded without validity leaves an earlier true
    // as it was.
    placementKnown_ = placementKnown_ || settings.optionsPlacement.valid;
}

void TOptionsForm::SavePlacement(Settings& settings) const
{
    // A dialog never shown nor placed has no place of its own to remember.
    if (placementKnown_)
        settings.optionsPlacement = GetFormPlacement(*this);
}

void TOptionsForm::showEvent(QShowEvent* event)
{
    // Any show counts as having a place of its own, even one that is closed again at once.
    placementKnown_ = true;
    QDialog::showEvent(event);
}
