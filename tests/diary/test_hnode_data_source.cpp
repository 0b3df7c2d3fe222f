/*
 * Tests HNodeDataSource, which turns the subtree below a start node into a flat list of rows and
 * builds columns from the nodes' property keys. A test picks the start node with SetStartNode, by
 * a key and value, and calls Rebuild. It then checks the row order and parent indices, which
 * columns exist, their order and hidden flags, and the cell values. Later tests set rows aside
 * while the nodes move and take them back, or insert and remove single rows. Each of these
 * compares the result with a fresh Rebuild through ExpectSameAsRebuild. Most tests use
 * MainTreeSample's tree, configured with ConfigureMainListColumns or ConfigureEditorListColumns.
 */
#include "HNodeDataSource.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "DateTimeUtil.h"
#include "Hnodes.h"
#include "MainTreeSample.h"

namespace {

using namespace listtest;

// The main tree as the main window holds it: activities, rewards, the log.
class MainTreeFixture : public ::testing::Test, protected MainTreeSample {};

// ---- rows --------------------------------------------------------------------

TEST_F(MainTreeFixture, RowsArePreOrderWithParentsBeforeChildren)
{
    HNodeDataSource source;
    ConfigureMainListColumns(source);
    // The start node is found by TypeStr "Activities" and is not shown as a row.
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Activities", false));
    source.Rebuild();

    // Three rows in pre-order: sports, then its two children.
    ASSERT_EQ(source.Rows.size(), 3u);
    EXPECT_EQ(source.Rows[0]->Node, sports);
    EXPECT_EQ(source.Rows[0]->ParentIndex, -1);  // the hidden start leaves its children at the top
    EXPECT_EQ(source.Rows[1]->Node, running);
    EXPECT_EQ(source.Rows[1]->ParentIndex, 0);
    EXPECT_EQ(source.Rows[2]->Node, swimming);
    EXPECT_EQ(source.Rows[2]->ParentIndex, 0);
    // Each row's Index equals its position in Rows.
    for (std::size_t i = 0; i < source.Rows.size(); ++i)
        EXPECT_EQ(source.Rows[i]->Index, static_cast<int>(i));
}

TEST_F(MainTreeFixture, ShownStartIsTheFirstRowAndItsKeysMakeColumns)
{
    // A key found only on the start node becomes a column only when the start node is shown.
    activities->properties.SetString("OnlyOnStart", "x");
    HNodeDataSource hidden;
    ASSERT_TRUE(hidden.SetStartNode(tree.root, "TypeStr", "Activities", false));
    hidden.Rebuild();
    EXPECT_EQ(hidden.ColumnIndexOf("OnlyOnStart"), -1);

    HNodeDataSource shown;
    ASSERT_TRUE(shown.SetStartNode(tree.root, "TypeStr", "Activities", true));
    shown.Rebuild();
    // The shown start node adds one row at the top, and its children point to row 0 as their
    // parent.
    ASSERT_EQ(shown.Rows.size(), 4u);
    EXPECT_EQ(shown.Rows[0]->Node, activities);
    EXPECT_EQ(shown.Rows[1]->ParentIndex, 0);
    EXPECT_GE(shown.ColumnIndexOf("OnlyOnStart"), 0);
}

TEST_F(MainTreeFixture, EmptyKeyStartsAtTheRootItself)
{
    HNodeDataSource source;
    // With an empty key the value is ignored, and the start node is the root.
    ASSERT_TRUE(source.SetStartNode(tree.root, "", "ignored", false));
    EXPECT_EQ(source.StartNode, tree.root);
}

TEST_F(MainTreeFixture, FileInfoNodeIsNoRowAndLiftsItsChildrenToTheTop)
{
    // Neither the FileInfo node nor its "Version" key appears in the list.
    HNodeT* info = Add(activities, {{"TypeStr", "FileInfo"}, {"Version", "3"}});
    HNodeT* inner = Add(info, {{"TypeStr", "Section"}, {"Category", "Inside"}});
    Add(inner, {{"TypeStr", "Item"}, {"Label", "Deep"}});

    HNodeDataSource source;
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Activities", false));
    source.Rebuild();

    EXPECT_EQ(source.RowIndexOfNode(info), -1);
    const int innerRow = source.RowIndexOfNode(inner);
    ASSERT_GE(innerRow, 0);
    // The child of the FileInfo node has no parent row, although in the tree it sits three levels
    // below the start node.
    EXPECT_EQ(source.Rows[innerRow]->ParentIndex, -1);
    EXPECT_EQ(source.ColumnIndexOf("Version"), -1);
}

TEST_F(MainTreeFixture, StartNotFoundLeavesRowsAndFlagAndGivesOnlyCategory)
{
    HNodeDataSource source;
    // A first successful lookup with a shown start gives the source rows and sets ShowStart, for
    // the failure below to leave alone.
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Activities", true));
    source.Rebuild();
    const std::size_t rows = source.Rows.size();

    // A failed lookup returns false and clears StartNode, but keeps ShowStart and the existing
    // rows until the next Rebuild.
    EXPECT_FALSE(source.SetStartNode(tree.root, "TypeStr", "Nowhere", false));
    EXPECT_EQ(source.StartNode, nullptr);
    EXPECT_TRUE(source.ShowStart);
    EXPECT_EQ(source.Rows.size(), rows);

    source.Rebuild();
    // With no start node, Rebuild gives no rows and "Category" is the only column.
    EXPECT_TRUE(source.Rows.empty());
    EXPECT_EQ(ColumnNames(source, false), std::vector<std::string>({"Category"}));
}

TEST_F(MainTreeFixture, NodeLookups)
{
    HNodeDataSource source;
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Activities", false));
    source.Rebuild();
    EXPECT_EQ(source.RowIndexOfNode(swimming), 2);
    EXPECT_EQ(source.FindRowForNode(swimming)->Node, swimming);
    // The log entry lies outside the Activities subtree, so it has no row.
    EXPECT_EQ(source.FindRowForNode(entry), nullptr);
    EXPECT_EQ(source.FindNodeInStart(running), running);
    EXPECT_EQ(source.FindNodeInStart(nullptr), nullptr);
    HNodeDataSource unset;
    // A source without a start node finds no node.
    EXPECT_EQ(unset.FindNodeInStart(running), nullptr);
}

// ---- columns of the main lists -------------------------------------------------

TEST_F(MainTreeFixture, RewardsAndLogColumns)
{
    HNodeDataSource rewardsList;
    ConfigureMainListColumns(rewardsList);
    ASSERT_TRUE(rewardsList.SetStartNode(tree.root, "TypeStr", "Rewards", false));
    rewardsList.Rebuild();
    // Columns of the rewards list, in the order the main configuration gives.
    EXPECT_EQ(ColumnNames(rewardsList, true), std::vector<std::string>({"Category", "Description", "Cost"}));

    HNodeDataSource logList;
    ConfigureMainListColumns(logList);
    ASSERT_TRUE(logList.SetStartNode(tree.root, "TypeStr", "Logs", false));
    logList.Rebuild();
    EXPECT_EQ(ColumnNames(logList, true), std::vector<std::string>({"Category", "Units", "Comments", "Date", "Points"}));
}

TEST_F(MainTreeFixture, HiddenFlagFollowsTheConfiguration)
{
    HNodeDataSource source;
    ConfigureMainListColumns(source);
    // Starting at the root collects every key in the sample tree, so each column's Hidden flag can
    // be checked against the list.
    ASSERT_TRUE(source.SetStartNode(tree.root, "", "", false));
    source.Rebuild();
    const std::vector<std::string> hidden = {"Name", "PointsPerUnit", "CategoryPath", "TypeStr", "Label",
                                             "ConfirmationText", "MaxUnitsPerEntry", "PointsPerUnitFunction",
                                             "UnitsQuestion", "DefaultUnits", "UnitCount", "UnitString", "HumanDate"};
    for (const auto& column : source.Columns) {
        const bool expected = std::find(hidden.begin(), hidden.end(), column->ColumnName) != hidden.end();
        EXPECT_EQ(column->Hidden, expected) << column->ColumnName;
    }
}

TEST(BridgeColumns, EqualOrdersKeepTheirOrderOfFirstAppearance)
{
    // Both orders are tried: whichever of Reward and Cost the first node carries comes first
    // between them.
    for (const bool rewardFirst : {true, false}) {
        HNodeTreeT tree;
        HNodeT* start = Add(tree.root, {{"TypeStr", "Activities"}});
        Add(start, {{rewardFirst ? "Reward" : "Cost", "1"}});
        Add(start, {{rewardFirst ? "Cost" : "Reward", "1"}});
        HNodeDataSource source;
        ConfigureMainListColumns(source);
        ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Activities", false));
        source.Rebuild();
        const std::vector<std::string> expected = rewardFirst ? std::vector<std::string>{"Category", "Reward", "Cost"}
                                                              : std::vector<std::string>{"Category", "Cost", "Reward"};
        EXPECT_EQ(ColumnNames(source, true), expected);
    }
}

TEST(BridgeColumns, FirstOrderNumberAndHiddenNameStick)
{
    HNodeDataSource source;
    // A second order number for a name already set is ignored, so X keeps 5.
    source.SetColumnOrder("X", 5);
    source.SetColumnOrder("X", -5);
    source.AddHiddenColumnName("Y");
    // Adding a hidden name twice leaves it hidden and does no harm.
    source.AddHiddenColumnName("Y");
    EXPECT_EQ(source.GetColumnOrder("X"), 5);
    // A name with no order number set gives 0.
    EXPECT_EQ(source.GetColumnOrder("unknown"), 0);
    EXPECT_TRUE(source.IsHiddenColumnName("Y"));
    // Hidden names are compared case-sensitively.
    EXPECT_FALSE(source.IsHiddenColumnName("y"));
}

TEST(BridgeColumns, EditorConfigurationShowsCategoryAlone)
{
    HNodeTreeT tree;
    Add(tree.root, {{"TypeStr", "Item"}, {"Label", "L"}, {"Description", "d"}, {"Cost", "1"}, {"Points", "1"}});
    HNodeDataSource source;
    ConfigureEditorListColumns(source);
    ASSERT_TRUE(source.SetStartNode(tree.root, "", "", false));
    source.Rebuild();
    // With the editor configuration, only "Category" shows, even though the node carries Label,
    // Description, Cost and Points.
    EXPECT_EQ(ColumnNames(source, true), std::vector<std::string>({"Category"}));
}

// ---- cells -----------------------------------------------------------------------

TEST(BridgeCells, CategoryFallsBackToLabelNameKind)
{
    struct Case {
        Props props;
        const char* expected;
    };
    // The first non-empty of Category, Label, Name and TypeStr is shown, followed by three spaces.
    // An empty Category falls through to the next key, and a node with none of them shows only the
    // spaces.
    const Case cases[] = {
        {{{"Category", "W"}, {"Label", "L"}}, "W   "},
        {{{"Label", "L"}, {"Name", "N"}}, "L   "},
        {{{"Category", ""}, {"Name", "N"}, {"TypeStr", "T"}}, "N   "},
        {{{"TypeStr", "Rewards"}}, "Rewards   "},
        {{{"Other", "x"}}, "   "},
    };
    for (const Case& c : cases) {
        HNodeTreeT tree;
        HNodeT* start = Add(tree.root, {{"TypeStr", "Start"}});
        // The node is the only row below the hidden start, so it is row 0.
        Add(start, c.props);
        HNodeDataSource source;
        ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Start", false));
        source.Rebuild();
        const HNodeCellValueT value = source.GetCellValue(0, source.ColumnIndexOf("Category"));
        EXPECT_EQ(value.Kind, HNodeCellValueT::Text);
        EXPECT_EQ(value.TextValue, c.expected);
    }
}

TEST_F(MainTreeFixture, DateCellReadsTheDayCountOrShowsNow)
{
    // The current time is fixed, so the by-date node, which has no Date of its own, shows a known
    // value.
    SetNowOverride(40000.5);
    HNodeT* noDate = Add(byDate, {{"TypeStr", "LogEntry"}, {"Label", "x"}, {"Date", "not a number"}});
    HNodeDataSource source;
    ConfigureMainListColumns(source);
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Logs", false));
    source.Rebuild();
    const int dateColumn = source.ColumnIndexOf("Date");

    const HNodeCellValueT byDateCell = source.GetCellValue(source.RowIndexOfNode(byDate), dateColumn);
    EXPECT_EQ(byDateCell.Kind, HNodeCellValueT::DateTime);
    EXPECT_DOUBLE_EQ(byDateCell.DateTimeValue, 40000.5);
    // The sample entry's Date is read as a day count with a fraction.
    EXPECT_DOUBLE_EQ(source.GetCellValue(source.RowIndexOfNode(entry), dateColumn).DateTimeValue, 39812.75);
    // A Date that is not a number gives 0.
    EXPECT_DOUBLE_EQ(source.GetCellValue(source.RowIndexOfNode(noDate), dateColumn).DateTimeValue, 0.0);
    ClearNowOverride();
}

// ---- rows set aside --------------------------------------------------------------

// The rows and columns are those a rebuild over the start node of that kind makes.
void ExpectSameAsRebuild(const HNodeDataSource& source, HNodeT* root, const char* startKind, bool showStart)
{
    // The fresh source uses the main configuration, so only sources configured the same way
    // compare equal.
    HNodeDataSource fresh;
    ConfigureMainListColumns(fresh);
    ASSERT_TRUE(fresh.SetStartNode(root, "TypeStr", startKind, showStart));
    fresh.Rebuild();
    // The row count must match before the rows are compared one by one.
    ASSERT_EQ(source.Rows.size(), fresh.Rows.size());
    for (std::size_t i = 0; i < fresh.Rows.size(); ++i) {
        EXPECT_EQ(source.Rows[i]->Node, fresh.Rows[i]->Node) << i;
        EXPECT_EQ(source.Rows[i]->ParentIndex, fresh.Rows[i]->ParentIndex) << i;
        EXPECT_EQ(source.Rows[i]->Index, fresh.Rows[i]->Index) << i;
    }
    EXPECT_EQ(ColumnNames(source, false), ColumnNames(fresh, false));
    EXPECT_EQ(ColumnNames(source, true), ColumnNames(fresh, true));
}

// The log's nodes leave the tree and come back unchanged below a new "Logs"
// node, as a reload of the item definitions moves them: the rows set aside
// are taken back, the same as a rebuild would make; anything else makes them
// anew.
TEST_F(MainTreeFixture, RowsSetAsideAreTakenBackOnlyBelowTheirStartAgain)
{
    // The "Mood" key exists only on this entry, so the taken-back columns must include it just as
    // a rebuild would.
    Add(byDate, {{"TypeStr", "LogEntry"}, {"Label", "Swim"}, {"Mood", "fine"}});
    // A FileInfo node with a child puts a lifted row among the rows set aside.
    HNodeT* info = Add(logs, {{"TypeStr", "FileInfo"}});
    Add(info, {{"TypeStr", "Note"}, {"Label", "Below the file info"}});
    struct Case {
        const char* what;
        bool showStart;
        const char* startAfter;  // the kind the start node is looked up by
        bool rebuiltBetween;
        bool takenBack;
    };
    // Rows are taken back only with a hidden start, a start node of the same kind, and no rebuild
    // in between.
    const Case cases[] = {
        {"back below the new log node", false, "Logs", false, true},
        {"a shown start node is a row of its own", true, "Logs", false, false},
        {"another start node", false, "Activities", false, false},
        {"a rebuild in between drops them", false, "Logs", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HNodeDataSource source;
        ConfigureMainListColumns(source);
        ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Logs", c.showStart));
        source.Rebuild();
        // The row objects' addresses are kept to check that taking the rows back reuses them
        // instead of making copies.
        std::vector<const HNodeRowT*> made;
        for (const auto& row : source.Rows)
            made.push_back(row.get());

        // Setting the rows aside empties both the rows and the columns until they are taken back
        // or rebuilt.
        source.SetRowsAside();
        EXPECT_TRUE(source.Rows.empty());
        EXPECT_TRUE(source.Columns.empty());
        // The nodes go to a node of their own, the old log node with the rest
        // of the tree, and they come back below a new one.
        HNodeT away(&tree);
        logs->MoveChildrenTo(&away);
        // The old "Logs" node is freed and a new one is added, so the start node lookup after this
        // finds a different node.
        delete logs;
        logs = Add(tree.root, {{"TypeStr", "Logs"}});
        away.MoveChildrenTo(logs);
        ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", c.startAfter, c.showStart));
        if (c.rebuiltBetween)
            source.Rebuild();
        EXPECT_EQ(source.TakeRowsBack(), c.takenBack);
        // After an attempt, whether it succeeded or not, nothing is left aside.
        EXPECT_FALSE(source.HasRowsAside());
        if (!c.takenBack)
            source.Rebuild();
        else
            EXPECT_EQ(source.Rows.front().get(), made.front());

        ExpectSameAsRebuild(source, tree.root, c.startAfter, c.showStart);
        // Nothing is taken back twice.
        EXPECT_FALSE(source.TakeRowsBack());
    }
}

}  // namespace

// ---- one row in or out ------------------------------------------------------------

// Rows inserted and removed one node at a time are, after any sequence of
// additions and deletions, the rows and columns a rebuild makes: entries of
// every layout come first or between others, nodes get children, entries
// and whole subtrees go (those with a FileInfo node inside only by a rebuild).
TEST_F(MainTreeFixture, RowsInsertedAndRemovedOneByOneAreTheRowsARebuildMakes)
{
    HNodeT* info = Add(logs, {{"TypeStr", "FileInfo"}});
    Add(info, {{"TypeStr", "Note"}, {"Label", "Below the file info"}});
    HNodeT* notes = Add(logs, {{"TypeStr", "Notes"}, {"Category", "Notes"}});
    // An entry holding a FileInfo node with a child: that child's row is a
    // top-level row, not below the entry's.
    HNodeT* holder = Add(notes, {{"TypeStr", "LogEntry"}, {"Label", "Holder"}});
    Add(Add(holder, {{"TypeStr", "FileInfo"}}), {{"TypeStr", "Note"}, {"Label", "Lifted"}});
    HNodeDataSource source;
    ConfigureMainListColumns(source);
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Logs", false));
    source.Rebuild();
    int32_t first = -1;
    int32_t count = 0;
    // RowsOf refuses the holder, because its subtree holds a FileInfo node; such subtrees go only
    // by a rebuild.
    EXPECT_FALSE(source.RowsOf(holder, first, count));
    HNodeT* after = Add(notes, {{"TypeStr", "LogEntry"}, {"Label", "After"}});
    int32_t parentRow = -2;
    int32_t position = -2;
    // PlaceRow refuses the entry appended after the holder, and the Rebuild below brings the rows
    // up to date.
    EXPECT_FALSE(source.PlaceRow(after, parentRow, position));
    source.Rebuild();

    // The keys of the program's entries, and some of a hand-edited log.
    const std::vector<std::vector<std::string>> layouts = {
        {"Date", "HumanDate", "Label", "Name", "Points", "TypeStr", "UnitCount", "Units"},
        {"Comments", "Date", "HumanDate", "Label", "Name", "Points", "TypeStr", "UnitCount", "Units"},
        {"Date", "HumanDate", "Label", "Points", "TypeStr", "UnitCount", "Units"},
        {"Comments", "Date", "HumanDate", "Label", "Points", "TypeStr", "UnitCount", "Units"},
        {"Alpha", "Date", "Points", "TypeStr"},
        {"Mood", "Points", "TypeStr", "Zeta"},
        {"Label", "TypeStr"},
    };
    // A fixed seed gives the same 300 steps on every run, so a failing step can be reproduced.
    std::mt19937 random(7);
    // Gives a number from 0 up to below minus one; below must be greater than 0.
    const auto pick = [&](std::size_t below) { return static_cast<std::size_t>(random() % below); };
    // The descendants of top in tree order, stopping at top's next sibling or at the end of the
    // tree.
    const auto nodesBelow = [](HNodeT* top) {
        std::vector<HNodeT*> nodes;
        for (HNodeT* node = top->firstChild; node && node != top->nextSibling; node = node->NextInTreeOrder(true))
            nodes.push_back(node);
        return nodes;
    };
    int incremental = 0;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        std::vector<HNodeT*> nodes = nodesBelow(logs);
        // Two steps in three add a node. A step also adds when the log has fewer than three nodes;
        // otherwise it removes one.
        if (pick(3) != 0 || nodes.size() < 3) {
            // A new node without children: first under the by-date node
            // mostly, else first or last under any node of the log; now and
            // then a FileInfo node.
            auto* node = new HNodeT(&tree);
            // About one new node in twelve is a FileInfo node.
            const char* kind = pick(12) == 0 ? "FileInfo" : "LogEntry";
            for (const std::string& key : layouts[pick(layouts.size())])
                node->properties.SetString(key, key == "TypeStr" ? kind : "x");
            // In about three cases in four the parent is the by-date node, in one in twenty the
            // notes node, and otherwise any node of the log.
            HNodeT* parent = pick(4) != 0 ? byDate : pick(5) == 0 ? notes : nodes[pick(nodes.size())];
            pick(3) != 0 ? parent->PrependChild(node) : parent->AppendChild(node);
            parentRow = -2;
            position = -2;
            // A node that PlaceRow accepts gets its row inserted. A refused node is handled by a
            // full rebuild instead.
            if (source.PlaceRow(node, parentRow, position)) {
                source.InsertRow(node, parentRow, position);
                ++incremental;
            } else {
                source.Rebuild();
            }
        } else {
            HNodeT* node = nodes[pick(nodes.size())];
            // The by-date and notes nodes are never removed, so later additions always have these
            // parents; the step is skipped.
            if (node == byDate || node == notes)
                continue;
            first = -1;
            count = 0;
            // RowsOf gives the first row and the number of rows that the node and its subtree
            // fill.
            const bool removed = source.RowsOf(node, first, count);
            if (removed) {
                source.RemoveRows(first, count);
                ++incremental;
            }
            // The rows are removed before the node is deleted. After a refusal, the rebuild runs
            // on the tree without the node.
            delete node;
            if (!removed)
                source.Rebuild();
        }
        ExpectSameAsRebuild(source, tree.root, "Logs", false);
        // The loop stops at the first mismatch, because later steps build on a list that is
        // already wrong.
        if (HasFailure())
            return;
    }
    // Most changes were followed row by row.
    EXPECT_GT(incremental, 200);
}
