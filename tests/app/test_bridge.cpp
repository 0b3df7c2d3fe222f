#include <QFontInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Hnodes.h"
#include "Hnodes_devexpress_bridge.h"
#include "ListModelCheck.h"
#include "MainTreeSample.h"

namespace {

using namespace listtest;

// The main tree as the main window holds it: activities, rewards, the log.
class MainTreeFixture : public ::testing::Test, protected MainTreeSample {};

// ---- rows --------------------------------------------------------------------

TEST_F(MainTreeFixture, StartWithoutChildrenCountsItsRowButShowsNothing)
{
    HNodeT* empty = Add(tree.root, {{"TypeStr", "Empty"}, {"Category", "C"}});
    HNodeDevXCDataSource source;
    ASSERT_TRUE(source.Source.SetStartNode(tree.root, "TypeStr", "Empty", true));
    source.RebuildRows(true);

    EXPECT_EQ(source.GetRecordCount(), 1);
    EXPECT_EQ(source.Source.Rows[0]->Node, empty);
    EXPECT_FALSE(source.GetValue(0, 0).isValid());
    EXPECT_EQ(source.GetKeyValue(0).toInt(), -1);
    EXPECT_EQ(source.GetParentKeyValue(0).toInt(), -1);
    source.SetValue(0, 0, QStringLiteral("changed"));
    EXPECT_EQ(empty->properties.GetString("Category", ""), "C");
    EXPECT_EQ(ColumnNames(source.Source, false), std::vector<std::string>({"Category", "TypeStr", "_ADD"}));
}

TEST_F(MainTreeFixture, KeysOfRowsAndParents)
{
    HNodeDevXCDataSource source;
    ConfigureMainListColumns(source.Source);
    ASSERT_TRUE(source.Source.SetStartNode(tree.root, "TypeStr", "Activities", false));
    source.RebuildRows(true);
    EXPECT_EQ(source.GetKeyValue(1).toInt(), 1);
    EXPECT_FALSE(source.GetParentKeyValue(0).isValid());  // top level: no parent key
    EXPECT_EQ(source.GetParentKeyValue(1).toInt(), 0);
}

// ---- columns of the main lists -------------------------------------------------

TEST_F(MainTreeFixture, ActivitiesColumnsInOrderWithAddLast)
{
    HNodeDevXCDataSource source;
    ConfigureMainListColumns(source.Source);
    ASSERT_TRUE(source.Source.SetStartNode(tree.root, "TypeStr", "Activities", false));
    source.RebuildRows(true);

    // Order 0 keys keep their order of first appearance: the section's keys,
    // then the first item's in byte order, then the second item's new ones.
    EXPECT_EQ(ColumnNames(source.Source, false),
              std::vector<std::string>({"Category", "Description", "TypeStr", "CategoryPath", "Label", "MyOwnKey",
                                        "Name", "PointsPerUnit", "Zeta", "Reward", "_ADD"}));
    EXPECT_EQ(ColumnNames(source.Source, true),
              std::vector<std::string>({"Category", "Description", "MyOwnKey", "Zeta", "Reward", "_ADD"}));
}

// ---- cells -----------------------------------------------------------------------

TEST_F(MainTreeFixture, CellsAreReadFromTheNodeEveryTime)
{
    HNodeDevXCDataSource source;
    ConfigureMainListColumns(source.Source);
    ASSERT_TRUE(source.Source.SetStartNode(tree.root, "TypeStr", "Logs", false));
    source.RebuildRows(false);
    const int row = source.Source.RowIndexOfNode(entry);
    EXPECT_EQ(CellText(source.Source, row, "Comments"), "felt good");
    entry->properties.SetString("Comments", "changed in the tree");
    EXPECT_EQ(source.GetValue(row, source.Source.ColumnIndexOf("Comments")).toString(),
              QStringLiteral("changed in the tree"));
    source.SetValue(row, source.Source.ColumnIndexOf("Points"), QStringLiteral("25"));
    EXPECT_EQ(entry->properties.GetString("Points", ""), "25");
    EXPECT_EQ(source.GetValue(row, source.Source.ColumnIndexOf("Date")).typeId(), QMetaType::QDateTime);
}

// ---- the list in a view ----------------------------------------------------------------

class BridgeViewFixture : public MainTreeFixture {
protected:
    void Bind(HNodeDevXCDataSource& source, const char* kind, bool withAdd)
    {
        ConfigureMainListColumns(source.Source);
        source.Attach(tree.root, &view, "TypeStr", kind, false);
        source.RebuildRows(withAdd);
        source.ApplyTreeListOptions();
    }

    // The activities in a view on the screen, every category open.
    bool ShowActivities(HNodeDevXCDataSource& source)
    {
        Bind(source, "Activities", true);
        view.resize(600, 300);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view, 60000))
            return false;
        source.ExpandAll();
        return true;
    }

    QTreeView view;
};

TEST_F(BridgeViewFixture, ViewShowsTheColumnsWithHiddenOnesHidden)
{
    HNodeDevXCDataSource source;
    Bind(source, "Activities", true);
    QAbstractItemModel* model = view.model();
    ASSERT_EQ(model->columnCount(), static_cast<int>(source.Source.Columns.size()));
    for (int i = 0; i < model->columnCount(); ++i) {
        EXPECT_EQ(view.isColumnHidden(i), source.Source.Columns[i]->Hidden) << i;
        const std::string& name = source.Source.Columns[i]->ColumnName;
        EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(),
                  name == "_ADD" ? QString() : QString::fromStdString(name));
    }
    EXPECT_EQ(model->rowCount(), 1);  // the section
    const QModelIndex section = model->index(0, 0);
    EXPECT_EQ(model->rowCount(section), 2);
    EXPECT_EQ(model->index(1, 0, section).data().toString(), QStringLiteral("Swim   "));
    EXPECT_EQ(model->parent(model->index(1, 0, section)), section);
}

TEST_F(BridgeViewFixture, RefreshFreezesTheListAndRebuildsItAfterNodesWentAway)
{
    HNodeDevXCDataSource source;
    Bind(source, "Logs", false);
    ASSERT_EQ(source.GetRecordCount(), 2);

    source.BeginRefresh();
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_EQ(view.model()->columnCount(), 0);
    EXPECT_FALSE(view.isEnabled());
    byDate->DeleteAllChildren();  // the log is replaced while the list is frozen
    entry = nullptr;
    source.EndRefresh();  // even without a rebuild by the caller

    EXPECT_TRUE(view.isEnabled());
    EXPECT_EQ(source.GetRecordCount(), 1);
    EXPECT_EQ(source.Source.Rows[0]->Node, byDate);
    EXPECT_EQ(view.model()->rowCount(), 1);
}

TEST_F(BridgeViewFixture, ReleasedStartSurvivesClearingTheWholeTree)
{
    HNodeDevXCDataSource source;
    Bind(source, "Activities", true);
    source.ReleaseStartNode();
    EXPECT_EQ(view.model()->rowCount(), 0);
    tree.Clear();
    source.Refresh();  // a refresh before the next Attach reads no freed node
    EXPECT_EQ(source.GetRecordCount(), 0);
}

TEST_F(BridgeViewFixture, ExpandAllStopsBelowAFileInfoNode)
{
    HNodeT* info = Add(activities, {{"TypeStr", "FileInfo"}});
    HNodeT* inner = Add(info, {{"TypeStr", "Section"}, {"Category", "Inside"}});
    Add(inner, {{"TypeStr", "Item"}, {"Label", "Deep"}});
    HNodeDevXCDataSource source;
    Bind(source, "Activities", true);

    source.ExpandAll();
    EXPECT_TRUE(view.isExpanded(source.IndexOfRow(source.Source.RowIndexOfNode(sports))));
    EXPECT_FALSE(view.isExpanded(source.IndexOfRow(source.Source.RowIndexOfNode(inner))));

    source.CollapseAll();
    EXPECT_FALSE(view.isExpanded(source.IndexOfRow(source.Source.RowIndexOfNode(sports))));
}

TEST_F(BridgeViewFixture, FocusNodeExpandsItsParentsAndGetFocusedNodeReadsIt)
{
    HNodeDevXCDataSource source;
    Bind(source, "Activities", true);
    EXPECT_EQ(source.GetFocusedNode(), nullptr);

    source.FocusNode(swimming);
    EXPECT_EQ(source.GetFocusedNode(), swimming);
    EXPECT_TRUE(view.isExpanded(source.IndexOfRow(source.Source.RowIndexOfNode(sports))));

    source.FocusNode(entry);  // no row in this list: nothing changes
    EXPECT_EQ(source.GetFocusedNode(), swimming);
}

TEST_F(BridgeViewFixture, AddClickReportsTheClickedRowNotTheFocusedOne)
{
    HNodeDevXCDataSource source;
    ASSERT_TRUE(ShowActivities(source));
    source.FocusNode(running);
    source.BestFit();

    QSignalSpy clicks(&source, &HNodeDevXCDataSource::AddButtonClicked);
    const int addColumn = source.Source.ColumnIndexOf("_ADD");
    ASSERT_EQ(addColumn, static_cast<int>(source.Source.Columns.size()) - 1);
    const int swimmingRow = source.Source.RowIndexOfNode(swimming);
    const QModelIndex cell = source.IndexOfRow(swimmingRow).siblingAtColumn(addColumn);
    const QRect rect = view.visualRect(cell);
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());

    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(1).toInt(), swimmingRow);
}

// The keyboard reaches the ADD button as the mouse does: the arrow keys move
// to a row, Enter or Space on it presses that row's button.
TEST_F(BridgeViewFixture, EnterOrSpaceOnARowPressesItsAddButton)
{
    HNodeDevXCDataSource source;
    ASSERT_TRUE(ShowActivities(source));
    view.setFocus();
    const int addColumn = source.Source.ColumnIndexOf("_ADD");
    const int sportsRow = source.Source.RowIndexOfNode(sports);
    const int runningRow = source.Source.RowIndexOfNode(running);
    const int swimmingRow = source.Source.RowIndexOfNode(swimming);
    EXPECT_FALSE(source.RowHasAddButton(sportsRow));
    EXPECT_TRUE(source.RowHasAddButton(runningRow));

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int downs;  // arrow presses from the section row
        int clickedRow;  // -1: nothing pressed
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 1, runningRow},
        {Qt::Key_Enter, Qt::KeypadModifier, 2, swimmingRow},
        {Qt::Key_Space, Qt::NoModifier, 2, swimmingRow},
        {Qt::Key_Return, Qt::NoModifier, 0, -1},       // a category row has no button
        {Qt::Key_Return, Qt::ControlModifier, 1, -1},  // a shortcut, not a press
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " after " + std::to_string(c.downs));
        view.setCurrentIndex(source.IndexOfRow(sportsRow));
        for (int i = 0; i < c.downs; ++i)
            QTest::keyClick(&view, Qt::Key_Down);
        const QModelIndex current = view.currentIndex();
        if (c.clickedRow >= 0) {
            // The cursor sits on the row's ADD cell; the row shows selected whole.
            EXPECT_EQ(source.RowOfIndex(current), c.clickedRow);
            EXPECT_EQ(current.column(), addColumn);
            EXPECT_TRUE(view.selectionModel()->isRowSelected(current.row(), current.parent()));
        }
        QSignalSpy clicks(&source, &HNodeDevXCDataSource::AddButtonClicked);
        QTest::keyClick(&view, c.key, c.modifiers);
        if (c.clickedRow < 0) {
            EXPECT_EQ(clicks.count(), 0);
        } else {
            ASSERT_EQ(clicks.count(), 1);
            EXPECT_EQ(clicks.at(0).at(1).toInt(), c.clickedRow);
        }
    }

    // The arrows go on past the items; the mouse still picks any row.
    view.setCurrentIndex(source.IndexOfRow(swimmingRow));
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(source.RowOfIndex(view.currentIndex()), runningRow);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(source.RowOfIndex(view.currentIndex()), sportsRow);
    const QRect swimRect = view.visualRect(source.IndexOfRow(swimmingRow));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, swimRect.center());
    EXPECT_EQ(source.GetFocusedNode(), swimming);
    // Left and Right still close and open the categories.
    view.setCurrentIndex(source.IndexOfRow(swimmingRow));
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(source.RowOfIndex(view.currentIndex()), sportsRow);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_FALSE(view.isExpanded(source.IndexOfRow(sportsRow)));
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_TRUE(view.isExpanded(source.IndexOfRow(sportsRow)));
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(source.RowOfIndex(view.currentIndex()), runningRow);
    EXPECT_EQ(view.currentIndex().column(), addColumn);
}

// ---- one row in or out -----------------------------------------------------------------

// A node that comes or goes changes one row of the list: the other rows,
// which of them are open, the focused row and the column widths stay, and
// the rows and columns are those a rebuild makes. A key no row had, or one no
// row has any more, lays the list out anew, and still nothing else changes.
TEST_F(BridgeViewFixture, OneRowInOrOutKeepsTheOtherRowsTheirStateAndTheWidths)
{
    const Props program = {{"TypeStr", "LogEntry"}, {"Label", "x"}, {"Points", "1"}, {"Date", "45000.5"},
                           {"Units", "1"}, {"HumanDate", "then"}, {"UnitCount", ""}};
    std::vector<HNodeT*> leaves;
    for (int i = 0; i < 5; ++i)
        leaves.push_back(Add(byDate, program));
    HNodeT* opened = Add(byDate, program);
    Add(opened, program);
    Add(opened, program);
    HNodeT* notes = Add(logs, {{"TypeStr", "Notes"}, {"Category", "Notes"}});
    Add(notes, program);
    HNodeDevXCDataSource source;
    Bind(source, "Logs", false);
    // Room for every row: no scroll bar comes or goes (which fits the
    // columns to the list's new width).
    view.resize(900, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    source.ExpandAll();
    source.BestFit();
    const auto indexOf = [&](const HNodeT* node) { return source.IndexOfRow(source.Source.RowIndexOfNode(node)); };
    // A width the user gave.
    const int units = source.Source.ColumnIndexOf("Units");
    const int unitsWidth = view.header()->sectionSize(units) - 9;
    view.header()->resizeSection(units, unitsWidth);
    view.collapse(indexOf(opened));
    source.FocusNode(leaves[3]);

    QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(view.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(view.model(), &QAbstractItemModel::rowsRemoved);
    const auto expectKept = [&](const std::string& step, int resetsNow) {
        SCOPED_TRACE(step);
        ExpectModelShowsTheRows(&source, &view);
        HNodeDataSource fresh;
        ConfigureMainListColumns(fresh);
        ASSERT_TRUE(fresh.SetStartNode(tree.root, "TypeStr", "Logs", false));
        fresh.Rebuild();
        ASSERT_EQ(source.Source.Rows.size(), fresh.Rows.size());
        for (std::size_t i = 0; i < fresh.Rows.size(); ++i) {
            EXPECT_EQ(source.Source.Rows[i]->Node, fresh.Rows[i]->Node) << i;
            EXPECT_EQ(source.Source.Rows[i]->ParentIndex, fresh.Rows[i]->ParentIndex) << i;
        }
        EXPECT_EQ(ColumnNames(source.Source, false), ColumnNames(fresh, false));
        EXPECT_EQ(resets.count(), resetsNow);
        EXPECT_TRUE(view.isExpanded(indexOf(byDate)));
        EXPECT_TRUE(view.isExpanded(indexOf(notes)));
        EXPECT_EQ(view.header()->sectionSize(source.Source.ColumnIndexOf("Units")), unitsWidth);
        // Rows with children span the whole row, the others do not.
        for (int32_t row = 0; row < source.GetRecordCount(); ++row) {
            const QModelIndex index = source.IndexOfRow(row);
            EXPECT_EQ(view.isFirstColumnSpanned(index.row(), index.parent()), view.model()->hasChildren(index))
                << row;
        }
    };
    const auto insert = [&](HNodeT* parent, bool first, const Props& props) {
        HNodeT* node = hnodestest::MakeNode(tree, props);
        first ? parent->PrependChild(node) : parent->AppendChild(node);
        EXPECT_TRUE(source.InsertRowFor(node));
        return node;
    };
    const auto remove = [&](HNodeT* node) {
        EXPECT_TRUE(source.RemoveRowsFor(node));
        delete node;
    };

    insert(byDate, true, program);
    expectKept("first under the by-date node", 0);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(source.GetFocusedNode(), leaves[3]);
    EXPECT_FALSE(view.isExpanded(indexOf(opened)));

    HNodeT* between = hnodestest::MakeNode(tree, program);
    ASSERT_TRUE(leaves[2]->InsertAfter(between));
    EXPECT_TRUE(source.InsertRowFor(between));
    expectKept("between two rows, before the focused one", 0);
    EXPECT_EQ(source.GetFocusedNode(), leaves[3]);

    insert(opened, false, program);
    expectKept("last below a closed row", 0);
    EXPECT_FALSE(view.isExpanded(indexOf(opened)));

    HNodeT* child = insert(leaves[0], true, program);
    expectKept("the first child of a row", 0);
    EXPECT_TRUE(view.isExpanded(indexOf(leaves[0])));

    insert(logs, true, {{"TypeStr", "Note"}, {"Label", "On top"}});
    expectKept("a top-level row before the others", 0);
    EXPECT_EQ(source.GetFocusedNode(), leaves[3]);

    remove(opened);
    expectKept("a row with its children", 0);
    EXPECT_EQ(removals.count(), 1);
    EXPECT_EQ(source.GetFocusedNode(), leaves[3]);

    remove(child);
    expectKept("the last child of a row", 0);

    HNodeT* odd = insert(leaves[1], false, {{"TypeStr", "LogEntry"}, {"Weather", "rain"}});
    expectKept("a key no row had", 1);
    EXPECT_EQ(source.GetFocusedNode(), leaves[3]);
    EXPECT_GE(source.Source.ColumnIndexOf("Weather"), 0);

    remove(odd);
    expectKept("a key no row has any more", 2);
    EXPECT_EQ(source.Source.ColumnIndexOf("Weather"), -1);
    EXPECT_EQ(source.GetFocusedNode(), leaves[3]);

    remove(leaves[3]);
    expectKept("the focused row", 2);

    // A list out of sight lays its rows out when it shows: every row in its
    // place, rows with children spanning the whole row.
    view.hide();
    HNodeT* unseen = insert(byDate, true, program);
    expectKept("a row while the list is out of sight", 2);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 60000));
    const QModelIndex unseenIndex = indexOf(unseen);
    EXPECT_EQ(view.indexAt(view.visualRect(unseenIndex).center()), unseenIndex);
    const QModelIndex byDateIndex = indexOf(byDate);
    EXPECT_GT(view.visualRect(byDateIndex).width(), view.header()->sectionSize(0));
    EXPECT_LE(view.visualRect(unseenIndex).width(), view.header()->sectionSize(0));

    // A node without a row, or one with children of its own, is left to a rebuild.
    HNodeT* info = Add(byDate, {{"TypeStr", "FileInfo"}});
    EXPECT_FALSE(source.InsertRowFor(info));
    EXPECT_FALSE(source.RemoveRowsFor(info));
    EXPECT_EQ(inserts.count(), 7);
}

// The lists' text cells are sized as the standard delegate sizes them, also
// when a size comes from an earlier fit: a longer text and another font are
// measured again.
TEST_F(BridgeViewFixture, TextCellsAreSizedAsTheStandardDelegateSizesThem)
{
    HNodeDevXCDataSource source;
    Bind(source, "Activities", true);
    QAbstractItemDelegate* delegate = view.itemDelegate();
    const QStyledItemDelegate standard;
    auto expectStandardSizes = [&](const char* when) {
        SCOPED_TRACE(when);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.font = view.font();
        option.widget = &view;
        for (int row = 0; row < source.GetRecordCount(); ++row) {
            const QModelIndex first = source.IndexOfRow(row);
            for (int column = 0; column < view.model()->columnCount(); ++column) {
                if (column == source.Source.ColumnIndexOf("_ADD"))
                    continue;
                const QModelIndex cell = first.siblingAtColumn(column);
                // Twice: the second size is the one remembered.
                for (int again = 0; again < 2; ++again)
                    EXPECT_EQ(delegate->sizeHint(option, cell), standard.sizeHint(option, cell))
                        << row << " " << column << " " << cell.data().toString().toStdString();
            }
        }
    };
    expectStandardSizes("first fit");
    running->properties.SetString("Label", "Running a good deal further than before");
    expectStandardSizes("a longer text");
    QFont larger = view.font();
    larger.setPixelSize(QFontInfo(larger).pixelSize() * 2);
    view.setFont(larger);
    expectStandardSizes("a larger font");
}

}  // namespace
