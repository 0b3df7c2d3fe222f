#pragma once

#include <QObject>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class HNodeT;
class NxSimpleVariantT;
class QTreeView;
class QModelIndex;
class HNodeItemModel;
class HNodeAddButtonDelegate;

// One list record: the node it shows and where it sits.
struct HNodeRowT {
    HNodeT* Node = nullptr;   // not owned
    int32_t ParentIndex = -1; // Index of the parent row; -1 for a top-level row
    int32_t Index = 0;        // own position in Rows
};

// One list column, named by a property key (or "Category", "_ADD").
struct HNodeColumnT {
    std::string ColumnName;
    int32_t Kind = 0;
    bool Hidden = false;
    int32_t Order = 0;
};

// What a cell shows: nothing, a text, or a date-time (a day count).
struct HNodeCellValueT {
    enum KindT { Empty, Text, DateTime };
    KindT Kind = Empty;
    std::string TextValue;
    double DateTimeValue = 0.0;
};

// The rows and columns of one node subtree, with no widget in it. Rows are a
// pre-order walk of the subtree, so a parent row always comes before its
// children; columns are one per property key met, ordered by their order
// numbers (stable, so equal numbers keep their order of first appearance).
class HNodeDataSource {
public:
    HNodeDataSource() = default;
    ~HNodeDataSource();
    HNodeDataSource(const HNodeDataSource&) = delete;
    HNodeDataSource& operator=(const HNodeDataSource&) = delete;

    bool SetStartNode(HNodeT* root, const std::string& key, const std::string& value, bool showStart);
    bool Rebuild();
    void BuildRows(HNodeT* node, int32_t parentIndex, bool addThis);
    void AddColumnsForNode(HNodeT* node);
    void AddColumn(const std::string& name);
    void ClearColumns();
    void ClearRows();
    void OrderColumns();

    void AddHiddenColumnName(const std::string& name);
    bool IsHiddenColumnName(const std::string& name) const;
    void SetColumnOrder(const std::string& name, int32_t order);
    int32_t GetColumnOrder(const std::string& name) const;

    int32_t RowIndexOfNode(const HNodeT* node) const;
    HNodeRowT* FindRowForNode(const HNodeT* node) const;
    HNodeT* FindNodeInStart(HNodeT* node) const;

    // The node of a row, or null for a position that is no row.
    HNodeT* NodeAtRow(int32_t rowIndex) const;
    // Position of the named column, -1 when there is none.
    int32_t ColumnIndexOf(const std::string& name) const;

    // True when the cells may be read: a start node that has children.
    bool HasCellData() const;
    // The value a cell shows, read from the row's node now (never cached).
    HNodeCellValueT GetCellValue(int32_t rowIndex, int32_t columnIndex) const;
    // Stores a text under the column's key in the row's node.
    void SetCellText(int32_t rowIndex, int32_t columnIndex, const std::string& text);

    bool ShowStart = true;
    HNodeT* StartNode = nullptr;
    std::vector<std::unique_ptr<HNodeRowT>> Rows;
    std::vector<std::unique_ptr<HNodeColumnT>> Columns;
    std::set<std::string> ColumnNames;
    std::set<std::string> HiddenNames;
    std::map<std::string, int32_t> ColumnOrders;

private:
    // A log of 100,000 entries is rebuilt after every addition: the row
    // objects of the previous rebuild are refilled rather than freed and made
    // again, and a node whose keys match a key list already met adds no
    // column, so most nodes cost one comparison of their keys.
    std::unique_ptr<HNodeRowT> TakeRow();
    // True when the node's keys equal a key list already met; kind is set to
    // the node's "TypeStr" value (null when it has none) either way.
    bool KeysAlreadyMet(const HNodeT* node, const NxSimpleVariantT*& kind) const;
    void RememberKeys(const HNodeT* node);
    std::vector<std::unique_ptr<HNodeRowT>> SpareRows;
    std::size_t NextSpareRow = 0;
    std::vector<std::vector<std::string>> KnownKeySets;
    std::size_t NextKeySetSlot = 0;
};

// Configures a data source as the main window's three lists need it.
void ConfigureMainListColumns(HNodeDataSource& source);
// Configures a data source as the item-definition editor's list needs it.
void ConfigureEditorListColumns(HNodeDataSource& source);

// Shows an HNodeDataSource in a QTreeView through a model of ours. Every
// change of the rows happens inside a model reset, and between BeginRefresh
// and EndRefresh (or after Attach, until the options are applied) the model
// shows nothing at all, so the view never reads a node that may be gone.
class HNodeDevXCDataSource : public QObject {
    Q_OBJECT
public:
    explicit HNodeDevXCDataSource(QObject* parent = nullptr);
    ~HNodeDevXCDataSource() override;

    bool Attach(HNodeT* root, QTreeView* treeList, const std::string& key, const std::string& value, bool showStart);
    void RebuildRows(bool withAdd);
    void AddAddColumn();
    bool ApplyTreeListOptions();
    void Refresh();
    void BeginRefresh();
    void EndRefresh();
    void ExpandAll();
    void CollapseAll();
    void ExpandNode(HNodeT* node, bool expand, bool descend);
    void BestFit();
    void BestFitIfPending();
    void FocusNode(HNodeT* node);
    HNodeT* GetFocusedNode() const;
    void ForgetTreeList();

    // Drops every row (inside a model reset) before nodes below the start
    // node are deleted; the list shows nothing until the next rebuild.
    void ReleaseRows();
    // The same before the start node itself may go (the whole tree is
    // cleared): the start is forgotten until the next Attach.
    void ReleaseStartNode();

    // Adding diary entries. Each puts its new entry first under byDate and
    // returns it, or returns null when nothing was added.
    // The item of the row, through the quantity dialog and (for a reward) the
    // balance check against the main window's last balance.
    HNodeT* AddEntryForItem(int32_t rowIndex, HNodeT* byDate);
    // A free label and points value through the quantity dialog.
    HNodeT* AddQuickCustomEntry(HNodeT* byDate);
    // Reads nothing of any list, so every page (and the daily entries) can
    // use it; never fails while byDate is set.
    static HNodeT* AddLogEntryNode(HNodeT* byDate, const std::string& kind, const std::string& defaultLabel,
                                   int points, const std::string& comments, const std::string& label);

    // What the list reads. Record handle i is row i.
    int GetRecordCount() const;
    QVariant GetValue(int recordHandle, int columnIndex) const;
    void SetValue(int recordHandle, int columnIndex, const QVariant& value);
    QVariant GetKeyValue(int recordHandle) const;
    QVariant GetParentKeyValue(int recordHandle) const;

    // The view's index of a row (invalid when the row is not shown).
    QModelIndex IndexOfRow(int32_t rowIndex) const;
    // The row of a view index, -1 for none.
    int32_t RowOfIndex(const QModelIndex& index) const;
    // True while the model shows the rows (bound, not inside a refresh).
    bool IsBound() const { return Bound; }
    HNodeItemModel* Model() const { return ItemModel; }

    HNodeDataSource Source;
    QTreeView* TreeList = nullptr;
    bool BestFitPending = false;

protected:
    // Keeps the columns filling the list when it changes size.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The "ADD" button of a row was clicked; the row is the one clicked.
    void AddButtonClicked(HNodeDevXCDataSource* source, int rowIndex);

private:
    friend class HNodeItemModel;
    friend class ModelChangeScope;
    void CreateColumns();
    void CustomizeColumn(const std::string& name, int columnIndex);
    void ApplyColumnLayout();
    void SpanParentRows(bool span);
    void SaveColumnWidths();
    void FillWidth();
    int MinWidthOf(std::size_t column) const;
    void BeginModelChange();
    void EndModelChange();
    bool FindTreeListNode(HNodeT* node, QModelIndex& found) const;
    void RebuildStructure();

    HNodeItemModel* ItemModel = nullptr;
    HNodeAddButtonDelegate* AddDelegate = nullptr;
    bool Bound = false;
    bool WithAddColumn = false;
    int ChangeDepth = 0;
    // Per column, in the order of Source.Columns: caption, smallest width.
    std::vector<QString> Captions;
    std::vector<int> MinWidths;
    // Widths the user or a fit gave, by column name, kept across rebuilds.
    std::map<std::string, int> KnownWidths;
    // Content widths of the last fit, by column name.
    std::map<std::string, int> FittedWidths;
    // The view's hierarchy, derived from ParentIndex at every rebuild: the
    // children of row r are ChildList[ChildStart[r]] .. ChildList[ChildStart[r + 1] - 1].
    int32_t ChildCount(int32_t row) const { return ChildStart[row + 1] - ChildStart[row]; }
    int32_t ChildAt(int32_t row, int32_t position) const { return ChildList[ChildStart[row] + position]; }
    std::vector<int32_t> TopRows;
    std::vector<int32_t> ChildStart;
    std::vector<int32_t> ChildList;
    std::vector<int32_t> PositionInParent;
};
