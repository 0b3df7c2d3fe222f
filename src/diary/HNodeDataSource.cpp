/*
 * Flattens a node subtree into rows and columns. Each row holds its node, its own index and its
 * parent row's index (-1 at top level), with every node ahead of its descendants. There is one
 * column per property key, marked with the first row that holds the key. Rebuild walks from the
 * start node that SetStartNode chose. PlaceRow with InsertRow, and RowsOf with RemoveRows, keep
 * rows and columns in step as single nodes come and go. SetRowsAside parks the list while nodes
 * change, and TakeRowsBack restores it when it still fits.
 */
#include "HNodeDataSource.h"

#include <algorithm>

#include "DateTimeUtil.h"
#include "Hnodes.h"
#include "NodeKeys.h"
#include "Nxutils_mini.h"

namespace {

using nodekey::kCategory;

// Key lists remembered per rebuild; a log holds a handful of entry layouts.
constexpr std::size_t kKnownKeySets = 16;

// Keys of items and entries that no list shows as a column ("PointsPerUnit"
// twice, as the lists have always named it).
const char* const kItemDetailKeys[] = {
    nodekey::kName,          nodekey::kPointsPerUnit,         nodekey::kCategoryPath,
    nodekey::kTypeStr,       nodekey::kLabel,                 nodekey::kConfirmationText,
    nodekey::kMaxUnitsPerEntry, nodekey::kPointsPerUnit,      nodekey::kPointsPerUnitFunction,
    nodekey::kUnitsQuestion, nodekey::kDefaultUnits,          nodekey::kUnitCount,
    nodekey::kUnitString,    nodekey::kHumanDate};

}  // namespace

HNodeDataSource::~HNodeDataSource() = default;

// An empty key makes the root itself the start; otherwise the matching child is the start. On
// failure StartNode is left null and false is returned. On success the rows, columns and
// remembered key layouts are emptied, and the list stays empty until Rebuild.
bool HNodeDataSource::SetStartNode(HNodeT* root, const std::string& key, const std::string& value, bool showStart)
{
    if (key.empty())
        StartNode = root;
    else
        StartNode = root ? root->FindChildByKeyValue(key, value, true) : nullptr;
    if (!StartNode)
        return false;
    ShowStart = showStart;
    ClearColumns();
    ClearRows();
    return true;
}

// The old rows move to SpareRows so that TakeRow hands their objects out again in order; the
// spares left over are freed after the walk. The category column goes in first with first row -1,
// so it exists even when there are no rows.
bool HNodeDataSource::Rebuild()
{
    DropRowsAside();
    ClearColumns();
    SpareRows.swap(Rows);
    ClearRows();
    NextSpareRow = 0;
    Rows.reserve(SpareRows.size() + 1);
    AddColumn(kCategory);
    BuildRows(StartNode, -1, ShowStart);
    SpareRows.clear();
    NextSpareRow = 0;
    OrderColumns();
    return true;
}

std::unique_ptr<HNodeRowT> HNodeDataSource::TakeRow()
{
    if (NextSpareRow < SpareRows.size())
        return std::move(SpareRows[NextSpareRow++]);
    return std::make_unique<HNodeRowT>();
}

void HNodeDataSource::BuildRows(HNodeT* node, int32_t parentIndex, bool addThis)
{
    if (!node)
        return;
    int32_t rowIndex = -1;
    // One walk over the node's properties tells both its kind and whether
    // its keys all have columns already.
    const NxSimpleVariantT* kind = nullptr;
    const bool keysMet = KeysAlreadyMet(node, kind);
    // A FileInfo node gets no row, but its children are still walked. With rowIndex left at -1
    // they become top-level rows, like the children of a start node that is not shown.
    if (kind && kind->isSet && kind->value == nodekind::kFileInfo)
        addThis = false;
    if (addThis) {
        rowIndex = static_cast<int32_t>(Rows.size());
        std::unique_ptr<HNodeRowT> row = TakeRow();
        row->Node = node;
        row->ParentIndex = parentIndex;
        row->Index = rowIndex;
        Rows.push_back(std::move(row));
        // A key layout matched before already has a column for every key, so only an unseen layout
        // needs the column lookups.
        if (!keysMet)
            AddColumnsForNode(node);
    }
    for (HNodeT* child = node->firstChild; child; child = child->nextSibling) {
        PrefetchFollowingSiblings(child);
        BuildRows(child, rowIndex, true);
    }
}

void HNodeDataSource::AddColumnsForNode(HNodeT* node)
{
    const int32_t row = static_cast<int32_t>(Rows.size()) - 1;
    for (const auto& entry : node->properties)
        AddColumn(entry.first, row);
    RememberKeys(node);
}

bool HNodeDataSource::KeysAlreadyMet(const HNodeT* node, const NxSimpleVariantT*& kind) const
{
    static const std::string typeKey = nodekey::kTypeStr;
    const VarValmapT& properties = node->properties;
    kind = nullptr;
    // A remembered layout matches only when it has the same size and the same keys in the
    // properties' iteration order. After no match, the kind is looked up directly, which replaces
    // anything a partial walk picked up.
    for (const std::vector<std::string>& keys : KnownKeySets) {
        if (keys.size() != properties.size())
            continue;
        auto key = keys.begin();
        auto entry = properties.begin();
        while (entry != properties.end() && entry->first == *key) {
            if (!kind && entry->first == typeKey)
                kind = &entry->second;
            ++entry;
            ++key;
        }
        if (entry == properties.end())
            return true;
    }
    const auto found = properties.entries.find(typeKey);
    kind = found == properties.end() ? nullptr : &found->second;
    return false;
}

void HNodeDataSource::RememberKeys(const HNodeT* node)
{
    std::vector<std::string> keys;
    keys.reserve(node->properties.size());
    for (const auto& entry : node->properties)
        keys.push_back(entry.first);
    // Up to 16 layouts are kept. After that, each new layout overwrites the slots in turn: the
    // 17th goes to slot 0, the 18th to slot 1.
    if (KnownKeySets.size() < kKnownKeySets) {
        KnownKeySets.push_back(std::move(keys));
        return;
    }
    KnownKeySets[NextKeySetSlot] = std::move(keys);
    NextKeySetSlot = (NextKeySetSlot + 1) % kKnownKeySets;
}

void HNodeDataSource::AddColumn(const std::string& name)
{
    AddColumn(name, -1);
}

void HNodeDataSource::AddColumn(const std::string& name, int32_t firstRow)
{
    // A name already present is ignored. Hidden is read from the hidden names as they stand now,
    // so hiding a name later leaves an existing column alone.
    if (!ColumnNames.insert(name).second)
        return;
    auto column = std::make_unique<HNodeColumnT>();
    column->ColumnName = name;
    column->Kind = 0;
    column->Hidden = IsHiddenColumnName(name);
    column->Order = 0;
    column->FirstRow = firstRow;
    Columns.push_back(std::move(column));
}

HNodeColumnT* HNodeDataSource::FindColumn(const std::string& name) const
{
    for (const auto& column : Columns)
        if (column->ColumnName == name)
            return column.get();
    return nullptr;
}

void HNodeDataSource::SortColumns()
{
    for (auto& column : Columns)
        column->Order = GetColumnOrder(column->ColumnName);
    // The kAddColumn column always goes last. The rest sort by configured order, then by first
    // row, then by name. For example, unconfigured keys (order 0) first met at rows 3 and 5 stay
    // in that order.
    std::sort(Columns.begin(), Columns.end(), [](const auto& a, const auto& b) {
        const bool aLast = a->ColumnName == kAddColumn;
        const bool bLast = b->ColumnName == kAddColumn;
        if (aLast != bLast)
            return bLast;
        if (a->Order != b->Order)
            return a->Order < b->Order;
        // A row brings its keys in their order.
        if (a->FirstRow != b->FirstRow)
            return a->FirstRow < b->FirstRow;
        return a->ColumnName < b->ColumnName;
    });
}

int32_t HNodeDataSource::SubtreeEnd(int32_t first) const
{
    // The subtree's rows follow its top row; the first row whose parent
    // comes before the top row is past them. The children of a FileInfo
    // node are top-level rows wherever the node is: a subtree holding one
    // has no end to be found so.
    const int32_t count = static_cast<int32_t>(Rows.size());
    // Take rows A(parent -1), B(parent 0), C(parent 1), D(parent -1): from A, both B and C have
    // parents at or after 0 and D does not, so the end is 3.
    int32_t end = first + 1;
    while (end < count && Rows[static_cast<std::size_t>(end)]->ParentIndex >= first)
        ++end;
    if (end < count &&
        Rows[static_cast<std::size_t>(end)]->Node->IsInSubtreeOf(Rows[static_cast<std::size_t>(first)]->Node))
        return -1;
    return end;
}

bool HNodeDataSource::PlaceRow(const HNodeT* node, int32_t& parentRow, int32_t& position) const
{
    // Only a childless node can be placed. A parked list, any kAddColumn key or a FileInfo node
    // gives false.
    if (!node || !StartNode || node == StartNode || !node->parent || node->firstChild || RowsAside ||
        ColumnNames.count(kAddColumn) || node->properties.Has(kAddColumn) ||
        node->properties.GetString(nodekey::kTypeStr, std::string()) == nodekind::kFileInfo)
        return false;
    // Children of a start node that has no row are top-level. Any other parent must have a row, so
    // a child of a FileInfo node gives false.
    if (node->parent == StartNode && !ShowStart) {
        parentRow = -1;
    } else {
        parentRow = RowIndexOfNode(node->parent);
        if (parentRow < 0)
            return false;
    }
    // A first child goes right below its parent's row, or at 0 when it is top-level. A later child
    // goes right after its previous sibling's subtree, which fails when that end cannot be found.
    if (!node->prevSibling) {
        position = parentRow + 1;
        return true;
    }
    const int32_t before = RowIndexOfNode(node->prevSibling);
    if (before < 0)
        return false;
    position = SubtreeEnd(before);
    return position >= 0;
}

void HNodeDataSource::InsertRow(HNodeT* node, int32_t parentRow, int32_t position)
{
    DropRowsAside();
    auto row = std::make_unique<HNodeRowT>();
    row->Node = node;
    row->ParentIndex = parentRow;
    row->Index = position;
    Rows.insert(Rows.begin() + position, std::move(row));
    // Rows from position on move down one, and so does every parent index at or past position.
    // When inserting at 2, a row at 4 with parent 2 becomes row 5 with parent 3, while a row with
    // parent 1 keeps that parent.
    for (std::size_t i = static_cast<std::size_t>(position) + 1; i < Rows.size(); ++i) {
        HNodeRowT& moved = *Rows[i];
        moved.Index = static_cast<int32_t>(i);
        if (moved.ParentIndex >= position)
            ++moved.ParentIndex;
    }
    for (auto& column : Columns)
        if (column->FirstRow >= position)
            ++column->FirstRow;
    // Each of the node's keys either pulls its column's first row up to position or gets a new
    // column there. The full sort follows because the first rows may now order the columns
    // differently.
    for (const auto& entry : node->properties) {
        if (HNodeColumnT* column = FindColumn(entry.first))
            column->FirstRow = std::min(column->FirstRow, position);
        else
            AddColumn(entry.first, position);
    }
    SortColumns();
}

bool HNodeDataSource::RowsOf(const HNodeT* node, int32_t& first, int32_t& count, int32_t hint) const
{
    // The hint spares the linear search when it names the node's row; count means something only
    // when true is returned.
    if (node && hint >= 0 && static_cast<std::size_t>(hint) < Rows.size() &&
        Rows[static_cast<std::size_t>(hint)]->Node == node)
        first = hint;
    else
        first = RowIndexOfNode(node);
    if (first < 0)
        return false;
    const int32_t end = SubtreeEnd(first);
    count = end - first;
    return end >= 0;
}

void HNodeDataSource::RemoveRows(int32_t first, int32_t count)
{
    DropRowsAside();
    const auto from = Rows.begin() + first;
    Rows.erase(from, from + count);
    // When rows 2 to 4 are removed, a row at 5 with parent 1 becomes row 2 with parent 1, and a
    // row at 6 with parent 5 becomes row 3 with parent 2.
    for (std::size_t i = static_cast<std::size_t>(first); i < Rows.size(); ++i) {
        HNodeRowT& moved = *Rows[i];
        moved.Index = static_cast<int32_t>(i);
        // No row left has its parent among those removed.
        if (moved.ParentIndex >= first)
            moved.ParentIndex -= count;
    }
    // A key whose first row went is first met further down, or nowhere.
    for (auto it = Columns.begin(); it != Columns.end();) {
        HNodeColumnT& column = **it;
        if (column.FirstRow >= first + count) {
            column.FirstRow -= count;
        } else if (column.FirstRow >= first) {
            int32_t row = first;
            const int32_t rows = static_cast<int32_t>(Rows.size());
            while (row < rows && !Rows[static_cast<std::size_t>(row)]->Node->properties.Has(column.ColumnName))
                ++row;
            if (row == rows) {
                ColumnNames.erase(column.ColumnName);
                it = Columns.erase(it);
                continue;
            }
            column.FirstRow = row;
        }
        ++it;
    }
    SortColumns();
}

void HNodeDataSource::ClearColumns()
{
    Columns.clear();
    ColumnNames.clear();
    KnownKeySets.clear();
    NextKeySetSlot = 0;
}

void HNodeDataSource::ClearRows()
{
    Rows.clear();
}

void HNodeDataSource::SetRowsAside()
{
    // The whole list is parked together with whether the start was shown, and the list is left
    // empty.
    RowsAsideT aside;
    aside.ShowStart = ShowStart;
    aside.Rows.swap(Rows);
    aside.Columns.swap(Columns);
    aside.ColumnNames.swap(ColumnNames);
    aside.KnownKeySets.swap(KnownKeySets);
    aside.NextKeySetSlot = NextKeySetSlot;
    ClearColumns();
    ClearRows();
    RowsAside = std::move(aside);
}

bool HNodeDataSource::TakeRowsBack()
{
    // Parked rows come back at most once: they are discarded whether or not they fit, and false
    // leaves the list as it is.
    if (!RowsAside)
        return false;
    RowsAsideT aside = std::move(*RowsAside);
    RowsAside.reset();
    // Rows of a start node that is shown name that very node; and an empty
    // list is as quickly made anew.
    if (aside.ShowStart || ShowStart || !StartNode || aside.Rows.empty() ||
        !aside.Rows.front()->Node->IsInSubtreeOf(StartNode) || aside.Rows.front()->Node == StartNode)
        return false;
    Rows.swap(aside.Rows);
    Columns.swap(aside.Columns);
    ColumnNames.swap(aside.ColumnNames);
    KnownKeySets.swap(aside.KnownKeySets);
    NextKeySetSlot = aside.NextKeySetSlot;
    return true;
}

void HNodeDataSource::DropRowsAside()
{
    RowsAside.reset();
}

void HNodeDataSource::OrderColumns()
{
    // Only orders are compared, and the sort is stable, so columns of equal order keep the order
    // in which the walk added them.
    for (auto& column : Columns)
        column->Order = GetColumnOrder(column->ColumnName);
    std::stable_sort(Columns.begin(), Columns.end(),
                     [](const auto& a, const auto& b) { return a->Order < b->Order; });
}

void HNodeDataSource::AddHiddenColumnName(const std::string& name)
{
    HiddenNames.insert(name);
}

bool HNodeDataSource::IsHiddenColumnName(const std::string& name) const
{
    return HiddenNames.count(name) != 0;
}

// emplace keeps an order already set, so the first order given for a name wins.
void HNodeDataSource::SetColumnOrder(const std::string& name, int32_t order)
{
    ColumnOrders.emplace(name, order);
}

int32_t HNodeDataSource::GetColumnOrder(const std::string& name) const
{
    const auto it = ColumnOrders.find(name);
    // Unconfigured names get 0, which puts them between Description (-90) and Cost (100) in the
    // main lists.
    return it == ColumnOrders.end() ? 0 : it->second;
}

int32_t HNodeDataSource::RowIndexOfNode(const HNodeT* node) const
{
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i]->Node == node)
            return static_cast<int32_t>(i);
    return -1;
}

HNodeRowT* HNodeDataSource::FindRowForNode(const HNodeT* node) const
{
    const int32_t i = RowIndexOfNode(node);
    return i < 0 ? nullptr : Rows[static_cast<std::size_t>(i)].get();
}

HNodeT* HNodeDataSource::FindNodeInStart(HNodeT* node) const
{
    if (!StartNode)
        return nullptr;
    return StartNode->FindNodeInSubtree(node);
}

HNodeT* HNodeDataSource::NodeAtRow(int32_t rowIndex) const
{
    if (rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= Rows.size())
        return nullptr;
    return Rows[static_cast<std::size_t>(rowIndex)]->Node;
}

int32_t HNodeDataSource::ColumnIndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i]->ColumnName == name)
            return static_cast<int32_t>(i);
    return -1;
}

bool HNodeDataSource::HasCellData() const
{
    // A start node with no children gives no cell values, not even for its own row.
    return StartNode && StartNode->firstChild;
}

HNodeCellValueT HNodeDataSource::GetCellValue(int32_t rowIndex, int32_t columnIndex) const
{
    HNodeCellValueT value;
    HNodeT* node = NodeAtRow(rowIndex);
    if (!HasCellData() || !node || columnIndex < 0 || static_cast<std::size_t>(columnIndex) >= Columns.size())
        return value;
    const std::string& name = Columns[static_cast<std::size_t>(columnIndex)]->ColumnName;
    std::string text = node->properties.GetString(name, std::string());
    // The category cell falls back to the label, then the name, then the type, and is padded with
    // three spaces.
    if (name == kCategory) {
        if (text.empty())
            text = node->properties.GetString(nodekey::kLabel, std::string());
        if (text.empty())
            text = node->properties.GetString(nodekey::kName, std::string());
        if (text.empty())
            text = node->properties.GetString(nodekey::kTypeStr, std::string());
        value.Kind = HNodeCellValueT::Text;
        value.TextValue = text + "   ";
    } else if (name == nodekey::kDate) {
        value.Kind = HNodeCellValueT::DateTime;
        // An empty date shows as the current time; otherwise the text is read as a day count.
        value.DateTimeValue = text.empty() ? NowDateTime() : StrToDoubleSafe(text);
    } else {
        value.Kind = HNodeCellValueT::Text;
        value.TextValue = text;
    }
    return value;
}

void HNodeDataSource::SetCellText(int32_t rowIndex, int32_t columnIndex, const std::string& text)
{
    HNodeT* node = NodeAtRow(rowIndex);
    if (!HasCellData() || !node || columnIndex < 0 || static_cast<std::size_t>(columnIndex) >= Columns.size())
        return;
    node->properties.SetString(Columns[static_cast<std::size_t>(columnIndex)]->ColumnName, text);
}

void ConfigureMainListColumns(HNodeDataSource& source)
{
    for (const char* name : kItemDetailKeys)
        source.AddHiddenColumnName(name);
    // Category comes first at -1000. Cost and Reward share 100, so the sorts' later keys decide
    // between them.
    source.SetColumnOrder(nodekey::kCategory, -1000);
    source.SetColumnOrder(nodekey::kDescription, -90);
    source.SetColumnOrder(nodekey::kCost, 100);
    source.SetColumnOrder(nodekey::kReward, 100);
    source.SetColumnOrder(nodekey::kUnits, 300);
    source.SetColumnOrder(nodekey::kComments, 450);
    source.SetColumnOrder(nodekey::kDate, 480);
    source.SetColumnOrder(nodekey::kPoints, 500);
}

void ConfigureEditorListColumns(HNodeDataSource& source)
{
    // The editor's list shows the tree's structure: the item and entry
    // columns the main lists show are hidden too.
    static const char* const shownInMainLists[] = {nodekey::kDescription, nodekey::kCost, nodekey::kReward,
                                                   nodekey::kUnits, nodekey::kComments, nodekey::kDate,
                                                   nodekey::kPoints};
    for (const char* name : kItemDetailKeys)
        source.AddHiddenColumnName(name);
    for (const char* name : shownInMainLists)
        source.AddHiddenColumnName(name);
    // Only Category gets an order here; every other shown column has 0.
    source.SetColumnOrder(nodekey::kCategory, -1000);
}
