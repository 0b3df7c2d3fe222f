/*
 * Checks the options dialog through its public members and its child widgets found by object name:
 * captions and defaults, the daily-point edits that follow the group box's check, and number edits
 * that filter typed characters but keep text set from code. The item-file list and the exclusion
 * memo stay in step: ticking or unticking an entry edits the memo's lines, matched ignoring case,
 * through SyncExcludedLines and FindLineIgnoringCase. OptionValues move in and out of the dialog,
 * while Settings carry only its placement. PlaceWithinArea and SetFormPlacement are checked for
 * keeping a remembered window and its frame on the screen's free area.
 */
#include "OptionsFormUnit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMargins>
#include <QRect>
#include <string>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "DateTimeUtil.h"
#include "FormPlacement.h"
#include "TabKeys.h"

namespace {

using Lines = std::vector<std::string>;

// Sends one KeyPress per character, with key code 0 and the character as its text, so the edit's
// own key handling, and any filter on it, sees each character as if typed; no key release is sent.
void TypeText(QLineEdit* edit, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

// Renders each entry as its name plus " [x]" when ticked or " [ ]" when not, so a whole list's
// order and ticks compare in one expectation.
Lines ListNames(const TOptionsForm& form)
{
    Lines names;
    for (const auto& entry : form.ItemFileEntries())
        names.push_back(entry.name + (entry.ticked ? " [x]" : " [ ]"));
    return names;
}

TEST(OptionsForm, ControlsCaptionsAndDefaults)
{
    TOptionsForm form;
    EXPECT_EQ(form.windowTitle(), "Options");
    EXPECT_EQ(form.objectName(), "OptionsForm");

    struct Check {
        const char* name;
        const char* caption;
    };
    const Check checks[] = {
        {"CheckBoxStartWithWindows", "Start with the desktop session"},
        {"CheckBoxStartMinimized", "Always Start Minimized in Tray"},
        {"CheckBoxCloseToTray", "Close to Tray"},
        {"CheckBoxAllowNegtiveRewardBuying", "Allow Purchase of Rewards on Credit (when you can't afford)"},
        {"CheckBoxShowAsCurrency", "Show points as currency, with 2 decimal places for cents"},
    };
    // Each box is looked up by object name, so renaming a widget breaks the lookup, not only the
    // caption; all five start unticked.
    for (const auto& c : checks) {
        auto* box = form.findChild<QCheckBox*>(c.name);
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->text(), c.caption);
        EXPECT_FALSE(box->isChecked()) << c.name;
    }

    auto* pages = form.findChild<QTabWidget*>("PageControl");
    ASSERT_NE(pages, nullptr);
    // Four pages: the third, TabSheetInternal, exists but its tab is hidden, so it is checked by
    // object name rather than by tab text.
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->tabText(0), "General Options");
    EXPECT_EQ(pages->tabText(1), "Exclude Item Definition Files");
    EXPECT_EQ(pages->widget(2)->objectName(), "TabSheetInternal");
    EXPECT_FALSE(pages->isTabVisible(2));
    EXPECT_EQ(pages->tabText(3), "Daily Points");
    EXPECT_EQ(pages->currentIndex(), 0);
    // The keyboard never brings the hidden page up.
    for (const int page : PagesReachedByKeys(*pages))
        EXPECT_NE(page, 2);

    auto* ok = form.findChild<QPushButton*>("ButtonOk");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "&Ok");
    EXPECT_EQ(ok->parentWidget()->objectName(), "PanelButtons");
    EXPECT_EQ(ok->parentWidget()->height(), 41);

    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text(), "Uncheck Item Definition Files to Exclude Them:");
    EXPECT_EQ(form.findChild<QListWidget*>("CheckListBoxExcludeItemFiles")->count(), 0);
    auto* memo = form.findChild<QPlainTextEdit*>("MemoExcludedItemFiles");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(memo->toPlainText().isEmpty());

    auto* label2 = form.findChild<QLabel*>("Label2");
    EXPECT_TRUE(label2->wordWrap());
    EXPECT_TRUE(label2->text().startsWith("Here you can configure point operations that occur once per day.\n\nOne way"));
    EXPECT_TRUE(label2->text().endsWith("save up to 10% of your calories from one day to the next."));
    EXPECT_TRUE(form.findChild<QLabel*>("Label3")->text().startsWith("NOTE: These actions will not be applied"));

    auto* group = form.findChild<QGroupBox*>("acCheckGroupBox_DailyPoints");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Enable Daily Points Feature ");
    EXPECT_TRUE(group->isCheckable());
    EXPECT_FALSE(group->isChecked());

    struct Edit {
        const char* name;
        const char* label;
        const char* text;
    };
    // The two number edits start at "0"; the date edit starts empty.
    const Edit edits[] = {
        {"acEdit_DailyPointsAdded", "Points added automatically each day (default is 0):", "0"},
        {"acEdit_DailyPointsPercentLost", "Percentage of points lost each day (default is 0):", "0"},
        {"acEdit_DailyPointsLastDate", "Date of last update:", ""},
    };
    for (const auto& e : edits) {
        auto* edit = form.findChild<QLineEdit*>(e.name);
        ASSERT_NE(edit, nullptr) << e.name;
        EXPECT_EQ(edit->text(), e.text);
        bool labelled = false;
        // An edit counts as labelled only when one label both has it as its buddy and carries the
        // expected text.
        for (const QLabel* label : form.findChildren<QLabel*>())
            labelled = labelled || (label->buddy() == edit && label->text() == e.label);
        EXPECT_TRUE(labelled) << e.name;
    }
}

TEST(OptionsForm, DailyPointEditsFollowTheGroupCheck)
{
    TOptionsForm form;
    const QLineEdit* edits[] = {form.acEdit_DailyPointsAdded, form.acEdit_DailyPointsPercentLost, form.acEdit_DailyPointsLastDate};
    // All three edits stay disabled until the group box is checked.
    for (const auto* edit : edits)
        EXPECT_FALSE(edit->isEnabled());
    form.acCheckGroupBox_DailyPoints->setChecked(true);
    for (const auto* edit : edits)
        EXPECT_TRUE(edit->isEnabled());
}

TEST(OptionsForm, NumberEditsTakeOnlyNumberCharactersWhileTyping)
{
    TOptionsForm form;
    form.acCheckGroupBox_DailyPoints->setChecked(true);
    for (QLineEdit* edit : {form.acEdit_DailyPointsAdded, form.acEdit_DailyPointsPercentLost}) {
        edit->clear();
        // Worked example: "-1a2,.5 x9" becomes "-12.59": the minus sign, the digits and the point
        // are kept, while letters, the comma and the space are dropped.
        TypeText(edit, "-1a2,.5 x9");
        EXPECT_EQ(edit->text(), "-12.59") << edit->objectName().toStdString();
    }
    form.acEdit_DailyPointsLastDate->clear();
    TypeText(form.acEdit_DailyPointsLastDate, "03/05/2024 x");
    // The date edit has no such filter and takes letters and spaces as typed.
    EXPECT_EQ(form.acEdit_DailyPointsLastDate->text(), "03/05/2024 x");

    // Text from the settings is shown as stored, comma included, and typing
    // into it is filtered all the same.
    for (QLineEdit* edit : {form.acEdit_DailyPointsAdded, form.acEdit_DailyPointsPercentLost}) {
        // setText bypasses the typing filter, so a stored comma survives.
        edit->setText("2,5");
        EXPECT_EQ(edit->text(), "2,5");
        TypeText(edit, "x1a.");
        // Typing "x1a." after "2,5" appends only "1." to give "2,51.", so the filter is applied to
        // typed characters even when the existing text would not pass it.
        EXPECT_EQ(edit->text(), "2,51.") << edit->objectName().toStdString();
        // Committed input-method text is filtered as well: the accented letter is refused.
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("\u00e9"));
        QApplication::sendEvent(edit, &composed);
        EXPECT_EQ(edit->text(), "2,51.") << edit->objectName().toStdString();
        // Backspace is not filtered and removes the trailing point.
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        QApplication::sendEvent(edit, &backspace);
        EXPECT_EQ(edit->text(), "2,51") << edit->objectName().toStdString();
    }
    form.acEdit_DailyPointsAdded->setText("2,5");
    // The getter reads the comma as a decimal separator, so "2,5" gives 2.5.
    EXPECT_DOUBLE_EQ(form.GetDailyPointsAdded(), 2.5);
    form.acEdit_DailyPointsPercentLost->setText("10");
    // The percentage is returned as a fraction: "10" gives 0.1.
    EXPECT_DOUBLE_EQ(form.GetDailyPercentLost(), 0.1);
}

TEST(OptionsForm, ItemFilesAreTickedUnlessExcluded)
{
    TOptionsForm form;
    // Exclusions match list names ignoring case, so "MYITEMS.ITEMXML" unticks "myitems.itemxml";
    // entries are added in order and keep the spelling given.
    form.SetExcludedItemFiles({"CoreItemDefs/Fitness.itemxml", "MYITEMS.ITEMXML"});
    form.AddItemFileToList("CoreItemDefs/Fitness.itemxml");
    form.AddItemFileToList("myitems.itemxml");  // a line differing in case only
    form.AddItemFileToList("other.itemxml");
    EXPECT_EQ(ListNames(form), (Lines{"CoreItemDefs/Fitness.itemxml [ ]", "myitems.itemxml [ ]", "other.itemxml [x]"}));
    // Filling the list leaves the memo alone.
    EXPECT_EQ(form.ExcludedItemFiles(), (Lines{"CoreItemDefs/Fitness.itemxml", "MYITEMS.ITEMXML"}));

    // Values handed to the dialog tick the list by their exclusions.
    OptionValues values;
    values.excludedItemFiles = {"OTHER.itemxml"};
    // SetOptionValues replaces the memo and re-ticks the entries already listed: only
    // other.itemxml, matched by "OTHER.itemxml", ends up unticked.
    form.SetOptionValues(values);
    EXPECT_EQ(ListNames(form), (Lines{"CoreItemDefs/Fitness.itemxml [x]", "myitems.itemxml [x]", "other.itemxml [ ]"}));
    EXPECT_EQ(form.ExcludedItemFiles(), values.excludedItemFiles);

    form.ClearItemFileList();
    EXPECT_TRUE(form.ItemFileEntries().empty());
}

TEST(OptionsForm, TickingAndUntickingUpdatesTheMemoAtOnce)
{
    TOptionsForm form;
    form.SetExcludedItemFiles({"keep me.itemxml", "B.itemxml"});
    form.AddItemFileToList("a.itemxml");
    form.AddItemFileToList("b.itemxml");
    QListWidget* list = form.CheckListBoxExcludeItemFiles;

    // Unticking appends the entry's own name to the end of the memo; lines not in the list, such
    // as "keep me.itemxml", stay where they are.
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(form.ExcludedItemFiles(), (Lines{"keep me.itemxml", "B.itemxml", "a.itemxml"}));

    // Ticking "b.itemxml" removes "B.itemxml", the memo line that matches it ignoring case.
    list->item(1)->setCheckState(Qt::Checked);  // removes the line that differs in case
    EXPECT_EQ(form.ExcludedItemFiles(), (Lines{"keep me.itemxml", "a.itemxml"}));

    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.ExcludedItemFiles(), (Lines{"keep me.itemxml"}));
}

TEST(OptionsForm, SyncOfExcludedLines)
{
    struct Case {
        std::vector<ItemFileCheck> entries;
        Lines before;
        Lines after;
    };
    // Each case runs the entries in order over the lines: an unticked entry is appended only when
    // no line matches it ignoring case; a ticked entry removes its first match only; lines with no
    // entry stay; the last case shows that case folding covers non-ASCII letters in UTF-8.
    const Case cases[] = {
        {{{"a", false}}, {}, {"a"}},
        {{{"a", false}}, {"A"}, {"A"}},
        {{{"a", true}}, {"x", "A", "a"}, {"x", "a"}},  // only the first matching line goes
        {{{"a", true}, {"b", false}}, {"a"}, {"b"}},
        {{{"b", false}, {"a", false}}, {"z"}, {"z", "b", "a"}},
        {{{"a", true}}, {"not listed"}, {"not listed"}},
        {{{"\xC3\x84rger", true}}, {"\xC3\xA4rger"}, {}},
    };
    for (const auto& c : cases) {
        Lines lines = c.before;
        SyncExcludedLines(c.entries, lines);
        EXPECT_EQ(lines, c.after);
    }
    // Gives the index of the first matching line, here 1 rather than 2, or -1 when no line
    // matches.
    EXPECT_EQ(FindLineIgnoringCase({"x", "Name", "name"}, "NAME"), 1);
    EXPECT_EQ(FindLineIgnoringCase({"x"}, "name"), -1);
}

TEST(OptionsForm, MemoLinesRoundTrip)
{
    // Empty lines, and lines with spaces at either end, must come back unchanged, and a single
    // empty line must stay distinct from no lines at all.
    const std::vector<Lines> lists = {{}, {""}, {"a"}, {"a", ""}, {"", "b"}, {"a", "", "c"}, {" a ", "b"}};
    TOptionsForm form;
    for (const auto& lines : lists) {
        EXPECT_EQ(SplitMemoLines(JoinMemoLines(lines)), lines);
        form.SetExcludedItemFiles(lines);
        EXPECT_EQ(form.ExcludedItemFiles(), lines);
    }
    // Windows line breaks are accepted, and a final line break adds no empty line.
    EXPECT_EQ(SplitMemoLines("a\r\nb\r\n"), (Lines{"a", "b"}));
}

TEST(OptionsForm, CheckNewDaySetsTheDateOnce)
{
    TOptionsForm form;
    // CheckNewDay compares the date edit with today's date formatted by kDailyDatePattern, fills
    // it in and returns true when they differ, and returns false when the date is already there.
    const TDateTime now = EncodeDateTime(2024, 3, 5, 10, 0);
    SetNowOverride(now);
    const QString today = QString::fromStdString(FormatDateTime(kDailyDatePattern, now));

    EXPECT_TRUE(form.CheckNewDay());
    EXPECT_EQ(form.acEdit_DailyPointsLastDate->text(), today);
    EXPECT_FALSE(form.CheckNewDay());
    EXPECT_EQ(form.acEdit_DailyPointsLastDate->text(), today);

    // Any text other than today's date counts as a new day.
    form.acEdit_DailyPointsLastDate->setText("edited");
    EXPECT_TRUE(form.CheckNewDay());
    EXPECT_EQ(form.acEdit_DailyPointsLastDate->text(), today);
    // Removes the clock override set above, so later tests read the clock themselves.
    ClearNowOverride();
}

TEST(OptionsForm, OptionValuesToAndFromSettings)
{
    OptionValues values;
    values.excludedItemFiles = {"one.itemxml", "two.itemxml"};
    values.closeToTray = true;
    values.startWithWindows = false;
    values.allowNegativeRewardBuying = true;
    values.startMinimized = true;
    values.dailyPointsAdded = "2,5";
    values.dailyPointsPercentLost = "10";
    values.dailyPointsLastDate = "03/05/2024";
    values.dailyPointsEnabled = true;
    values.showAsCurrency = true;

    TOptionsForm form;
    // A freshly made dialog returns default OptionValues.
    EXPECT_EQ(form.GetOptionValues(), OptionValues{});
    form.SetOptionValues(values);
    EXPECT_EQ(form.GetOptionValues(), values);
    EXPECT_TRUE(form.CheckBoxCloseToTray->isChecked());
    // Setting dailyPointsEnabled checks the group box, which in turn enables the edits.
    EXPECT_TRUE(form.acEdit_DailyPointsAdded->isEnabled());

    Settings settings;
    settings.options = values;
    settings.optionsPlacement.valid = true;
    settings.optionsPlacement.x = 50;
    settings.optionsPlacement.y = 60;
    settings.optionsPlacement.width = 500;
    settings.optionsPlacement.height = 400;

    TOptionsForm other;
    other.LoadPlacement(settings);
    Settings back;
    // Loading a valid placement and saving it gives the same placement back without the dialog
    // ever being shown.
    other.SavePlacement(back);
    EXPECT_EQ(back.optionsPlacement, settings.optionsPlacement);
    // The options themselves are the main window's; the dialog keeps only its place.
    EXPECT_EQ(back.options, OptionValues{});
}

TEST(OptionsForm, ADialogNeverPlacedKeepsTheStoredPlacement)
{
    TOptionsForm form;
    Settings settings;
    form.SavePlacement(settings);
    EXPECT_FALSE(settings.optionsPlacement.valid);
}

TEST(OptionsForm, OkClosesTheDialogAccepted)
{
    TOptionsForm form;
    form.show();
    form.ButtonOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    // Once shown, its placement is its own.
    Settings settings;
    // Showing the dialog is enough for it to save a valid placement of its own.
    form.SavePlacement(settings);
    EXPECT_TRUE(settings.optionsPlacement.valid);
}

}  // namespace

namespace {

// A remembered place is moved, and shrunk where needed, so that the window
// and the frame around it lie wholly on the screen's free area.
TEST(FormPlacementOnScreen, TheWholeWindowWithItsFrameLiesOnTheArea)
{
    // A screen of 1280 x 900 with a panel of 30 pixels at the bottom; a
    // frame of 4 pixels with a title bar of 24.
    const QMargins frame(4, 24, 4, 4);
    struct Case {
        const char* name;
        QRect remembered;
        QMargins frame;
        QSize least;
        QRect placed;
        // The default area is the 1280 x 900 screen less its 30-pixel panel.
        QRect on = QRect(0, 0, 1280, 870);
    };
    // Worked example for "right and bottom off the area": the right frame edge must stay within
    // 1280, so x = 1280 - 4 - 900 = 376, and y = 870 - 4 - 650 = 216. A window as large as the
    // screen shrinks to 1280 - 8 = 1272 by 870 - 28 = 842 at (4, 24). When the least size exceeds
    // the area, the least size wins, at the frame's offset.
    const Case cases[] = {
        {"fits", QRect(100, 80, 900, 650), frame, QSize(550, 300), QRect(100, 80, 900, 650)},
        {"right and bottom off the area", QRect(600, 400, 900, 650), frame, QSize(550, 300),
         QRect(376, 216, 900, 650)},
        {"as large as the screen, frame left out", QRect(0, 0, 1279, 900), frame, QSize(550, 300),
         QRect(4, 24, 1272, 842)},
        {"no frame known yet", QRect(0, 0, 1279, 900), QMargins(), QSize(550, 300), QRect(0, 0, 1279, 870)},
        {"left and above the area", QRect(-300, -200, 900, 650), frame, QSize(550, 300), QRect(4, 24, 900, 650)},
        {"on a screen that is gone", QRect(2000, 1200, 900, 650), frame, QSize(550, 300), QRect(376, 216, 900, 650)},
        {"far away and huge", QRect(1000000, -1000000, 1000000, 1000000), frame, QSize(550, 300),
         QRect(4, 24, 1272, 842)},
        {"larger fonts need more than the area", QRect(300, 200, 900, 650), frame, QSize(1400, 1000),
         QRect(4, 24, 1400, 1000)},
        {"off the right of a second screen", QRect(2400, 50, 400, 300), QMargins(2, 20, 2, 2), QSize(),
         QRect(2158, 50, 400, 300), QRect(1280, 0, 1280, 870)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = PlaceWithinArea(c.remembered, c.frame, c.on, c.least);
        EXPECT_EQ(placed, c.placed);
        // Containment holds only when the least size fits the area; otherwise the window must
        // overhang it.
        if (c.least.width() <= c.on.width() && c.least.height() <= c.on.height()) {
            EXPECT_TRUE(c.on.contains(placed.marginsAdded(c.frame)));
        }
    }
}

// A place kept from another screen layout, or a damaged one, still leaves the
// window on the screen and no larger than it.
TEST(FormPlacementOnScreen, PlacesOffTheScreenOrTooLargeAreBroughtBack)
{
    QWidget window;
    // Uses the primary screen's real available area, so the expectations are bounds, not exact
    // rectangles.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    WindowPlacement far;
    far.valid = true;
    far.x = 1000000;
    far.y = -1000000;
    far.width = 400;
    far.height = 300;
    // A placement far off every screen is moved back so that it overlaps the screen, and its size
    // is kept.
    SetFormPlacement(window, far);
    EXPECT_TRUE(screen.intersects(window.geometry()));
    EXPECT_EQ(window.size(), QSize(400, 300));

    WindowPlacement huge = far;
    huge.x = screen.x();
    huge.y = screen.y();
    huge.width = 2000000000;
    huge.height = 2000000000;
    // Sizes near the int limit are shrunk to no larger than the screen's available area.
    SetFormPlacement(window, huge);
    EXPECT_LE(window.width(), screen.width());
    EXPECT_LE(window.height(), screen.height());
}

}  // namespace
