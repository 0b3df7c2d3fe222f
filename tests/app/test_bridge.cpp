#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "DateTimeUtil.h"
#include "Hnodes.h"
#include "Hnodes_devexpress_bridge.h"

namespace {

using Props = std::initializer_list<std::pair<const char*, const char*>>;

HNodeT* Add(HNodeT* parent, Props props)
{
    auto* node = new HNodeT(parent->tree);
    for (const auto& [key, value] : props)
        node->properties.SetString(key, value);
    parent->AppendChild(node);
    return node;
}

std::vector<std::string> ColumnNames(const HNodeDataSource& source, bool visibleOnly)
{
    std::vector<std::string> names;
    for (const auto& column : source.Columns)
        if (!visibleOnly || !column->Hidden)
            names.push_back(column->ColumnName);
    return names;
}

std::string CellText(const HNodeDataSource& source, int row, const std::string& column)
{
    return source.GetCellValue(row, source.ColumnIndexOf(column)).TextValue;
}

// The main tree as the main window holds it: activities, rewards, the log.
class MainTreeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        HNodeT* root = tree.root;
        activities = Add(root, {{"TypeStr", "Activities"}});
        rewards = Add(root, {{"TypeStr", "Rewards"}});
        logs = Add(root, {{"TypeStr", "Logs"}});

        sports = Add(activities, {{"TypeStr", "Section"}, {"Category", "Sports"}});
        running = Add(sports, {{"TypeStr", "Item"},
                               {"Name", "running"},
                               {"Label", "Go running"},
                               {"Description", "Half an hour or more"},
                               {"PointsPerUnit", "10"},
                               {"CategoryPath", "Sports"},
                               {"MyOwnKey", "hand-made"},
                               {"Reward", "10 points"}});
        swimming = Add(sports, {{"TypeStr", "Item"}, {"Label", "Swim"}, {"Reward", "5 points"}, {"Zeta", "z"}});

        Add(rewards, {{"TypeStr", "Item"}, {"Label", "Cinema"}, {"Cost", "100"}, {"Description", "A film"}});

        byDate = Add(logs, {{"TypeStr", "ByDate"}, {"Category", "By Date"}});
        entry = Add(byDate, {{"TypeStr", "LogEntry"},
                             {"Name", "running"},
                             {"Label", "Go running"},
                             {"Units", "1"},
                             {"UnitCount", "1"},
                             {"Points", "10"},
                             {"Date", "39812.7500"},
                             {"HumanDate", "Wednesday December 31, 2008 at 6:00pm"},
                             {"Comments", "felt good"}});
    }

    HNodeTreeT tree;
    HNodeT* activities = nullptr;
    HNodeT* rewards = nullptr;
    HNodeT* logs = nullptr;
    HNodeT* sports = nullptr;
    HNodeT* running = nullptr;
    HNodeT* swimming = nullptr;
    HNodeT* byDate = nullptr;
    HNodeT* entry = nullptr;
};

// ---- rows --------------------------------------------------------------------

TEST_F(MainTreeFixture, RowsArePreOrderWithParentsBeforeChildren)
{
    HNodeDataSource source;
    ConfigureMainListColumns(source);
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Activities", false));
    source.Rebuild();

    ASSERT_EQ(source.Rows.size(), 3u);
    EXPECT_EQ(source.Rows[0]->Node, sports);
    EXPECT_EQ(source.Rows[0]->ParentIndex, -1);  // the hidden start leaves its children at the top
    EXPECT_EQ(source.Rows[1]->Node, running);
    EXPECT_EQ(source.Rows[1]->ParentIndex, 0);
    EXPECT_EQ(source.Rows[2]->Node, swimming);
    EXPECT_EQ(source.Rows[2]->ParentIndex, 0);
    for (std::size_t i = 0; i < source.Rows.size(); ++i)
        EXPECT_EQ(source.Rows[i]->Index, static_cast<int>(i));
}

TEST_F(MainTreeFixture, ShownStartIsTheFirstRowAndItsKeysMakeColumns)
{
    activities->properties.SetString("OnlyOnStart", "x");
    HNodeDataSource hidden;
    ASSERT_TRUE(hidden.SetStartNode(tree.root, "TypeStr", "Activities", false));
    hidden.Rebuild();
    EXPECT_EQ(hidden.ColumnIndexOf("OnlyOnStart"), -1);

    HNodeDataSource shown;
    ASSERT_TRUE(shown.SetStartNode(tree.root, "TypeStr", "Activities", true));
    shown.Rebuild();
    ASSERT_EQ(shown.Rows.size(), 4u);
    EXPECT_EQ(shown.Rows[0]->Node, activities);
    EXPECT_EQ(shown.Rows[1]->ParentIndex, 0);
    EXPECT_GE(shown.ColumnIndexOf("OnlyOnStart"), 0);
}

TEST_F(MainTreeFixture, EmptyKeyStartsAtTheRootItself)
{
    HNodeDataSource source;
    ASSERT_TRUE(source.SetStartNode(tree.root, "", "ignored", false));
    EXPECT_EQ(source.StartNode, tree.root);
}

TEST_F(MainTreeFixture, FileInfoNodeIsNoRowAndLiftsItsChildrenToTheTop)
{
    HNodeT* info = Add(activities, {{"TypeStr", "FileInfo"}, {"Version", "3"}});
    HNodeT* inner = Add(info, {{"TypeStr", "Section"}, {"Category", "Inside"}});
    Add(inner, {{"TypeStr", "Item"}, {"Label", "Deep"}});

    HNodeDataSource source;
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Activities", false));
    source.Rebuild();

    EXPECT_EQ(source.RowIndexOfNode(info), -1);
    const int innerRow = source.RowIndexOfNode(inner);
    ASSERT_GE(innerRow, 0);
    EXPECT_EQ(source.Rows[innerRow]->ParentIndex, -1);
    EXPECT_EQ(source.ColumnIndexOf("Version"), -1);
}

TEST_F(MainTreeFixture, StartNotFoundLeavesRowsAndFlagAndGivesOnlyCategory)
{
    HNodeDataSource source;
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Activities", true));
    source.Rebuild();
    const std::size_t rows = source.Rows.size();

    EXPECT_FALSE(source.SetStartNode(tree.root, "TypeStr", "Nowhere", false));
    EXPECT_EQ(source.StartNode, nullptr);
    EXPECT_TRUE(source.ShowStart);
    EXPECT_EQ(source.Rows.size(), rows);

    source.Rebuild();
    EXPECT_TRUE(source.Rows.empty());
    EXPECT_EQ(ColumnNames(source, false), std::vector<std::string>({"Category"}));
}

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

TEST_F(MainTreeFixture, NodeLookups)
{
    HNodeDataSource source;
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Activities", false));
    source.Rebuild();
    EXPECT_EQ(source.RowIndexOfNode(swimming), 2);
    EXPECT_EQ(source.FindRowForNode(swimming)->Node, swimming);
    EXPECT_EQ(source.FindRowForNode(entry), nullptr);
    EXPECT_EQ(source.FindNodeInStart(running), running);
    EXPECT_EQ(source.FindNodeInStart(nullptr), nullptr);
    HNodeDataSource unset;
    EXPECT_EQ(unset.FindNodeInStart(running), nullptr);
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

TEST_F(MainTreeFixture, RewardsAndLogColumns)
{
    HNodeDataSource rewardsList;
    ConfigureMainListColumns(rewardsList);
    ASSERT_TRUE(rewardsList.SetStartNode(tree.root, "TypeStr", "Rewards", false));
    rewardsList.Rebuild();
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
    source.SetColumnOrder("X", 5);
    source.SetColumnOrder("X", -5);
    source.AddHiddenColumnName("Y");
    source.AddHiddenColumnName("Y");
    EXPECT_EQ(source.GetColumnOrder("X"), 5);
    EXPECT_EQ(source.GetColumnOrder("unknown"), 0);
    EXPECT_TRUE(source.IsHiddenColumnName("Y"));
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
    EXPECT_EQ(ColumnNames(source, true), std::vector<std::string>({"Category"}));
}

// ---- cells -----------------------------------------------------------------------

TEST(BridgeCells, CategoryFallsBackToLabelNameKind)
{
    struct Case {
        Props props;
        const char* expected;
    };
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
    EXPECT_DOUBLE_EQ(source.GetCellValue(source.RowIndexOfNode(entry), dateColumn).DateTimeValue, 39812.75);
    EXPECT_DOUBLE_EQ(source.GetCellValue(source.RowIndexOfNode(noDate), dateColumn).DateTimeValue, 0.0);
    ClearNowOverride();
}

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
    Bind(source, "Activities", true);
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    source.ExpandAll();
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

}  // namespace
