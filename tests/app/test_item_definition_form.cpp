// The item-definition editor: loading, editing item by item (as the user
// types), moving items between sections, adding, cloning, deleting, testing
// an item in the quantity dialog, saving, and every way of closing it.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "DataFormFixture.h"
#include "Hnodes.h"
#include "Hnodes_devexpress_bridge.h"
#include "IniFile.h"
#include "ItemDefinitionFormUnit.h"
#include "QtText.h"
#include "Settings.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Folder of the test fixtures, ending in a slash so a file name can be appended directly, as in
// kFixtures + "editor_items.itemxml".
const std::string kFixtures = std::string(TARNWICK_FIXTURES_DIR) + "/app/";
// Compared as a whole string, including the two blanks after the first full stop, so any change in
// the editor's wording fails every test that lists questionTexts.
const char* const kSaveQuestion = "The current file has been changed.  Save your changes?";
const char* const kNoFileText =
    "Load an Item Definition file to edit from the top menu.\n\n"
    "Any new Item Definition files you save will be automatically loaded and displayed after this dialog is closed.";
// Instructions text once a file is loaded but no item is focused: exactly 41 blanks and then the
// sentence. The label is compared verbatim, so the padding counts.
const std::string kSelectText = std::string(41, ' ') + "Select a node to edit.";

// The rows of the editor's list as "Category" cells, two blanks per level.
Lines ListRows(const TItemDefinitionForm& editor)
{
    Lines rows;
    const HNodeDataSource& source = editor.DataSource->Source;
    const int32_t column = source.ColumnIndexOf("Category");
    // depth holds the level of each row already seen, indexed like source.Rows, so a row's level
    // is its parent's level plus one. This needs every parent row to come before its children, so
    // that depth[ParentIndex] already exists.
    std::vector<int> depth;
    for (const auto& row : source.Rows) {
        // Example: "Running" sits at level 2, so "Jog" under it gets level 3 and is listed as "
        // Jog", with six blanks.
        const int level = row->ParentIndex < 0 ? 0 : depth[static_cast<std::size_t>(row->ParentIndex)] + 1;
        depth.push_back(level);
        std::string text = source.GetCellValue(row->Index, column).TextValue;
        // Assumes every Category cell ends in exactly those three blanks.
        text.resize(text.size() - 3);  // the cell's three trailing blanks
        rows.push_back(std::string(static_cast<std::size_t>(2 * level), ' ') + text);
    }
    return rows;
}

// The first node (pre-order) whose Label, else Category, else TypeStr is text.
HNodeT* FindNode(HNodeT* node, const std::string& text)
{
    // Pre-order: a child is compared before its own subtree, and that subtree is searched before
    // the child's later siblings. The node passed in is never compared itself, so passing a tree's
    // root searches everything under it.
    for (HNodeT* child = node->firstChild; child; child = child->nextSibling) {
        const VarValmapT& p = child->properties;
        // The fallbacks are passed as GetString defaults: Label when present, else Category, else
        // TypeStr, else "". Items are found by label, sections by category, and top nodes such as
        // "Activities" by TypeStr.
        if (p.GetString("Label", p.GetString("Category", p.GetString("TypeStr", ""))) == text)
            return child;
        if (HNodeT* found = FindNode(child, text))
            return found;
    }
    return nullptr;
}

// Typed where the keyboard focus is, as the user types: a field that loses
// the focus halfway loses the rest of the text.
void TypeAtFocus(const std::string& text)
{
    // One key event per character, sent to whatever has the focus at that moment, so the editor's
    // store-on-change runs between characters as it would for a user.
    for (const char c : text)
        QTest::keyClick(QApplication::focusWidget(), c);
}

std::string Prop(const HNodeT* node, const std::string& key)
{
    // "<missing>" marks an absent key, so a test can tell a removed key from one that holds an
    // empty string.
    return node->properties.GetString(key, "<missing>");
}

// "key=value" for each key, "key" alone where the node lacks it.
Lines Props(const HNodeT* node, std::initializer_list<const char*> keys)
{
    Lines props;
    for (const char* key : keys)
        props.push_back(node->properties.Has(key) ? std::string(key) + "=" + node->properties.GetString(key, "") : key);
    return props;
}

std::string Text(const QLineEdit* edit)
{
    return FromQString(edit->text());
}

std::string Text(const QLabel* label)
{
    return FromQString(label->text());
}

// The labels of a menu's entries, "-" for a separator.
Lines MenuEntries(const QMenu* menu)
{
    Lines entries;
    for (const QAction* action : menu->actions())
        entries.push_back(action->isSeparator() ? "-" : FromQString(action->text()));
    return entries;
}

class EditorFixture : public DataFormFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that form and ItemDefinitionForm exist before editor and
        // the user's item folder are read from them.
        DataFormFixture::SetUp();
        editor = ItemDefinitionForm;
        userFolder = form->UserItemDefsFolder;
        // The user's item folder is created so the fixture can be copied into it; the open and
        // save dialogs are expected to start there.
        fs::create_directories(userFolder);
        itemsFile = userFolder + "/editor_items.itemxml";
        // Each test edits its own copy, so saves overwrite only the copy. The fixture stays the
        // reference that the files on disk are compared against afterwards.
        fs::copy_file(kFixtures + "editor_items.itemxml", itemsFile);
        // Every modal dialog the program shows through the prompts is answered by Answer instead
        // of waiting for a user.
        prompts.onDialog = [this](QDialog* dialog) { return Answer(dialog); };
    }

    // The scripted answer to a modal dialog: the save question gets the
    // next of saveAnswers (Cancel when none is left); any other dialog goes
    // to onOtherDialog.
    int Answer(QDialog* dialog)
    {
        // Any QMessageBox is taken to be the save question. Its title and text are recorded so
        // tests can check what was asked and how often.
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            questionTitles.push_back(FromQString(box->windowTitle()));
            questionTexts.push_back(FromQString(box->text()));
            // Answers are used front first. With none queued the answer is Cancel, so an unplanned
            // question leaves the editor open with its changes.
            QMessageBox::StandardButton answer = QMessageBox::Cancel;
            if (!saveQuestionAnswers.empty()) {
                answer = saveQuestionAnswers.front();
                saveQuestionAnswers.erase(saveQuestionAnswers.begin());
            }
            // The button is clicked as well as returned, so the box's own record of the clicked
            // button agrees with the returned value.
            box->button(answer)->click();
            return answer;
        }
        // Without a handler, every other dialog is rejected, as if the user had closed it.
        return onOtherDialog ? onOtherDialog(dialog) : QDialog::Rejected;
    }

    void Load()
    {
        ASSERT_TRUE(editor->LoadFile(itemsFile));
    }

    HNodeT* Node(const std::string& text)
    {
        // Searched from the editor tree's root, so when two nodes share a text, as a cloned "Jog"
        // does, the first in pre-order wins.
        HNodeT* node = FindNode(editor->Tree.root, text);
        EXPECT_NE(node, nullptr) << text;
        return node;
    }

    // Focuses the node's row, as a click in the list does.
    HNodeT* Select(const std::string& text)
    {
        HNodeT* node = Node(text);
        // FocusNode moves the list's focus as a click would. The check then confirms that the
        // editor's own focused item followed, since the fields are filled from that item.
        editor->DataSource->FocusNode(node);
        EXPECT_EQ(editor->GetFocusedItem(), node) << text;
        return node;
    }

    void ShowActive()
    {
        // Shown and activated so that QApplication::focusWidget, which TypeAtFocus relies on,
        // returns the editor's fields; the wait allows up to a minute.
        editor->show();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor, 60000));
    }

    TItemDefinitionForm* editor = nullptr;
    std::string userFolder;
    std::string itemsFile;
    // Answers to the save question, consumed one per question by Answer.
    std::vector<QMessageBox::StandardButton> saveQuestionAnswers;
    // Titles and texts of every message box answered, in order. They keep growing until a test
    // clears them.
    Lines questionTitles;
    Lines questionTexts;
    // Answers dialogs that are not message boxes, such as the editor itself or the quantity
    // dialog. Tests set it to run whatever is done while that dialog is up.
    std::function<int(QDialog*)> onOtherDialog;
};

// ---- the window -------------------------------------------------------------------

TEST_F(EditorFixture, WindowHasItsControlsCaptionsMenusAndActions)
{
    EXPECT_EQ(editor->objectName(), "ItemDefinitionForm");
    EXPECT_EQ(FromQString(editor->windowTitle()), "Edit Item Definition File");
    EXPECT_TRUE(editor->CurrentFile.empty());
    EXPECT_FALSE(editor->Modified);
    EXPECT_FALSE(editor->LoadingFields);

    const std::pair<const char*, const char*> actions[] = {
        {"ActionNewFile", "Create New Item Definition File.."},
        {"ActionOpenFile", "&Open Item Definition File.."},
        {"ActionSave", "&Save This Item Definition File"},
        {"ActionSaveAs", "Save This Item Definition File &As.."},
        {"ActionAbandonChanges", "Abandon Pending Changes For this File"},
        {"ActionCloseEditor", "Close the Item Definition Editor"},
        {"ActionAddNewItem", "&Add New Item"},
        {"ActionAddNewItemDupe", "&Make a Clone of Current Item"},
        {"ActionDeleteItem", "&Delete this Item"},
        {"ActionTestItem", "&Test This Item"},
        {"ActionChangePathNow", "Refresh Changes"},
        {"ActionHelp", "&Help Contents"},
    };
    // Direct children in child order: both the count and the order must match the table, so adding
    // an action to the list breaks this test until the table is updated.
    const QList<QAction*> list = editor->ActionListItems->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(list.size(), static_cast<int>(std::size(actions)));
    for (int i = 0; i < list.size(); ++i) {
        EXPECT_EQ(FromQString(list[i]->objectName()), actions[i].first);
        EXPECT_EQ(FromQString(list[i]->text()), actions[i].second);
    }

    Lines menus;
    for (const QAction* a : editor->MainMenu->actions())
        menus.push_back(FromQString(a->text()));
    EXPECT_EQ(menus, Lines({"&File", "&Edit", "&Help"}));
    EXPECT_EQ(MenuEntries(editor->MenuFile),
              Lines({"Create New Item Definition File..", "&Open Item Definition File..", "-",
                     "&Recent Item Definition Files", "-", "&Save This Item Definition File",
                     "Save This Item Definition File &As..", "-", "Abandon Pending Changes For this File", "-",
                     "Close the Item Definition Editor"}));
    const Lines itemEntries = {"&Add New Item", "-", "&Make a Clone of Current Item", "-", "&Delete this Item"};
    EXPECT_EQ(MenuEntries(editor->EditItemMenu), itemEntries);
    EXPECT_EQ(MenuEntries(editor->PopupMenuTree), itemEntries);
    EXPECT_EQ(MenuEntries(editor->MenuHelp), Lines({"&Help Contents"}));
    EXPECT_FALSE(editor->EditItemMenu->isEnabled());  // no file yet

    const std::pair<QPushButton*, const char*> buttons[] = {{editor->ButtonAddNewItem, "&Add New Item"},
                                                            {editor->ButtonTestItem, "&Test This Item"},
                                                            {editor->ButtonRefresh, "Refresh Changes"},
                                                            {editor->ButtonOk, "&Done"}};
    for (const auto& [button, caption] : buttons) {
        EXPECT_EQ(FromQString(button->text()), caption);
        // No button is default or auto-default, so Return pressed in a field never clicks one of
        // them.
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << caption;
    }

    // Each field with its caption, through the caption's buddy.
    const std::pair<QWidget*, const char*> fields[] = {
        {editor->EditName, "Name:"},
        {editor->EditLabel, "Displayed Label:"},
        {editor->MemoMainQuestionText, "Main Text for Question When User Adds this Item:"},
        {editor->EditCategoryPath, "Category Path (separate with dots):"},
        {editor->EditPointsPerUnit, "Points (per unit):"},
        {editor->EditCostSummary, "Cost or Reward Amount Summary Explanation:"},
        {editor->MemoDescription, "Description (shown in tree grid):"},
        {editor->EditAmountQuestion, "Brief Amount Question:"},
        {editor->EditMaxUnits, "Maximum # Units:"},
        {editor->EditUnitString, "Unit String:"},
        {editor->EditDefaultUnits, "Default # Units:"},
    };
    for (const auto& [field, caption] : fields) {
        // Each caption is found as the label whose buddy is the field, which ties caption and
        // field together rather than relying on layout position.
        const QList<QLabel*> labels = editor->PanelEditing->findChildren<QLabel*>();
        const auto it = std::find_if(labels.begin(), labels.end(), [field = field](QLabel* l) { return l->buddy() == field; });
        ASSERT_NE(it, labels.end()) << caption;
        EXPECT_EQ(Text(*it), caption);
        EXPECT_TRUE(editor->PanelEditing->isAncestorOf(field)) << caption;
    }
    for (QWidget* field : {editor->EditAmountQuestion, editor->EditMaxUnits, editor->EditUnitString, editor->EditDefaultUnits})
        EXPECT_TRUE(editor->PanelItemTypeDetails->isAncestorOf(field));
    EXPECT_EQ(FromQString(editor->PanelItemTypeDetails->title()), "Optional info if user should choose units:");
    EXPECT_EQ(FromQString(editor->RadioGroupItemType->title()), " Type ");
    EXPECT_EQ(FromQString(editor->RadioGroupItemTypeButtons->button(0)->text()), "Activity / Point Earner");
    EXPECT_EQ(FromQString(editor->RadioGroupItemTypeButtons->button(1)->text()), "Reward / Something to Purchase");
    // With no item focused, the type group starts on the first button.
    EXPECT_EQ(editor->ItemTypeIndex(), 0);
    EXPECT_EQ(editor->MemoDescription->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(editor->MemoMainQuestionText->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QLabel* note = editor->findChild<QLabel*>("LabelRefreshBelow");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(Text(note), "(refresh below)");
    EXPECT_TRUE(note->font().italic());
}

// The editor opens at its client area of 632 x 499 below the menu bar, or
// larger where its fields need it; selecting an item does not change its
// size; a larger window gives its room to the list and the fields alike
// (CTest gives this test a screen with room for one).
TEST_F(EditorFixture, TheWindowIsAtLeastAsDrawnAndGrowsTheListAndTheFields)
{
    Load();
    editor->show();
    QCoreApplication::processEvents();
    // The menu bar's height is subtracted so that 499 is compared with the client area alone.
    EXPECT_GE(editor->width(), 632);
    EXPECT_GE(editor->height() - editor->MainMenu->height(), 499);
    // The minimum size equals the opening size, so the user cannot shrink the window below what it
    // opened at.
    EXPECT_EQ(editor->minimumSize(), editor->size());
    const QSize opening = editor->size();
    Select("Jog");
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->size(), opening);

    const int tree = editor->PanelTreeContainer->width();
    const int fields = editor->PanelEditing->width();
    const int memo = editor->MemoDescription->height();
    // Grown by 600 by 300. Each panel must gain more than 100 pixels, so neither the list nor the
    // fields may take all the extra room.
    editor->resize(opening.width() + 600, opening.height() + 300);
    QCoreApplication::processEvents();
    EXPECT_GT(editor->PanelTreeContainer->width(), tree + 100);
    EXPECT_GT(editor->PanelEditing->width(), fields + 100);
    EXPECT_GT(editor->EditCostSummary->width(), 200);
    EXPECT_GT(editor->MemoDescription->height(), memo + 50);
}

TEST_F(EditorFixture, InstructionsAndPanelsFollowTheFileAndTheFocus)
{
    editor->show();
    struct State {
        std::string label;  // empty: hidden
        bool tree;
        bool editing;
    };
    // A panel counts as shown only together with its button: the list with the add button, the
    // fields with the test button. A hidden label counts as the empty string.
    auto state = [this] {
        return State{editor->LabelInstructions->isVisible() ? Text(editor->LabelInstructions) : std::string(),
                     editor->PanelTreeContainer->isVisible() && editor->ButtonAddNewItem->isVisible(),
                     editor->PanelEditing->isVisible() && editor->ButtonTestItem->isVisible()};
    };
    auto expect = [&](const State& want, const char* when) {
        const State got = state();
        EXPECT_EQ(got.label, want.label) << when;
        EXPECT_EQ(got.tree, want.tree) << when;
        EXPECT_EQ(got.editing, want.editing) << when;
        // The refresh button and "&Done" are always there.
        EXPECT_TRUE(editor->ButtonRefresh->isVisible() && editor->ButtonOk->isVisible()) << when;
    };
    expect({kNoFileText, false, false}, "no file");
    Load();
    expect({kSelectText, true, false}, "a file, nothing focused");
    // A section and the top Activities node both keep the instructions up. Only an item hides them
    // and shows the fields.
    Select("Health");
    expect({kSelectText, true, false}, "a section focused");
    Select("Jog");
    expect({"", true, true}, "an item focused");
    Select("Activities");
    expect({kSelectText, true, false}, "the Activities node focused");
    editor->ActionNewFile->trigger();
    expect({kSelectText, true, false}, "a new file");
}

// ---- loading -------------------------------------------------------------------------

TEST_F(EditorFixture, LoadShowsTheWholeTreeExpandedAndRemembersTheFile)
{
    // The first open dialog is answered with nothing, as a cancel, and the second with the fixture
    // copy.
    prompts.openAnswers = {std::nullopt, itemsFile};
    editor->ActionOpenFile->trigger();  // cancelled
    EXPECT_TRUE(editor->CurrentFile.empty());
    editor->ActionOpenFile->trigger();
    ASSERT_EQ(prompts.openRequests.size(), 2u);
    const UserPromptsT::FileRequest& r = prompts.openRequests[1];
    // The filter is written as description|pattern pairs joined by bars, and the dialog starts in
    // the user's item folder.
    EXPECT_EQ(Lines({r.title, r.filter, r.initialDir}),
              Lines({"Open Item Definition XML File", "itemxml files (*.itemxml)|*.itemxml|all files (*.*)|*.*",
                     userFolder}));
    EXPECT_EQ(editor->CurrentFile, itemsFile);
    EXPECT_FALSE(editor->Modified);
    EXPECT_EQ(FromQString(editor->windowTitle()), "Editing Item Definition File: editor_items.itemxml");
    EXPECT_TRUE(editor->EditItemMenu->isEnabled());
    // The root is no row and the FileInfo node is never shown.
    EXPECT_EQ(ListRows(*editor), Lines({"Activities", "  Health", "    Running", "      Jog", "    Stretch",
                                        "  Drink Water", "Rewards", "  Treats", "    Movie", "  Nap"}));
    // "Category" is the one visible column; the list has no ADD column.
    EXPECT_EQ(editor->DataSource->Source.ColumnIndexOf(HNodeDataSource::kAddColumn), -1);
    const QHeaderView* header = editor->cxvtlFile->header();
    // Counts the header sections not hidden; exactly one, the Category column, may remain.
    int visible = 0;
    for (int i = 0; i < header->count(); ++i)
        visible += header->isSectionHidden(i) ? 0 : 1;
    EXPECT_EQ(visible, 1);
    EXPECT_FALSE(header->isSectionHidden(editor->DataSource->Source.ColumnIndexOf("Category")));
    for (const char* parent : {"Activities", "Health", "Running", "Rewards", "Treats"})
        EXPECT_TRUE(editor->cxvtlFile->isExpanded(editor->DataSource->IndexOfRow(
            editor->DataSource->Source.RowIndexOfNode(Node(parent)))))
            << parent;

    // The loaded file becomes the only recent entry and the main window's last edited file; its
    // menu entry carries the "&1 " accelerator prefix.
    EXPECT_EQ(editor->MRUFiles.Items(), Lines({itemsFile}));
    EXPECT_EQ(form->LastEditedItemFile, itemsFile);
    ASSERT_EQ(editor->MRUMenu->actions().size(), 1);
    EXPECT_EQ(FromQString(editor->MRUMenu->actions()[0]->text()), "&1 " + itemsFile);
}

TEST_F(EditorFixture, ShowEditorOpensTheLastEditedFileAndKeepsAFileOpen)
{
    int shown = 0;
    // Counts each modal showing of the editor through the prompts and accepts it at once.
    onOtherDialog = [&](QDialog* dialog) {
        EXPECT_EQ(dialog, editor);
        ++shown;
        return QDialog::Accepted;
    };
    form->SetLastEditedItemFile(itemsFile);
    editor->ShowEditor();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(editor->CurrentFile, itemsFile);

    // Open stays open: the next call shows the same file, modified or not.
    Select("Jog");
    QTest::keyClicks(editor->EditName, "2");
    // The setting is pointed elsewhere before the second call; seeing itemsFile still open shows
    // that the open file wins over the setting.
    form->SetLastEditedItemFile(configFolder + "other.itemxml");
    editor->ShowEditor();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(editor->CurrentFile, itemsFile);
    EXPECT_TRUE(editor->Modified);
    EXPECT_EQ(Prop(Node("Jog"), "Name"), "jog2");
}

TEST_F(EditorFixture, ShowEditorWithoutALastFileStartsEmpty)
{
    // Neither the last edited file nor the user's own sample item file exists.
    form->SetLastEditedItemFile(configFolder + "gone.itemxml");
    // The one dialog counted is the editor itself; the missing file brings no message.
    editor->ShowEditor();
    EXPECT_TRUE(editor->CurrentFile.empty());
    EXPECT_EQ(prompts.dialogsShown, 1);
    EXPECT_TRUE(prompts.messages.empty());
}

// Nothing of a broken or unreadable file reaches the editor: it keeps the
// file, tree, list and changes it had, and shows the loader's message.
TEST_F(EditorFixture, FileThatCannotBeLoadedChangesNothing)
{
    const std::string bad = userFolder + "/bad.itemxml";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* message;  // what the message starts with
    };
    const Case cases[] = {
        {"missing", [] {}, "File '"},
        {"empty", [&] { testenv::WriteFile(bad, ""); }, "File '"},
        {"not xml", [&] { testenv::WriteFile(bad, "just some text\r\n"); }, "File '"},
        {"broken xml", [&] { testenv::WriteFile(bad, "<Root><Activities><Item></Activities>"); }, "File '"},
        {"no Root element", [&] { testenv::WriteFile(bad, "<Other><Activities/></Other>"); },
         "Could not find starting node in xml file labeled: Root"},
        {"a folder", [&] { fs::create_directory(bad); }, "File '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears whatever the previous case left, including the folder from the last
        // case, so each case starts with nothing at the path.
        fs::remove_all(bad);
        c.make();
        // Each case ends by clearing CurrentFile, so this reloads the fixture copy. Jog's unit
        // string therefore starts at "miles" every time and becomes "miles!" after the one
        // keystroke.
        if (editor->CurrentFile.empty())
            Load();
        Select("Jog");
        QTest::keyClicks(editor->EditUnitString, "!");
        const Lines rows = ListRows(*editor);
        prompts.messages.clear();
        saveQuestionAnswers = {QMessageBox::No};  // drop the changes
        // Should the save question come, No is its answer. The checks below still find the
        // changes, so a failed load leaves everything as it was even after the changes were
        // declined.
        EXPECT_FALSE(editor->LoadFile(bad));
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_THAT(prompts.messages[0], ::testing::StartsWith(c.message));
        EXPECT_EQ(editor->CurrentFile, itemsFile);
        EXPECT_TRUE(editor->Modified);
        EXPECT_EQ(ListRows(*editor), rows);
        EXPECT_EQ(Prop(Node("Jog"), "UnitString"), "miles!");
        EXPECT_EQ(editor->MRUFiles.Items(), Lines({itemsFile}));
        EXPECT_EQ(form->LastEditedItemFile, itemsFile);
        // The next save writes the user's items, not an empty file.
        ASSERT_TRUE(editor->SaveFile(editor->CurrentFile));
        EXPECT_THAT(testenv::ReadFile(itemsFile), ::testing::HasSubstr("<UnitString>miles!</UnitString>"));
        // The fixture copy is restored and the editor marked unloaded and unmodified, so the next
        // case loads a clean file.
        fs::copy_file(kFixtures + "editor_items.itemxml", itemsFile, fs::copy_options::overwrite_existing);
        editor->CurrentFile.clear();
        editor->Modified = false;
    }
}

TEST_F(EditorFixture, LoadAsksAboutUnsavedChangesFirst)
{
    const std::string other = userFolder + "/other.itemxml";
    // A small second file with one activity, "Read", to load over the changed fixture.
    testenv::WriteFile(other, "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Root>\r\n    <Activities>\r\n"
                              "        <Activity>\r\n            <Label>Read</Label>\r\n            <Reward>5</Reward>\r\n"
                              "        </Activity>\r\n    </Activities>\r\n</Root>\r\n");
    Load();
    Select("Jog");
    QTest::keyClicks(editor->EditName, "x");

    // Cancel: nothing happens.
    saveQuestionAnswers = {QMessageBox::Cancel};
    EXPECT_FALSE(editor->LoadFile(other));
    EXPECT_EQ(questionTitles, Lines({"Confirmation Request.."}));
    EXPECT_EQ(questionTexts, Lines({kSaveQuestion}));
    EXPECT_EQ(editor->CurrentFile, itemsFile);
    EXPECT_TRUE(editor->Modified);

    // Yes: saved, then the other file.
    saveQuestionAnswers = {QMessageBox::Yes};
    EXPECT_TRUE(editor->LoadFile(other));
    // Yes saves the changed fixture before loading, so the file on disk now holds the typed name
    // "jogx".
    EXPECT_THAT(testenv::ReadFile(itemsFile), ::testing::HasSubstr("<Name>jogx</Name>"));
    EXPECT_EQ(editor->CurrentFile, other);
    EXPECT_FALSE(editor->Modified);
    EXPECT_EQ(ListRows(*editor), Lines({"Activities", "  Read"}));

    // No: the changes are dropped.
    Select("Read");
    QTest::keyClicks(editor->EditName, "y");
    saveQuestionAnswers = {QMessageBox::No};
    EXPECT_TRUE(editor->LoadFile(itemsFile));
    // No drops the change: other.itemxml is not rewritten, so it still has no Name element,
    // exactly as written above.
    EXPECT_THAT(testenv::ReadFile(other), ::testing::Not(::testing::HasSubstr("<Name>")));
    // Most recent first: itemsFile was loaded last, after other.
    EXPECT_EQ(editor->MRUFiles.Items(), Lines({itemsFile, other}));
    // One question per load over unsaved changes, three loads in all.
    EXPECT_EQ(questionTexts.size(), 3u);
}

// ---- the fields of an item ----------------------------------------------------------

TEST_F(EditorFixture, SelectingAnItemFillsTheFieldsAndAddsTheUnitKeys)
{
    Load();
    const HNodeT* jog = Select("Jog");
    EXPECT_EQ(Text(editor->EditName), "jog");
    EXPECT_EQ(Text(editor->EditLabel), "Jog");
    EXPECT_EQ(Text(editor->EditCategoryPath), "Health.Running");
    EXPECT_EQ(Text(editor->EditPointsPerUnit), "2.5");
    EXPECT_EQ(Text(editor->EditCostSummary), "2.5 points per mile");
    EXPECT_EQ(Text(editor->EditMaxUnits), "10");
    EXPECT_EQ(Text(editor->EditUnitString), "miles");
    EXPECT_EQ(Text(editor->EditDefaultUnits), "");
    EXPECT_EQ(Text(editor->EditAmountQuestion), "");
    // Jog has a Reward text, so it is an activity and the first radio button is checked.
    EXPECT_EQ(editor->ItemTypeIndex(), 0);
    // The five unit keys, empty where they were missing; not a change.
    EXPECT_EQ(Props(jog, {"UnitsQuestion", "DefaultUnits", "MaxUnitsPerEntry", "PointsPerUnit", "UnitString",
                          "Description"}),
              Lines({"UnitsQuestion=", "DefaultUnits=", "MaxUnitsPerEntry=10", "PointsPerUnit=2.5", "UnitString=miles",
                     "Description"}));
    // Adding the missing unit keys on selection does not mark the file modified.
    EXPECT_FALSE(editor->Modified);

    // A reward reads its Cost; an item without a Reward text is a reward.
    Select("Movie");
    EXPECT_EQ(editor->ItemTypeIndex(), 1);
    EXPECT_EQ(Text(editor->EditCostSummary), "50 points");
    Select("Nap");
    EXPECT_EQ(editor->ItemTypeIndex(), 1);
    EXPECT_EQ(Text(editor->EditCostSummary), "");
    EXPECT_FALSE(editor->Modified);
}

TEST_F(EditorFixture, TypingKeepsFocusAndCursorAndStoresEveryKeystroke)
{
    Load();
    ShowActive();
    HNodeT* stretch = Select("Stretch");
    editor->EditLabel->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), editor->EditLabel);

    // Typed in the middle of the text: every character lands where the
    // cursor is, and the item is stored and moved at every one.
    editor->EditLabel->setCursorPosition(3);  // "Str|etch"
    TypeAtFocus("ong str");
    EXPECT_EQ(Prop(stretch, "Label"), "Strong stretch");
    EXPECT_EQ(Text(editor->EditLabel), "Strong stretch");
    // The cursor stays after the typed text: 3 plus the 7 characters of "ong str" gives 10. A
    // field refilled on every store would lose that position.
    EXPECT_EQ(editor->EditLabel->cursorPosition(), 10);
    EXPECT_EQ(QApplication::focusWidget(), editor->EditLabel);
    EXPECT_TRUE(editor->Modified);
    EXPECT_EQ(editor->GetFocusedItem(), stretch);
    // Moved to the top of its section.
    EXPECT_EQ(ListRows(*editor)[2], "    Strong stretch");

    // A selection survives the store as well: typing replaces it.
    editor->EditLabel->setSelection(0, 6);  // "Strong"
    TypeAtFocus("Deep");
    EXPECT_EQ(Prop(stretch, "Label"), "Deep stretch");

    // A memo of several lines: Return makes CR LF, the focus stays.
    editor->MemoMainQuestionText->setFocus();
    TypeAtFocus("Did you");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    TypeAtFocus("stretch?");
    // Return in the memo is stored as CR LF, not as a lone newline.
    EXPECT_EQ(Prop(stretch, "ConfirmationText"), "Did you\r\nstretch?");
    EXPECT_EQ(QApplication::focusWidget(), editor->MemoMainQuestionText);
    QTextCursor cursor = editor->MemoMainQuestionText->textCursor();
    cursor.setPosition(3);  // "Did| you"
    editor->MemoMainQuestionText->setTextCursor(cursor);
    TypeAtFocus(" really");
    EXPECT_EQ(Prop(stretch, "ConfirmationText"), "Did really you\r\nstretch?");
    // Again 3 plus the 7 characters of " really" gives 10.
    EXPECT_EQ(editor->MemoMainQuestionText->textCursor().position(), 10);

    // A category path typed letter by letter ends in two nested sections.
    editor->EditCategoryPath->setFocus();
    editor->EditCategoryPath->selectAll();
    // Typed letter by letter, the path passes through partial forms such as "Yoga."; the checks
    // below require the item to end under Morning, under Yoga, under the Activities node.
    TypeAtFocus("Yoga.Morning");
    EXPECT_EQ(Prop(stretch, "CategoryPath"), "Yoga.Morning");
    EXPECT_EQ(QApplication::focusWidget(), editor->EditCategoryPath);
    EXPECT_EQ(stretch->parent->properties.GetString("Category", ""), "Morning");
    EXPECT_EQ(stretch->parent->parent->properties.GetString("Category", ""), "Yoga");
    EXPECT_EQ(Prop(stretch->parent->parent->parent, "TypeStr"), "Activities");
}

TEST_F(EditorFixture, TypeDecidesBetweenActivitiesAndRewards)
{
    Load();
    HNodeT* water = Select("Drink Water");
    // The second button makes the item a reward. Its Reward text moves to Cost, and the item moves
    // directly under Rewards, ahead of Treats.
    editor->RadioGroupItemTypeButtons->button(1)->click();
    EXPECT_EQ(Prop(water, "Cost"), "1 point");
    EXPECT_EQ(Prop(water, "Reward"), "<missing>");
    EXPECT_EQ(ListRows(*editor), Lines({"Activities", "  Health", "    Running", "      Jog", "    Stretch", "Rewards",
                                        "  Drink Water", "  Treats", "    Movie", "  Nap"}));
    EXPECT_EQ(editor->ItemTypeIndex(), 1);

    // Back, into a category of two levels.
    editor->RadioGroupItemTypeButtons->button(0)->click();
    // setText changes the path in one step; the sections Home and Kitchen appear under Activities.
    editor->EditCategoryPath->setText("Home.Kitchen");
    EXPECT_EQ(Prop(water, "Reward"), "1 point");
    EXPECT_EQ(Prop(water, "Cost"), "<missing>");
    EXPECT_EQ(ListRows(*editor), Lines({"Activities", "  Health", "    Running", "      Jog", "    Stretch", "  Home",
                                        "    Kitchen", "      Drink Water", "Rewards", "  Treats", "    Movie", "  Nap"}));

    // An activity whose summary is emptied stays an activity while the
    // user types the new one.
    editor->EditCostSummary->selectAll();
    // Deleting the whole summary leaves it empty, yet the item stays an activity, unlike Nap
    // below, which has no Reward text.
    QTest::keyClick(editor->EditCostSummary, Qt::Key_Delete);
    EXPECT_EQ(editor->ItemTypeIndex(), 0);
    QTest::keyClicks(editor->EditCostSummary, "2 points");
    EXPECT_EQ(Prop(water, "Reward"), "2 points");
    EXPECT_EQ(Prop(water->parent->parent->parent, "TypeStr"), "Activities");

    // An item without a Reward text takes a Cost at its first change.
    HNodeT* nap = Select("Nap");
    // Nap has no Reward text and so counts as a reward: its first typed text is stored as Cost.
    QTest::keyClicks(editor->EditCostSummary, "a nap");
    EXPECT_EQ(Prop(nap, "Cost"), "a nap");
    EXPECT_EQ(Prop(nap, "Reward"), "<missing>");
}

TEST_F(EditorFixture, RefreshChangesStoresAndPlacesTheFocusedItem)
{
    Load();
    HNodeT* jog = Select("Jog");
    // Refresh marks the file modified even with no field changed, and leaves Jog in row 3, at its
    // level of six blanks.
    editor->ActionChangePathNow->trigger();
    EXPECT_TRUE(editor->Modified);
    EXPECT_EQ(editor->GetFocusedItem(), jog);
    EXPECT_EQ(ListRows(*editor)[3], "      Jog");

    // A section is never given an item's fields.
    HNodeT* health = Select("Health");
    // All the section's properties are compared as one string before and after the refresh.
    const std::string before = health->properties.ToString("");
    editor->ActionChangePathNow->trigger();
    EXPECT_EQ(health->properties.ToString(""), before);
    // The same node object remains, so the section was not replaced either.
    EXPECT_EQ(Node("Health"), health);
}

// ---- add, clone, delete, test ---------------------------------------------------------

TEST_F(EditorFixture, AddNewItemGoesWhereTheFocusIs)
{
    Load();
    // After a focused item, with its section path.
    Select("Stretch");
    editor->ActionAddNewItem->trigger();
    HNodeT* added = editor->GetFocusedItem();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->prevSibling, Node("Stretch"));
    // A new item's defaults; the bare "Cost" shows it has no Cost key, being an activity. Its path
    // "Health" is the focused item's section path.
    EXPECT_EQ(Props(added, {"TypeStr", "Reward", "PointsPerUnit", "Label", "ConfirmationText", "CategoryPath", "Cost"}),
              Lines({"TypeStr=Activity", "Reward=10 points", "PointsPerUnit=10", "Label=New Item",
                     "ConfirmationText=Replace this with Question Text", "CategoryPath=Health", "Cost"}));
    EXPECT_TRUE(editor->Modified);
    EXPECT_EQ(Text(editor->EditLabel), "New Item");

    // Last in a focused section, with the section's path; an activity even
    // among rewards.
    Select("Treats");
    editor->ActionAddNewItem->trigger();
    added = editor->GetFocusedItem();
    EXPECT_EQ(added->parent, Node("Treats"));
    EXPECT_EQ(added->nextSibling, nullptr);
    EXPECT_EQ(Prop(added, "CategoryPath"), "Treats");
    EXPECT_EQ(Prop(added, "Reward"), "10 points");

    // In a new, empty file: last under a new Activities node.
    editor->Modified = false;
    editor->ActionNewFile->trigger();
    EXPECT_TRUE(ListRows(*editor).empty());
    editor->ButtonAddNewItem->click();
    EXPECT_EQ(ListRows(*editor), Lines({"Activities", "  New Item"}));
    // In a new file the item has an empty path and sits directly under the new Activities node.
    EXPECT_EQ(Prop(editor->GetFocusedItem(), "CategoryPath"), "");
}

TEST_F(EditorFixture, CloneCopiesAnItemOrASectionOrSaysWhy)
{
    Load();
    // Nothing is focused yet, so the clone is refused with a message and nothing changes.
    editor->ActionAddNewItemDupe->trigger();
    EXPECT_EQ(prompts.messages, Lines({"Select a node first!"}));
    Select("Activities");
    editor->ActionAddNewItemDupe->trigger();
    EXPECT_EQ(prompts.messages, Lines({"Select a node first!", "Sorry, you can't clone this node."}));
    EXPECT_FALSE(editor->Modified);

    HNodeT* jog = Select("Jog");
    editor->ActionAddNewItemDupe->trigger();
    HNodeT* clone = editor->GetFocusedItem();
    ASSERT_NE(clone, jog);
    // The clone comes right after the original; "_copy" is appended to its Name, and Label and
    // Reward stay as they were.
    EXPECT_EQ(jog->nextSibling, clone);
    EXPECT_EQ(Prop(clone, "Name"), "jog_copy");
    EXPECT_EQ(Prop(clone, "Label"), "Jog");
    EXPECT_EQ(Prop(clone, "Reward"), "2.5 points per mile");
    EXPECT_TRUE(editor->Modified);

    // A section: a second, empty one right after it; an empty name gives "_copy".
    HNodeT* treats = Select("Treats");
    editor->ActionAddNewItemDupe->trigger();
    // Two Jog rows appear because the clone keeps the label. The cloned Treats section appears
    // after Movie at Treats' own level, with no children.
    EXPECT_EQ(ListRows(*editor), Lines({"Activities", "  Health", "    Running", "      Jog", "      Jog",
                                        "    Stretch", "  Drink Water", "Rewards", "  Treats", "    Movie", "  Treats",
                                        "  Nap"}));
    // Treats has an empty Name, so its clone's name is "_copy" alone.
    EXPECT_EQ(Prop(treats->nextSibling, "Name"), "_copy");
    EXPECT_EQ(treats->nextSibling->firstChild, nullptr);
}

TEST_F(EditorFixture, DeleteTakesTheNodeWithItsSubtreeWithoutAsking)
{
    Load();
    editor->ActionDeleteItem->trigger();  // nothing focused: nothing happens
    EXPECT_FALSE(editor->Modified);

    Select("Movie");
    editor->ActionDeleteItem->trigger();
    // After a delete, the focus goes to the parent section.
    EXPECT_EQ(editor->GetFocusedItem(), Node("Treats"));
    EXPECT_TRUE(editor->Modified);

    Select("Activities");
    editor->ActionDeleteItem->trigger();
    // Deleting Activities removes Health, Running, Jog, Stretch and Drink Water with it, without
    // any question or message.
    EXPECT_EQ(ListRows(*editor), Lines({"Rewards", "  Treats", "  Nap"}));
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(questionTexts.size(), 0u);

    // Everything gone, then a new item: a new Activities node.
    Select("Rewards");
    editor->ActionDeleteItem->trigger();
    EXPECT_TRUE(ListRows(*editor).empty());
    // With no top node left, a new item creates the Activities node again.
    editor->ActionAddNewItem->trigger();
    EXPECT_EQ(ListRows(*editor), Lines({"Activities", "  New Item"}));
}

TEST_F(EditorFixture, TestShowsTheItemInTheQuantityDialogAndChangesNothing)
{
    Load();
    editor->ActionTestItem->trigger();  // nothing focused
    EXPECT_EQ(prompts.dialogsShown, 0);

    std::string caption;
    std::string unitQuestion;
    onOtherDialog = [&](QDialog* dialog) {
        // The test dialog must be the program's own QuantityForm, shown through the prompts.
        EXPECT_EQ(dialog, QuantityForm);
        caption = FromQString(dialog->windowTitle());
        unitQuestion = FromQString(QuantityForm->StaticTextUnitQuestion->text());
        return QDialog::Accepted;
    };
    Select("Movie");
    editor->ButtonTestItem->click();
    EXPECT_EQ(caption, "Please confirm that you wish to purchase..");
    // A reward's cost is shown negated: Movie's Cost "50 points" becomes "Cost: -50 points.".
    EXPECT_EQ(unitQuestion, "Cost: -50 points.");
    Select("Jog");
    editor->ActionTestItem->trigger();
    EXPECT_EQ(caption, "Please confirm that you have earned..");
    EXPECT_EQ(prompts.dialogsShown, 2);
    EXPECT_FALSE(editor->Modified);
    // Accepting the test dialog records nothing in the main window's by-date tree and leaves the
    // editor unmodified.
    EXPECT_EQ(form->ByDateNode->firstChild, nullptr);
}

// ---- saving ---------------------------------------------------------------------------

TEST_F(EditorFixture, SavedFileHasTheExactLayout)
{
    Load();
    Select("Jog");
    // Each edit touches a different part of the saved layout: an empty unit key filled, a path
    // added, a two-line description with characters XML must escape, a reward summary, and a new
    // named item.
    QTest::keyClicks(editor->EditDefaultUnits, "3");
    Select("Drink Water");
    QTest::keyClicks(editor->EditCategoryPath, "Home");
    editor->MemoDescription->setFocus();
    QTest::keyClicks(editor->MemoDescription, "Eight glasses");
    QTest::keyClick(editor->MemoDescription, Qt::Key_Return);
    QTest::keyClicks(editor->MemoDescription, "a day & \"more\" <ok>");
    Select("Nap");
    QTest::keyClicks(editor->EditCostSummary, "5 points");
    Select("Stretch");
    editor->ActionAddNewItem->trigger();
    QTest::keyClicks(editor->EditName, "walk");

    editor->ActionSave->trigger();
    EXPECT_FALSE(editor->Modified);
    EXPECT_TRUE(prompts.messages.empty());
    // Byte for byte against the expected file, so line ends, indentation and escaping all count.
    EXPECT_EQ(testenv::ReadFile(itemsFile), testenv::ReadFile(kFixtures + "editor_items_saved.itemxml"));
    // The previous contents are kept in a ".bak" beside the file.
    EXPECT_EQ(testenv::ReadFile(itemsFile + ".bak"), testenv::ReadFile(kFixtures + "editor_items.itemxml"));
}

TEST_F(EditorFixture, SaveAsAsksForANameAndOverwriteAndRemembersIt)
{
    Load();
    const std::string copy = userFolder + "/copy.itemxml";
    // The first save dialog is cancelled; the second is answered with the copy's path.
    prompts.saveAnswers = {std::nullopt, copy};
    Select("Jog");
    QTest::keyClicks(editor->EditName, "1");

    editor->ActionSaveAs->trigger();  // cancelled
    EXPECT_TRUE(editor->Modified);
    EXPECT_FALSE(fs::exists(copy));
    editor->ActionSaveAs->trigger();
    ASSERT_EQ(prompts.saveRequests.size(), 2u);
    const UserPromptsT::FileRequest& r = prompts.saveRequests[1];
    // The request must offer an overwrite prompt, start in the user's folder, and propose the
    // current file's name.
    EXPECT_EQ(Lines({r.title, r.filter, r.defaultExt, r.overwritePrompt ? "asks" : "", r.initialDir, r.fileName}),
              Lines({"Select the new name to save this Item Definition File as (any existing contents will be erased)..",
                     "item definition xml files (*.itemxml)|*.itemxml|all files (*.*)|*.*", ".itemxml", "asks",
                     userFolder, itemsFile}));
    EXPECT_THAT(testenv::ReadFile(copy), ::testing::HasSubstr("<Name>jog1</Name>"));
    EXPECT_EQ(editor->CurrentFile, copy);
    EXPECT_FALSE(editor->Modified);
    EXPECT_EQ(FromQString(editor->windowTitle()), "Editing Item Definition File: copy.itemxml");
    EXPECT_EQ(editor->MRUFiles.Items(), Lines({copy, itemsFile}));
    EXPECT_EQ(form->LastEditedItemFile, copy);
}

TEST_F(EditorFixture, NewFileIsSavedOnlyUnderANameTheUserGives)
{
    editor->ActionNewFile->trigger();
    // A new file's CurrentFile reads "_TEMP_". The checks below require that no file of that name
    // is ever written.
    EXPECT_EQ(editor->CurrentFile, "_TEMP_");
    EXPECT_EQ(FromQString(editor->windowTitle()), "Item Definition File Editor");
    EXPECT_TRUE(editor->EditItemMenu->isEnabled());
    editor->ActionAddNewItem->trigger();

    // Save asks for the name in the user's item folder; cancelled, nothing is written.
    editor->ActionSave->trigger();
    // Save asks for a name, starting in the user's folder with an empty file name.
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].initialDir, userFolder);
    EXPECT_EQ(prompts.saveRequests[0].fileName, "");
    EXPECT_TRUE(editor->Modified);
    EXPECT_EQ(editor->CurrentFile, "_TEMP_");

    // Closing asks; Yes opens the save dialog; cancelling it keeps the window open.
    editor->show();
    saveQuestionAnswers = {QMessageBox::Yes};
    // Yes opens the save dialog, the second request. No path is queued, so that dialog is
    // cancelled and the window stays open.
    editor->ButtonOk->click();
    EXPECT_EQ(prompts.saveRequests.size(), 2u);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(fs::exists("_TEMP_"));
    EXPECT_FALSE(fs::exists(userFolder + "/_TEMP_"));

    const std::string named = userFolder + "/mine.itemxml";
    prompts.saveAnswers = {named};
    saveQuestionAnswers = {QMessageBox::Yes};
    editor->ButtonOk->click();
    EXPECT_FALSE(editor->isVisible());
    // Done after a successful save closes the dialog as accepted.
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(editor->CurrentFile, named);
    EXPECT_THAT(testenv::ReadFile(named), ::testing::HasSubstr("<Label>New Item</Label>"));
}

TEST_F(EditorFixture, FailedSaveIsShownAndKeepsTheChanges)
{
    Load();
    Select("Jog");
    QTest::keyClicks(editor->EditName, "z");

    // A folder that is a regular file: no one can write there, root neither.
    const std::string blocked = userFolder + "/editor_items.itemxml/x.itemxml";
    prompts.saveAnswers = {blocked};
    // SaveFileAs returns false, and its one message names the path it could not write.
    EXPECT_FALSE(editor->SaveFileAs());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_THAT(prompts.messages[0], ::testing::HasSubstr(blocked));
    EXPECT_TRUE(editor->Modified);
    EXPECT_EQ(editor->CurrentFile, itemsFile);

    // A key no element can be named by: the tree's own text.
    Node("Jog")->properties.SetString("my key", "value");
    editor->show();
    saveQuestionAnswers = {QMessageBox::Yes};
    // Escape asks, Yes tries the save, and the save fails, so the window stays open and the file
    // on disk is still the untouched fixture.
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1], "Xml save error: 'my key' cannot be used as an xml element name.");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->Modified);
    EXPECT_EQ(testenv::ReadFile(itemsFile), testenv::ReadFile(kFixtures + "editor_items.itemxml"));
}

// Escape, the close button, "&Done" and the Close action all ask; Cancel
// keeps the window open with the changes.
TEST_F(EditorFixture, EveryWayOfClosingAsksAboutUnsavedChanges)
{
    Load();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape", [this] { QTest::keyClick(editor, Qt::Key_Escape); }},
        {"close button", [this] { editor->close(); }},
        {"Done", [this] { editor->ButtonOk->click(); }},
        {"Close action", [this] { editor->ActionCloseEditor->trigger(); }},
    };
    for (const auto& [way, close] : ways) {
        SCOPED_TRACE(way);
        // Each round shows the window again and adds "s". The previous round's No reloaded the
        // file, so Jog's unit string is back to "miles" first.
        editor->show();
        Select("Jog");
        QTest::keyClicks(editor->EditUnitString, "s");
        questionTexts.clear();
        saveQuestionAnswers = {QMessageBox::Cancel};
        close();
        EXPECT_EQ(questionTexts, Lines({kSaveQuestion}));
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->Modified);

        // No closes the window and reloads the file from disk.
        saveQuestionAnswers = {QMessageBox::No};
        close();
        EXPECT_FALSE(editor->isVisible());
        // The dropped changes are gone from the editor too: the file, as it
        // stayed, is read again.
        EXPECT_EQ(testenv::ReadFile(itemsFile), testenv::ReadFile(kFixtures + "editor_items.itemxml"));
        EXPECT_FALSE(editor->Modified);
        EXPECT_EQ(editor->CurrentFile, itemsFile);
        EXPECT_EQ(Prop(Node("Jog"), "UnitString"), "miles");
    }
    // Nothing changed: no question at all.
    editor->show();
    questionTexts.clear();
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(questionTexts.empty());

    // A new file whose changes are dropped is empty again.
    editor->ActionNewFile->trigger();
    editor->ActionAddNewItem->trigger();
    editor->show();
    // Dropping the changes of a new file leaves it named "_TEMP_", with no rows and nothing
    // modified.
    saveQuestionAnswers = {QMessageBox::No};
    editor->ButtonOk->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->CurrentFile, "_TEMP_");
    EXPECT_TRUE(ListRows(*editor).empty());
    EXPECT_FALSE(editor->Modified);
}

TEST_F(EditorFixture, AbandonReadsTheFileAgainOrStartsANewOne)
{
    Load();
    Select("Jog");
    QTest::keyClicks(editor->EditName, "q");
    // Abandon asks nothing and reads the file again from disk.
    editor->ActionAbandonChanges->trigger();
    EXPECT_TRUE(questionTexts.empty());
    EXPECT_FALSE(editor->Modified);
    EXPECT_EQ(Prop(Node("Jog"), "Name"), "jog");

    // The file went away meanwhile: the changes stay, still unsaved.
    Select("Jog");
    QTest::keyClicks(editor->EditName, "q");
    fs::remove(itemsFile);
    // The reload fails with one message, and the typed change is kept.
    editor->ActionAbandonChanges->trigger();
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(editor->Modified);
    EXPECT_EQ(Prop(Node("Jog"), "Name"), "jogq");

    // Cleared by hand so the new file comes without a save question.
    editor->Modified = false;
    editor->ActionNewFile->trigger();
    editor->ActionAddNewItem->trigger();
    editor->ActionAbandonChanges->trigger();
    EXPECT_EQ(editor->CurrentFile, "_TEMP_");
    EXPECT_TRUE(ListRows(*editor).empty());
    EXPECT_FALSE(editor->Modified);
}

// ---- recent files --------------------------------------------------------------------

TEST_F(EditorFixture, RecentListKeepsTenWithTheChosenOneOnTop)
{
    const std::string second = userFolder + "/second.itemxml";
    // A second file with the same content, loaded after the first so it comes first in the recent
    // list.
    fs::copy_file(itemsFile, second);
    Load();
    ASSERT_TRUE(editor->LoadFile(second));
    EXPECT_EQ(editor->MRUFiles.Items(), Lines({second, itemsFile}));

    // Chosen from the menu: loaded and on top.
    editor->MRUMenu->actions()[1]->trigger();
    EXPECT_EQ(editor->CurrentFile, itemsFile);
    EXPECT_EQ(editor->MRUFiles.Items(), Lines({itemsFile, second}));

    // Chosen but no longer there: on top all the same, the current file kept.
    fs::remove(second);
    QApplication::processEvents();  // the old menu entries go
    editor->MRUMenu->actions()[1]->trigger();
    EXPECT_EQ(editor->CurrentFile, itemsFile);
    EXPECT_EQ(editor->MRUFiles.Items(), Lines({second, itemsFile}));
    // One message for the missing file, and the main window's last edited file stays itemsFile.
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(form->LastEditedItemFile, itemsFile);

    // Twelve more entries on top of the two: only the ten newest stay, f11 first, so f0, f1,
    // second and itemsFile all drop off.
    for (int i = 0; i < 12; ++i)
        editor->AddToRecentFiles(userFolder + "/f" + std::to_string(i) + ".itemxml");
    EXPECT_EQ(editor->MRUFiles.Items().size(), 10u);
    EXPECT_EQ(editor->MRUFiles.Items().front(), userFolder + "/f11.itemxml");
    EXPECT_EQ(editor->MRUMenu->actions().size(), 10);
}

// ---- odd text ------------------------------------------------------------------------

// Whatever the fields hold comes back the same, in the editor and in the
// main window.
TEST_F(EditorFixture, AnyTextInTheFieldsReadsBackTheSame)
{
    struct Field {
        QWidget* widget;
        const char* key;
        std::string text;
    };
    // Each text mixes quotes, ampersands, angle brackets, CR LF, non-ASCII UTF-8 bytes, or a
    // literal backslash followed by n that must not become a newline.
    const std::vector<Field> fields = {
        {editor->EditLabel, "Label", "Say \"hi\" & <wave> 'now'"},
        {editor->EditName, "Name", "caf\xC3\xA9 \xE2\x82\xAC"},
        {editor->MemoDescription, "Description", "Line\xC2\xA0one\r\n\r\nLine \"three\" & <four>"},
        {editor->MemoMainQuestionText, "ConfirmationText", "Ready?\\nSure? \xC3\xBC\r\nYes"},
        {editor->EditCategoryPath, "CategoryPath", ".My Stuff..Deep Down."},
        {editor->EditUnitString, "UnitString", "m\xC2\xB2 & co"},
    };
    Load();
    HNodeT* item = Select("Drink Water");
    for (const Field& f : fields) {
        // Set directly, not typed: each set still stores the field at once, as the check right
        // after shows.
        if (auto* edit = qobject_cast<QLineEdit*>(f.widget))
            edit->setText(ToQString(f.text));
        else
            qobject_cast<QPlainTextEdit*>(f.widget)->setPlainText(ToQString(f.text));
        EXPECT_EQ(Prop(item, f.key), f.text) << f.key;
    }
    // Kept so that, after the round trip, the path's leading, doubled and trailing dots can be
    // shown to have stayed as they were.
    const std::string path = item->properties.GetString("CategoryPath", "");
    const Lines before = ListRows(*editor);
    ASSERT_TRUE(editor->SaveFile(itemsFile));

    // In the editor.
    editor->ActionNewFile->trigger();
    ASSERT_TRUE(editor->LoadFile(itemsFile));
    EXPECT_EQ(ListRows(*editor), before);
    // The label was changed by the first field, so the item is now found by that text.
    HNodeT* again = Select("Say \"hi\" & <wave> 'now'");
    for (const Field& f : fields)
        EXPECT_EQ(Prop(again, f.key), f.text) << f.key;
    // Shown as three lines, the no-break space kept.
    EXPECT_EQ(editor->MemoDescription->document()->blockCount(), 3);
    EXPECT_EQ(FromQString(editor->MemoDescription->document()->firstBlock().text()), "Line\xC2\xA0one");

    // In the main window.
    ASSERT_TRUE(form->LoadItemDefinitionFile(itemsFile, true));
    HNodeT* shown = FindNode(form->MainTree.root, "Say \"hi\" & <wave> 'now'");
    ASSERT_NE(shown, nullptr);
    for (const Field& f : fields)
        EXPECT_EQ(Prop(shown, f.key), f.text) << f.key;
    EXPECT_EQ(again->parent->properties.GetString("Category", "?"), shown->parent->properties.GetString("Category", "?"));
    EXPECT_EQ(path, ".My Stuff..Deep Down.");
}

// ---- from the main window --------------------------------------------------------

// The labels the main window's Activities list shows.
Lines ActivityLabels(const TDataForm& form)
{
    Lines labels;
    const HNodeDataSource& source = form.ActivitiesSource->Source;
    // One label per row of the main window's Activities source, or "" where a node has no Label.
    for (const auto& row : source.Rows)
        labels.push_back(row->Node->properties.GetString("Label", ""));
    return labels;
}

TEST_F(EditorFixture, MainWindowListsAnItemSavedInTheEditorOnceItCloses)
{
    const std::string walks = userFolder + "/walks.itemxml";
    // Settings go to the config folder, so SaveSettings below writes a file the test can read.
    form->SettingsFileName = configFolder + "Tarnwick.ini";
    // Reload gives the baseline from the fixture: Jog is listed, and the new item not yet.
    form->ActionReloadItemDefsExecute(form);
    EXPECT_THAT(ActivityLabels(*form), ::testing::Contains("Jog"));
    EXPECT_THAT(ActivityLabels(*form), ::testing::Not(::testing::Contains("Evening Walk")));

    ASSERT_TRUE(form->ActionEditItems->isEnabled());
    int shown = 0;
    // Runs while the editor is modal: it starts a new file with one item, saves it as
    // walks.itemxml, and closes with Done. The editor's result is returned as the dialog's own.
    onOtherDialog = [&](QDialog* dialog) {
        ++shown;
        EXPECT_EQ(dialog, editor);
        EXPECT_EQ(editor->CurrentFile, "");  // no file edited before
        editor->ActionNewFile->trigger();
        editor->ActionAddNewItem->trigger();
        editor->EditLabel->selectAll();
        QTest::keyClicks(editor->EditLabel, "Evening Walk");
        prompts.saveAnswers = {walks};
        editor->ActionSave->trigger();
        editor->ButtonOk->click();
        return editor->result();
    };
    form->ActionEditItems->trigger();
    EXPECT_EQ(shown, 1);
    // Done after the save asks nothing, since the file is no longer modified.
    EXPECT_TRUE(questionTexts.empty());
    // After the editor closes, the main window lists the new item alongside the fixture's items.
    EXPECT_THAT(ActivityLabels(*form), ::testing::Contains("Evening Walk"));
    EXPECT_THAT(ActivityLabels(*form), ::testing::Contains("Jog"));

    // The file and the recent list go into the settings.
    EXPECT_EQ(form->LastEditedItemFile, walks);
    ASSERT_TRUE(form->SaveSettings());
    IniFile ini;
    ASSERT_TRUE(ini.Load(form->SettingsFileName));
    EXPECT_EQ(ini.Get(settingskeys::kDataFormSection, settingskeys::kLastEditedItemFile), walks);
    EXPECT_EQ(ini.Get(settingskeys::kRecentItemFilesSection, "Item0"), walks);
    // The list is emptied so that the one entry seen after LoadSettings must come from the
    // settings file.
    editor->MRUFiles.Clear();
    ASSERT_TRUE(form->LoadSettings());
    EXPECT_EQ(editor->MRUFiles.Items(), Lines({walks}));
}

TEST_F(EditorFixture, ExitWhileTheEditorIsOpenEndsWithoutAReload)
{
    form->ActionReloadItemDefsExecute(form);
    // Exists only in memory, so a reload from the item files would make it disappear.
    HNodeT* marker = new HNodeT(&form->MainTree);
    marker->properties.SetString("Label", "only in memory");
    form->MainTree.root->firstChild->AppendChild(marker);
    // An exit is requested from inside the editor's modal showing, which then ends as rejected.
    onOtherDialog = [&](QDialog*) {
        form->ActionExitExecute(form->ActionExit);
        return QDialog::Rejected;
    };
    form->ActionEditItems->trigger();
    // No exit is left pending, and the marker is still in the tree, so closing the editor did not
    // reload the item definitions.
    EXPECT_FALSE(ExitPending());
    EXPECT_EQ(FindNode(form->MainTree.root, "only in memory"), marker);
}

}  // namespace
