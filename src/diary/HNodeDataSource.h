#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class HNodeT;
class NxSimpleVariantT;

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
    // The first row whose node carries the key; -1 for a column made before
    // the rows ("Category"). Columns are made in the order of these, so a
    // row that comes or goes tells where its keys' columns now stand.
    int32_t FirstRow = -1;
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
    // The column of the "ADD" buttons that the item lists add after the others.
    static constexpr const char* kAddColumn = "_ADD";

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

    // The rows and columns go aside, with nothing shown meanwhile, while the
    // nodes below the start node are moved away unchanged; TakeRowsBack,
    // once they are back below the (new) start node, shows them again
    // without making them anew. The caller vouches that the nodes and their
    // properties are as they were when the rows were made. Any rebuild drops
    // what was set aside; so does DropRowsAside.
    void SetRowsAside();
    // False, leaving the rows as they are, when nothing is aside or what is
    // aside does not hang below the start node as it did.
    bool TakeRowsBack();
    void DropRowsAside();
    bool HasRowsAside() const { return RowsAside.has_value(); }

    // ---- one row in or out, as a rebuild would leave the rows and columns ----
    // Where the row of node goes: node is linked below the start node, has
    // no children and is no FileInfo node, its parent is the start node or
    // has a row, and so has the sibling before it, if any. parentRow is the
    // parent's row (-1 for a top-level row), position the new row's. False
    // when the rows cannot follow it so (a rebuild can).
    bool PlaceRow(const HNodeT* node, int32_t& parentRow, int32_t& position) const;
    // Inserts the row PlaceRow placed; the rows after it move down by one.
    void InsertRow(HNodeT* node, int32_t parentRow, int32_t position);
    // The rows of node and its subtree: the first and how many. hint, when
    // it is node's row, spares the search. False when node has no row.
    bool RowsOf(const HNodeT* node, int32_t& first, int32_t& count, int32_t hint = -1) const;
    // Removes those rows, while their nodes are still there; the rows after
    // them move up.
    void RemoveRows(int32_t first, int32_t count);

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
    // The column of a key the row at firstRow brings first.
    void AddColumn(const std::string& name, int32_t firstRow);
    HNodeColumnT* FindColumn(const std::string& name) const;
    // The columns in the order a rebuild gives them: by order number, then
    // as they were met ("_ADD" last).
    void SortColumns();
    // The row after the last one of the subtree whose top row is first; -1
    // when the subtree's rows are not all below it (a FileInfo node in it).
    int32_t SubtreeEnd(int32_t first) const;
    // True when the node's keys equal a key list already met; kind is set to
    // the node's "TypeStr" value (null when it has none) either way.
    bool KeysAlreadyMet(const HNodeT* node, const NxSimpleVariantT*& kind) const;
    void RememberKeys(const HNodeT* node);
    std::vector<std::unique_ptr<HNodeRowT>> SpareRows;
    std::size_t NextSpareRow = 0;
    std::vector<std::vector<std::string>> KnownKeySets;
    std::size_t NextKeySetSlot = 0;
    struct RowsAsideT {
        bool ShowStart = false;
        std::vector<std::unique_ptr<HNodeRowT>> Rows;
        std::vector<std::unique_ptr<HNodeColumnT>> Columns;
        std::set<std::string> ColumnNames;
        std::vector<std::vector<std::string>> KnownKeySets;
        std::size_t NextKeySetSlot = 0;
    };
    std::optional<RowsAsideT> RowsAside;
};

// Configures a data source as the main window's three lists need it.
void ConfigureMainListColumns(HNodeDataSource& source);
// Configures a data source as the item-definition editor's list needs it.
void ConfigureEditorListColumns(HNodeDataSource& source);
