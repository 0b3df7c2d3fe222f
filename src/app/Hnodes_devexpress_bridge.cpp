/*
 * Binds a tree list view to an HNodeDataSource: it owns the item model and the ADD delegate, keeps
 * a parent and child index over the source's flat pre-order rows, and lays the view out (columns,
 * spans, widths, expansion). Any change of rows or binding runs inside a ModelChangeScope; the
 * outermost one saves column widths, resets the model, rebuilds the index and then applies the
 * column layout again. Inserting or removing a single node's rows skips the reset and patches the
 * index in place. Event filters on the view fill the width on resize, lay out owed rows on show
 * and turn Enter or Space into ADD clicks.
 */
#include "Hnodes_devexpress_bridge.h"

#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTime>
#include <QTreeView>
#include <algorithm>

#include "DateTimeUtil.h"
#include "HNodeAddButtonDelegate.h"
#include "HNodeItemModel.h"
#include "HNodeTextDelegate.h"
#include "Hnodes.h"
#include "NodeKeys.h"
#include "QtText.h"

namespace {

using nodekey::kCategory;

// Turns a day count into a QDateTime through DecodeDateTime's calendar fields; the result is in
// local time.
QDateTime DayCountToQDateTime(double value)
{
    const CivilDateTime c = DecodeDateTime(value);
    return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second, c.msec));
}

}  // namespace

HNodeDevXCDataSource::HNodeDevXCDataSource(QObject* parent) : QObject(parent)
{
    // Both are QObject children of this object and are deleted with it.
    ItemModel = new HNodeItemModel(this);
    AddDelegate = new HNodeAddButtonDelegate(this);
}

HNodeDevXCDataSource::~HNodeDevXCDataSource()
{
    // The view outlives us in the window; leave it without a model rather
    // than with one that is about to go.
    QObject::disconnect(CurrentCellWatch);
    if (TreeList) {
        TreeList->viewport()->removeEventFilter(this);
        TreeList->removeEventFilter(this);
        if (TreeList->model() == ItemModel)
            TreeList->setModel(nullptr);
    }
    ForgetTreeList();
}

void HNodeDevXCDataSource::BeginModelChange()
{
    // Only the outermost Begin saves widths and starts a reset; nested scopes only count. Widths
    // are not saved again inside a single-row change, which saved them before the row changed.
    if (ChangeDepth++ == 0) {
        if (!WidthsSaved)
            SaveColumnWidths();
        ItemModel->BeginReset();
    }
}

void HNodeDevXCDataSource::EndModelChange()
{
    // The index is rebuilt after the source's rows changed and before the reset ends, so the
    // view's first questions after it find the index current.
    if (--ChangeDepth == 0) {
        RebuildStructure();
        ItemModel->EndReset();
        // The rows are laid out anew, every row closed.
        LayoutOwed = false;
        ApplyColumnLayout();
    }
}

// Every change of the rows or of the binding runs inside one (outermost)
// model reset.
class ModelChangeScope {
public:
    explicit ModelChangeScope(HNodeDevXCDataSource* source) : Source(source) { Source->BeginModelChange(); }
    ~ModelChangeScope() { Source->EndModelChange(); }
    ModelChangeScope(const ModelChangeScope&) = delete;
    ModelChangeScope& operator=(const ModelChangeScope&) = delete;

private:
    HNodeDevXCDataSource* Source;
};

void HNodeDevXCDataSource::RebuildStructure()
{
    const std::size_t n = Source.Rows.size();
    TopRows.clear();
    ChildStart.assign(n + 1, 0);
    PositionInParent.assign(n, 0);
    // Counts first (ChildStart[p + 1] counts the children of p), then the
    // running sums give each parent its stretch of ChildList.
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t p = Source.Rows[i]->ParentIndex;
        if (p < 0) {
            PositionInParent[i] = static_cast<int32_t>(TopRows.size());
            TopRows.push_back(static_cast<int32_t>(i));
        } else {
            // Siblings are numbered in the order of their rows, so each parent's stretch is sorted
            // by row index, which PositionAmongSiblings relies on.
            PositionInParent[i] = ChildStart[static_cast<std::size_t>(p) + 1]++;
        }
    }
    // Example: rows 0 (top), 1 and 2 (children of 0), 3 (child of 2) count to ChildStart
    // [0,2,0,1,0], sum to [0,2,2,3,3], and fill ChildList [1,2,3]: children of 0 at [0,2), of 2 at
    // [2,3), and PositionInParent is [0,0,1,0].
    for (std::size_t i = 0; i < n; ++i)
        ChildStart[i + 1] += ChildStart[i];
    ChildList.assign(static_cast<std::size_t>(ChildStart[n]), 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t p = Source.Rows[i]->ParentIndex;
        if (p >= 0)
            ChildList[static_cast<std::size_t>(ChildStart[static_cast<std::size_t>(p)] + PositionInParent[i])] =
                static_cast<int32_t>(i);
    }
}

bool HNodeDevXCDataSource::Attach(HNodeT* root, QTreeView* treeList, const std::string& key, const std::string& value,
                                  bool showStart)
{
    {
        // Unbound first, so the list shows nothing while it changes hands.
        ModelChangeScope change(this);
        Bound = false;
    }
    if (TreeList != treeList) {
        if (TreeList) {
            TreeList->viewport()->removeEventFilter(this);
            TreeList->removeEventFilter(this);
            if (TreeList->model() == ItemModel)
                TreeList->setModel(nullptr);
        }
        TreeList = treeList;
        if (TreeList) {
            TreeList->viewport()->installEventFilter(this);
            TreeList->installEventFilter(this);
        }
    }
    // Setting a model gives the view a new selection model, so the current-cell watch is made
    // again after it.
    if (TreeList && TreeList->model() != ItemModel) {
        TreeList->setModel(ItemModel);
        WatchCurrentCell();
    }
    // The list's text cells remember their sizes; the delegate stays with
    // the list.
    if (TreeList && !qobject_cast<HNodeTextDelegate*>(TreeList->itemDelegate()))
        TreeList->setItemDelegate(new HNodeTextDelegate(TreeList));
    // The list stays unbound while the columns are cleared and the start node is set; Bound comes
    // back with ApplyTreeListOptions or EndRefresh.
    ModelChangeScope change(this);
    Captions.clear();
    MinWidths.clear();
    // The scope ends after SetStartNode has returned, so its reset closes over the new start node.
    return Source.SetStartNode(root, key, value, showStart);
}

bool HNodeDevXCDataSource::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && TreeList && watched == TreeList->viewport())
        FillWidth();
    // A list hidden during single-row changes gets its owed span layout when it is shown.
    if (event->type() == QEvent::Show && TreeList && watched == TreeList)
        LayOutOwedRows();
    if (event->type() == QEvent::KeyPress && TreeList && watched == TreeList) {
        // Enter or Space presses the ADD button of the row the cursor is on,
        // as a click on it does.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool press = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        // Keypad Enter carries KeypadModifier, which is ignored; any other modifier lets the key
        // through to the view.
        if (press && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const int32_t row = RowOfIndex(TreeList->currentIndex());
            if (RowHasAddButton(row)) {
                emit AddButtonClicked(this, row);
                // The key is eaten only when the row has a button; otherwise the view handles it
                // as usual.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

int HNodeDevXCDataSource::AddColumnIndex() const
{
    return WithAddColumn ? Source.ColumnIndexOf(HNodeDataSource::kAddColumn) : -1;
}

bool HNodeDevXCDataSource::RowHasAddButton(int32_t rowIndex) const
{
    if (!Bound || AddColumnIndex() < 0 || rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= PositionInParent.size())
        return false;
    // Only rows without children count; a row with children spans its first column across the
    // whole row.
    return ChildCount(rowIndex) == 0;
}

void HNodeDevXCDataSource::WatchCurrentCell()
{
    // Any earlier connection is dropped, since it belongs to the selection model of an earlier
    // setModel.
    QObject::disconnect(CurrentCellWatch);
    if (!TreeList || !TreeList->selectionModel())
        return;
    CurrentCellWatch = connect(TreeList->selectionModel(), &QItemSelectionModel::currentChanged, this,
                               [this](const QModelIndex& current) { KeepFocusOnAddCell(current); });
}

void HNodeDevXCDataSource::KeepFocusOnAddCell(const QModelIndex& current)
{
    const int addColumn = AddColumnIndex();
    if (!TreeList || addColumn < 0 || !current.isValid() || current.column() == addColumn ||
        !RowHasAddButton(RowOfIndex(current)))
        return;
    // The rows stay selected whole; only the cursor moves to the button.
    TreeList->selectionModel()->setCurrentIndex(current.siblingAtColumn(addColumn), QItemSelectionModel::NoUpdate);
}

void HNodeDevXCDataSource::RebuildRows(bool withAdd)
{
    ModelChangeScope change(this);
    Source.Rebuild();
    // WithAddColumn is kept so that EndRefresh can add the column again after its own rebuild.
    WithAddColumn = withAdd;
    if (withAdd)
        AddAddColumn();
    CreateColumns();
}

void HNodeDevXCDataSource::SetRowsAside()
{
    ModelChangeScope change(this);
    Source.SetRowsAside();
    CreateColumns();
}

bool HNodeDevXCDataSource::RebuildRowsOrTakeBack()
{
    ModelChangeScope change(this);
    const bool takenBack = Source.TakeRowsBack();
    if (!takenBack)
        Source.Rebuild();
    // Rows taken back or rebuilt here never get the ADD column.
    WithAddColumn = false;
    CreateColumns();
    return takenBack;
}

void HNodeDevXCDataSource::AddAddColumn()
{
    Source.AddColumn(HNodeDataSource::kAddColumn);
}

bool HNodeDevXCDataSource::ApplyTreeListOptions()
{
    ModelChangeScope change(this);
    CreateColumns();
    // Bound is set inside the scope, so the closing reset brings the rows in and EndModelChange's
    // layout, which needs Bound, runs.
    Bound = true;
    if (TreeList) {
        TreeList->setSelectionBehavior(QAbstractItemView::SelectRows);
        TreeList->setSelectionMode(QAbstractItemView::SingleSelection);
        TreeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
        TreeList->setRootIsDecorated(true);
        TreeList->setAllColumnsShowFocus(true);
        TreeList->setTextElideMode(Qt::ElideRight);
        TreeList->setUniformRowHeights(true);
        TreeList->setItemsExpandable(true);
        TreeList->header()->setSectionsMovable(false);
        TreeList->header()->setStretchLastSection(false);
        TreeList->header()->setSectionResizeMode(QHeaderView::Interactive);
    }
    return true;
}

void HNodeDevXCDataSource::CreateColumns()
{
    Captions.clear();
    MinWidths.clear();
    for (std::size_t i = 0; i < Source.Columns.size(); ++i) {
        Captions.push_back(ToQString(Source.Columns[i]->ColumnName));
        // 45 is the smallest width of an ordinary column; CustomizeColumn changes it for some
        // names.
        MinWidths.push_back(45);
        CustomizeColumn(Source.Columns[i]->ColumnName, static_cast<int>(i));
    }
}

void HNodeDevXCDataSource::CustomizeColumn(const std::string& name, int columnIndex)
{
    const std::size_t i = static_cast<std::size_t>(columnIndex);
    if (name == HNodeDataSource::kAddColumn) {
        Captions[i] = QString();
        MinWidths[i] = HNodeAddButtonDelegate::kColumnMinWidth;
    } else if (name == nodekey::kDate) {
        MinWidths[i] = 62;
    } else if (name == nodekey::kUnits) {
        MinWidths[i] = 80;
    }
}

void HNodeDevXCDataSource::SaveColumnWidths()
{
    if (!TreeList || !Bound)
        return;
    const QHeaderView* header = TreeList->header();
    // With a different number of sections the header no longer matches the source's columns
    // position by position, so nothing is saved.
    if (header->count() != static_cast<int>(Source.Columns.size()))
        return;
    // Widths are kept by column name, so they survive columns moving or coming and going; a hidden
    // column keeps its last known width.
    for (std::size_t i = 0; i < Source.Columns.size(); ++i)
        if (!header->isSectionHidden(static_cast<int>(i)))
            KnownWidths[Source.Columns[i]->ColumnName] = header->sectionSize(static_cast<int>(i));
}

void HNodeDevXCDataSource::ApplyColumnLayout()
{
    if (!TreeList || !Bound)
        return;
    // Column delegates are kept by position; positions change with every rebuild.
    for (int i = 0; i < TreeList->header()->count() + 1; ++i)
        TreeList->setItemDelegateForColumn(i, nullptr);
    for (std::size_t i = 0; i < Source.Columns.size(); ++i) {
        const HNodeColumnT& column = *Source.Columns[i];
        const int c = static_cast<int>(i);
        TreeList->setColumnHidden(c, column.Hidden);
        if (column.ColumnName == HNodeDataSource::kAddColumn) {
            TreeList->setItemDelegateForColumn(c, AddDelegate);
            // The ADD column always gets its fixed width, and RestoreColumnWidths leaves it out.
            TreeList->header()->resizeSection(c, HNodeAddButtonDelegate::kColumnMinWidth);
        }
        if (column.ColumnName == kCategory)
            TreeList->setTreePosition(c);
    }
    RestoreColumnWidths();
    SpanParentRows(true);
}

void HNodeDevXCDataSource::RestoreColumnWidths()
{
    for (std::size_t i = 0; i < Source.Columns.size(); ++i) {
        const std::string& name = Source.Columns[i]->ColumnName;
        const auto it = KnownWidths.find(name);
        // Only columns with a saved width are resized; new ones keep the header's default.
        if (name != HNodeDataSource::kAddColumn && it != KnownWidths.end())
            TreeList->header()->resizeSection(static_cast<int>(i), it->second);
    }
}

void HNodeDevXCDataSource::SpanParentRows(bool span)
{
    // Rows with children are drawn as category rows: their Category text
    // spans the whole row.
    for (std::size_t i = 0; i < PositionInParent.size(); ++i) {
        if (ChildCount(static_cast<int32_t>(i)) == 0)
            continue;
        const QModelIndex index = ItemModel->MakeIndex(static_cast<int32_t>(i));
        TreeList->setFirstColumnSpanned(index.row(), index.parent(), span);
    }
}

void HNodeDevXCDataSource::Refresh()
{
    // ApplyTreeListOptions opens a nested scope, so the list sees only this one reset.
    ModelChangeScope change(this);
    Source.Rebuild();
    WithAddColumn = false;
    ApplyTreeListOptions();
    if (TreeList)
        TreeList->viewport()->update();
}

void HNodeDevXCDataSource::BeginRefresh()
{
    // Updates stay off and the list is emptied and disabled until EndRefresh, so the two calls
    // have to come in pairs.
    if (TreeList)
        TreeList->setUpdatesEnabled(false);
    {
        ModelChangeScope change(this);
        Bound = false;
    }
    if (TreeList)
        TreeList->setEnabled(false);
}

void HNodeDevXCDataSource::EndRefresh()
{
    {
        // Nodes were replaced while the list was frozen, and a caller whose
        // load failed may not have rebuilt: rows are made afresh here so none
        // can point at a node that is gone.
        ModelChangeScope change(this);
        Source.Rebuild();
        // The ADD column comes back only if the last RebuildRows asked for it.
        if (WithAddColumn)
            AddAddColumn();
        CreateColumns();
        Bound = true;
    }
    if (TreeList) {
        TreeList->setEnabled(true);
        TreeList->setUpdatesEnabled(true);
    }
}

int HNodeDevXCDataSource::PositionAmongSiblings(int32_t parentRow, int32_t position) const
{
    // A parent's rows are listed in the order of the rows.
    const auto first = parentRow < 0 ? TopRows.begin() : ChildList.begin() + ChildStart[static_cast<std::size_t>(parentRow)];
    const auto last = parentRow < 0 ? TopRows.end() : ChildList.begin() + ChildStart[static_cast<std::size_t>(parentRow) + 1];
    return static_cast<int>(std::lower_bound(first, last, position) - first);
}

bool HNodeDevXCDataSource::InsertRowFor(HNodeT* node)
{
    int32_t parentRow = -1;
    int32_t position = 0;
    // Each of these makes the single-row path unavailable, and nothing is changed before all of
    // them pass.
    if (!Bound || ChangeDepth > 0 || !TreeList || TreeList->model() != ItemModel ||
        PositionInParent.size() != Source.Rows.size() || !Source.PlaceRow(node, parentRow, position))
        return false;
    // place is taken from the index before the insertion, where it is the number of siblings with
    // a smaller row index.
    const int place = PositionAmongSiblings(parentRow, position);
    const bool firstChild = parentRow >= 0 && ChildCount(parentRow) == 0;
    // The columns are recorded before the row goes in, since the source's columns may change with
    // it; FollowColumns compares them afterwards.
    const std::vector<std::pair<std::string, bool>> columns = ShownColumns();
    SaveColumnWidths();
    WidthsSaved = true;
    // The parent's index is made before Source.InsertRow shifts the row indices, so it still names
    // the parent.
    ItemModel->BeginInsertRow(parentRow < 0 ? QModelIndex() : ItemModel->MakeIndex(parentRow), place);
    Source.InsertRow(node, parentRow, position);
    // The source first, then the index, both between Begin and End, so the view sees the new row
    // only once both agree.
    InsertIntoHierarchy(parentRow, position, place);
    ItemModel->EndInsertRow();
    FollowColumns(columns);
    // A row that has its first child opens, as every row does after a
    // rebuild, and spans the whole row.
    if (firstChild) {
        TreeList->expand(ItemModel->MakeIndex(parentRow));
        LayOutRows();
    } else {
        LayOutRowsWhenShown();
    }
    WidthsSaved = false;
    return true;
}

bool HNodeDevXCDataSource::RemoveRowsFor(const HNodeT* node)
{
    int32_t first = -1;
    int32_t count = 0;
    if (!Bound || ChangeDepth > 0 || !TreeList || TreeList->model() != ItemModel ||
        PositionInParent.size() != Source.Rows.size() ||
        !Source.RowsOf(node, first, count, RowOfIndex(TreeList->currentIndex())))
        return false;
    // first is the node's own row and count its rows with the whole subtree; they are removed as
    // one block.
    const int32_t parentRow = Source.Rows[static_cast<std::size_t>(first)]->ParentIndex;
    // The view is told of only that top row under the parent; its descendants go with it.
    const int place = PositionInParent[static_cast<std::size_t>(first)];
    const bool lastChild = parentRow >= 0 && ChildCount(parentRow) == 1;
    const std::vector<std::pair<std::string, bool>> columns = ShownColumns();
    SaveColumnWidths();
    WidthsSaved = true;
    const QModelIndex parent = parentRow < 0 ? QModelIndex() : ItemModel->MakeIndex(parentRow);
    // A row without children no longer spans.
    if (lastChild)
        TreeList->setFirstColumnSpanned(parent.row(), parent.parent(), false);
    ItemModel->BeginRemoveRow(parent, place);
    Source.RemoveRows(first, count);
    RemoveFromHierarchy(parentRow, first, count, place);
    ItemModel->EndRemoveRow();
    FollowColumns(columns);
    LayOutRowsWhenShown();
    WidthsSaved = false;
    return true;
}

// Example: rows 0, 1 and 2 (1 and 2 children of 0) with a new child of 0 at position 2 and place
// 1: ChildList becomes [1,2,3], ChildStart [0,3,3,3,3], PositionInParent [0,0,1,2].
void HNodeDevXCDataSource::InsertIntoHierarchy(int32_t parentRow, int32_t position, int place)
{
    const std::size_t at = static_cast<std::size_t>(position);
    for (int32_t& row : TopRows)
        row += row >= position;
    for (int32_t& row : ChildList)
        row += row >= position;
    std::vector<int32_t>& siblings = parentRow < 0 ? TopRows : ChildList;
    const std::size_t first = parentRow < 0 ? 0 : static_cast<std::size_t>(ChildStart[static_cast<std::size_t>(parentRow)]);
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(first) + place, position);
    // The new row has no children; every row's children after the parent's
    // start one later.
    const int32_t childrenStart = ChildStart[at];
    ChildStart.insert(ChildStart.begin() + static_cast<std::ptrdiff_t>(at), childrenStart);
    if (parentRow >= 0)
        for (std::size_t i = static_cast<std::size_t>(parentRow) + 1; i < ChildStart.size(); ++i)
            ++ChildStart[i];
    PositionInParent.insert(PositionInParent.begin() + static_cast<std::ptrdiff_t>(at), place);
    const std::size_t last = parentRow < 0 ? TopRows.size() : static_cast<std::size_t>(ChildStart[static_cast<std::size_t>(parentRow) + 1]);
    // The siblings after the new row each move one place later.
    for (std::size_t i = first + static_cast<std::size_t>(place) + 1; i < last; ++i)
        ++PositionInParent[static_cast<std::size_t>(siblings[i])];
}

// Example: rows 0 (top), 1 (child of 0), 2 (child of 1), 3 (child of 0), removing row 1 with count
// 2: ChildList [1,3,2] becomes [1], ChildStart [0,2,3,3,3] becomes [0,1,1], PositionInParent
// becomes [0,0].
void HNodeDevXCDataSource::RemoveFromHierarchy(int32_t parentRow, int32_t first, int32_t count, int place)
{
    const std::size_t from = static_cast<std::size_t>(first);
    const std::size_t to = from + static_cast<std::size_t>(count);
    // The subtree's own child lists lie together; then the top row's entry
    // among its parent's rows, which lies before them.
    const auto inner = ChildList.begin();
    ChildList.erase(inner + ChildStart[from], inner + ChildStart[to]);
    const int32_t innerCount = ChildStart[to] - ChildStart[from];
    std::vector<int32_t>& siblings = parentRow < 0 ? TopRows : ChildList;
    const std::size_t start = parentRow < 0 ? 0 : static_cast<std::size_t>(ChildStart[static_cast<std::size_t>(parentRow)]);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(start) + place);
    for (int32_t& row : TopRows)
        row -= row >= first ? count : 0;
    for (int32_t& row : ChildList)
        row -= row >= first ? count : 0;
    ChildStart.erase(ChildStart.begin() + static_cast<std::ptrdiff_t>(from), ChildStart.begin() + static_cast<std::ptrdiff_t>(to));
    const int32_t parentEntry = parentRow >= 0 ? 1 : 0;
    // Entries after the parent lose the parent's one removed entry; those from the removed block
    // on also lose the inner entries. For a top row nothing shifts for the parent entry.
    for (std::size_t i = static_cast<std::size_t>(parentRow + 1); i < ChildStart.size(); ++i)
        ChildStart[i] -= parentEntry + (i >= from ? innerCount : 0);
    PositionInParent.erase(PositionInParent.begin() + static_cast<std::ptrdiff_t>(from),
                           PositionInParent.begin() + static_cast<std::ptrdiff_t>(to));
    const std::size_t end = parentRow < 0 ? TopRows.size() : static_cast<std::size_t>(ChildStart[static_cast<std::size_t>(parentRow) + 1]);
    for (std::size_t i = start + static_cast<std::size_t>(place); i < end; ++i)
        --PositionInParent[static_cast<std::size_t>(siblings[i])];
}

void HNodeDevXCDataSource::LayOutRows()
{
    LayoutOwed = false;
    SpanParentRows(false);
    SpanParentRows(true);
}

void HNodeDevXCDataSource::LayOutRowsWhenShown()
{
    // The view would lay out a list on the screen at its next event, with
    // the rows spanning.
    LayoutOwed = true;
    // A hidden list keeps the layout owed until its Show event, when LayOutOwedRows lays it out.
    if (TreeList && TreeList->isVisible())
        LayOutRows();
}

void HNodeDevXCDataSource::LayOutOwedRows()
{
    if (LayoutOwed && TreeList && Bound)
        LayOutRows();
}

std::vector<std::pair<std::string, bool>> HNodeDevXCDataSource::ShownColumns() const
{
    std::vector<std::pair<std::string, bool>> columns;
    columns.reserve(Source.Columns.size());
    for (const auto& column : Source.Columns)
        columns.emplace_back(column->ColumnName, column->Hidden);
    return columns;
}

void HNodeDevXCDataSource::FollowColumns(const std::vector<std::pair<std::string, bool>>& before)
{
    const std::vector<std::pair<std::string, bool>> now = ShownColumns();
    if (now == before)
        return;
    // Hidden columns that swapped places change nothing the list shows.
    bool hiddenOnly = now.size() == before.size();
    for (std::size_t i = 0; hiddenOnly && i < now.size(); ++i)
        hiddenOnly = now[i].second == before[i].second && (now[i].second || now[i].first == before[i].first);
    if (hiddenOnly) {
        CreateColumns();
        ItemModel->HeaderChanged(0, static_cast<int>(now.size()) - 1);
        return;
    }
    // Anything else changes the columns the list shows, which takes a full reset that keeps the
    // open rows and the current row.
    ResetKeepingRows();
}

void HNodeDevXCDataSource::ResetKeepingRows()
{
    // Rows are remembered by their row objects, which outlive the reset because only the columns
    // are rebuilt; their Index then gives their new place.
    std::vector<const HNodeRowT*> expanded;
    for (std::size_t i = 0; i < PositionInParent.size(); ++i)
        if (ChildCount(static_cast<int32_t>(i)) > 0 && TreeList->isExpanded(ItemModel->MakeIndex(static_cast<int32_t>(i))))
            expanded.push_back(Source.Rows[i].get());
    const int32_t focused = RowOfIndex(TreeList->currentIndex());
    const HNodeRowT* focusedRow = focused < 0 ? nullptr : Source.Rows[static_cast<std::size_t>(focused)].get();
    // The list's width changes while its rows are closed and opened again
    // (scroll bars come and go): the columns keep the widths they had.
    KeepingWidths = true;
    {
        ModelChangeScope change(this);
        CreateColumns();
    }
    // Rows open one by one while none spans (see ExpandAll).
    SpanParentRows(false);
    for (const HNodeRowT* row : expanded)
        TreeList->expand(ItemModel->MakeIndex(row->Index));
    SpanParentRows(true);
    RestoreColumnWidths();
    KeepingWidths = false;
    QItemSelectionModel* selection = TreeList->selectionModel();
    if (focusedRow && selection)
        selection->setCurrentIndex(ItemModel->MakeIndex(focusedRow->Index),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void HNodeDevXCDataSource::ReleaseRows()
{
    ModelChangeScope change(this);
    Source.ClearRows();
}

void HNodeDevXCDataSource::ReleaseStartNode()
{
    ModelChangeScope change(this);
    Source.ClearRows();
    Source.StartNode = nullptr;
}

void HNodeDevXCDataSource::ExpandAll()
{
    if (!TreeList)
        return;
    const bool updates = TreeList->updatesEnabled();
    TreeList->setUpdatesEnabled(false);
    // The view asks every row it lays out whether it spans, which is slow
    // while any row does; the spans are set again once the rows are out.
    const bool spans = Bound && TreeList->model() == ItemModel;
    if (spans) {
        LayoutOwed = false;
        SpanParentRows(false);
    }
    ExpandNode(Source.StartNode, true, true);
    if (spans)
        SpanParentRows(true);
    TreeList->setUpdatesEnabled(updates);
}

void HNodeDevXCDataSource::CollapseAll()
{
    if (!TreeList)
        return;
    const bool updates = TreeList->updatesEnabled();
    TreeList->setUpdatesEnabled(false);
    ExpandNode(Source.StartNode, false, true);
    TreeList->setUpdatesEnabled(updates);
}

bool HNodeDevXCDataSource::FindTreeListNode(HNodeT* node, QModelIndex& found) const
{
    // A start node that is not shown has no row; no need to look through them all.
    if (node && node == Source.StartNode && !Source.ShowStart)
        return false;
    const HNodeRowT* row = Source.FindRowForNode(node);
    if (!row || row->Index < 0)
        return false;
    found = IndexOfRow(row->Index);
    return found.isValid();
}

void HNodeDevXCDataSource::ExpandNode(HNodeT* node, bool expand, bool descend)
{
    if (!node || !TreeList)
        return;
    QModelIndex index;
    if (FindTreeListNode(node, index)) {
        // The node's rows are contiguous in pre-order: the subtree ends at
        // the first row whose parent comes before the node's own row.
        const int32_t first = HNodeItemModel::RowOf(index);
        const int32_t count = static_cast<int32_t>(Source.Rows.size());
        for (int32_t r = first; r < count; ++r) {
            // Example: the node at row 4, row 5 a child of 4, row 6 a child of 5, row 7 a child of
            // 2: the walk stops at 7, since 2 comes before 4.
            if (r > first && Source.Rows[static_cast<std::size_t>(r)]->ParentIndex < first)
                break;
            if (ChildCount(r) == 0)
                continue;
            if (expand)
                TreeList->expand(IndexOfRow(r));
            else
                TreeList->collapse(IndexOfRow(r));
        }
        return;
    }
    // Below a node without a row only one level is tried: the children go with descend false, so a
    // grandchild is reached only through a child that has a row.
    if (descend)
        for (HNodeT* child = node->firstChild; child; child = child->nextSibling)
            ExpandNode(child, expand, false);
}

void HNodeDevXCDataSource::BestFit()
{
    if (!TreeList || !Bound)
        return;
    LayOutOwedRows();
    QHeaderView* header = TreeList->header();
    // Only positions that both the header and the source have are fitted.
    const int count = std::min<int>(header->count(), static_cast<int>(Source.Columns.size()));
    for (int i = 0; i < count; ++i) {
        const std::size_t c = static_cast<std::size_t>(i);
        const std::string& name = Source.Columns[c]->ColumnName;
        if (header->isSectionHidden(i) || name == HNodeDataSource::kAddColumn)
            continue;
        TreeList->resizeColumnToContents(i);
        // The fitted width, never below the column's smallest, is what FillWidth later stretches
        // from.
        FittedWidths[name] = std::max(MinWidthOf(c), header->sectionSize(i));
    }
    FillWidth();
}

void HNodeDevXCDataSource::FillWidth()
{
    // Nothing is stretched before the first BestFit has recorded fitted widths, or while
    // ResetKeepingRows holds the widths still.
    if (!TreeList || !Bound || FittedWidths.empty() || KeepingWidths)
        return;
    QHeaderView* header = TreeList->header();
    const int count = std::min<int>(header->count(), static_cast<int>(Source.Columns.size()));
    std::vector<int> widths(static_cast<std::size_t>(count), 0);
    int total = 0;
    int stretchable = 0;
    for (int i = 0; i < count; ++i) {
        if (header->isSectionHidden(i))
            continue;
        const std::size_t c = static_cast<std::size_t>(i);
        const std::string& name = Source.Columns[c]->ColumnName;
        int width = HNodeAddButtonDelegate::kColumnMinWidth;
        if (name != HNodeDataSource::kAddColumn) {
            const auto it = FittedWidths.find(name);
            // A column that was never fitted stretches from its current width.
            width = it != FittedWidths.end() ? it->second : header->sectionSize(i);
            stretchable += width;
        }
        widths[c] = width;
        total += width;
    }
    // The columns fill the list: what is left over goes to the text columns
    // in proportion to their fitted widths.
    const int extra = TreeList->viewport()->width() - total;
    if (extra > 0 && stretchable > 0) {
        int given = 0;
        int lastText = -1;
        for (int i = 0; i < count; ++i) {
            const std::size_t c = static_cast<std::size_t>(i);
            if (header->isSectionHidden(i) || Source.Columns[c]->ColumnName == HNodeDataSource::kAddColumn)
                continue;
            // Example: 100 spare pixels over fitted widths 100 and 200 give shares of 33 and 66,
            // and the last text column takes the 1 left over, ending at 133 and 267.
            const int share = static_cast<int>(static_cast<long long>(extra) * widths[c] / stretchable);
            widths[c] += share;
            given += share;
            lastText = i;
        }
        if (lastText >= 0)
            widths[static_cast<std::size_t>(lastText)] += extra - given;
    } else if (extra < 0) {
        // Too wide: text columns give up width in proportion to what they
        // have above their smallest width; long texts end in an ellipsis.
        int shrinkable = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t c = static_cast<std::size_t>(i);
            if (!header->isSectionHidden(i) && Source.Columns[c]->ColumnName != HNodeDataSource::kAddColumn)
                shrinkable += std::max(0, widths[c] - MinWidthOf(c));
        }
        // Text columns never go below their smallest widths, so a list narrower than all of them
        // stays wider than its viewport.
        const int deficit = std::min(-extra, shrinkable);
        int taken = 0;
        for (int i = 0; i < count && shrinkable > 0; ++i) {
            const std::size_t c = static_cast<std::size_t>(i);
            if (header->isSectionHidden(i) || Source.Columns[c]->ColumnName == HNodeDataSource::kAddColumn)
                continue;
            const int room = std::max(0, widths[c] - MinWidthOf(c));
            // Example: a deficit of 10 over rooms of 1 and 2 (shrinkable 3) cuts 3 and 6, and the
            // 1 left comes from the widest column below.
            const int cut = static_cast<int>(static_cast<long long>(deficit) * room / shrinkable);
            widths[c] -= cut;
            taken += cut;
        }
        // What the rounding left goes from the widest text column.
        int widest = -1;
        for (int i = 0; i < count; ++i) {
            const std::size_t c = static_cast<std::size_t>(i);
            if (!header->isSectionHidden(i) && Source.Columns[c]->ColumnName != HNodeDataSource::kAddColumn &&
                (widest < 0 || widths[c] > widths[static_cast<std::size_t>(widest)]))
                widest = i;
        }
        if (widest >= 0) {
            const std::size_t c = static_cast<std::size_t>(widest);
            widths[c] = std::max(MinWidthOf(c), widths[c] - (deficit - taken));
        }
    }
    for (int i = 0; i < count; ++i)
        if (!header->isSectionHidden(i))
            header->resizeSection(i, widths[static_cast<std::size_t>(i)]);
    // The stretched widths are saved so that the next reset brings them back.
    SaveColumnWidths();
}

int HNodeDevXCDataSource::MinWidthOf(std::size_t column) const
{
    // Columns past those CreateColumns listed count as ordinary, at least 45 wide.
    return column < MinWidths.size() ? MinWidths[column] : 45;
}

void HNodeDevXCDataSource::BestFitIfPending()
{
    if (!BestFitPending)
        return;
    // Cleared before BestFit, so a pending fit runs once however often this is called.
    BestFitPending = false;
    BestFit();
}

void HNodeDevXCDataSource::FocusNode(HNodeT* node)
{
    QModelIndex index;
    if (!TreeList || !FindTreeListNode(node, index))
        return;
    // Owed spans are applied before the parents open and the list scrolls.
    LayOutOwedRows();
    // Every ancestor opens so that the row is visible to scroll to.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        TreeList->expand(p);
    TreeList->scrollTo(index);
    if (QItemSelectionModel* selection = TreeList->selectionModel())
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

HNodeT* HNodeDevXCDataSource::GetFocusedNode() const
{
    if (!TreeList || !Bound || TreeList->model() != ItemModel)
        return nullptr;
    return Source.NodeAtRow(RowOfIndex(TreeList->currentIndex()));
}

void HNodeDevXCDataSource::ForgetTreeList()
{
    TreeList = nullptr;
}

int HNodeDevXCDataSource::GetRecordCount() const
{
    return static_cast<int>(Source.Rows.size());
}

QVariant HNodeDevXCDataSource::GetValue(int recordHandle, int columnIndex) const
{
    const HNodeCellValueT value = Source.GetCellValue(recordHandle, columnIndex);
    switch (value.Kind) {
    case HNodeCellValueT::Text:
        return ToQString(value.TextValue);
    case HNodeCellValueT::DateTime:
        return DayCountToQDateTime(value.DateTimeValue);
    default:
        return QVariant();
    }
}

void HNodeDevXCDataSource::SetValue(int recordHandle, int columnIndex, const QVariant& value)
{
    // Whatever its type, the value is stored as its text.
    Source.SetCellText(recordHandle, columnIndex, FromQString(value.toString()));
}

QVariant HNodeDevXCDataSource::GetKeyValue(int recordHandle) const
{
    if (!Source.HasCellData() || !Source.NodeAtRow(recordHandle))
        return QVariant(-1);
    // The key is the row's current place in the source's rows, so it changes as rows before it
    // come and go.
    return QVariant(Source.Rows[static_cast<std::size_t>(recordHandle)]->Index);
}

QVariant HNodeDevXCDataSource::GetParentKeyValue(int recordHandle) const
{
    if (!Source.HasCellData() || !Source.NodeAtRow(recordHandle))
        return QVariant(-1);
    const int32_t parent = Source.Rows[static_cast<std::size_t>(recordHandle)]->ParentIndex;
    // A top row's parent key is null; -1 is kept for a record the source cannot resolve.
    if (parent == -1)
        return QVariant();
    return QVariant(parent);
}

QModelIndex HNodeDevXCDataSource::IndexOfRow(int32_t rowIndex) const
{
    if (!Bound || rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= PositionInParent.size() ||
        PositionInParent.size() != Source.Rows.size())
        return QModelIndex();
    return ItemModel->MakeIndex(rowIndex);
}

int32_t HNodeDevXCDataSource::RowOfIndex(const QModelIndex& index) const
{
    // An index of another model, such as a proxy, gives -1 rather than being read as a row.
    if (!index.isValid() || index.model() != ItemModel || !Bound)
        return -1;
    return HNodeItemModel::RowOf(index);
}
