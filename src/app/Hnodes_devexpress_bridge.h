#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "HNodeDataSource.h"

class HNodeT;
class QTreeView;
class QModelIndex;
class HNodeItemModel;
class HNodeAddButtonDelegate;

// Shows an HNodeDataSource in a QTreeView through a model of ours. A change
// of the rows happens inside a model reset, or (one node in or out) inside
// the insertion or removal of its row; between BeginRefresh and EndRefresh
// (or after Attach, until the options are applied) the model shows nothing
// at all, so the view never reads a node that may be gone.
class HNodeDevXCDataSource : public QObject {
    Q_OBJECT
public:
    explicit HNodeDevXCDataSource(QObject* parent = nullptr);
    ~HNodeDevXCDataSource() override;

    bool Attach(HNodeT* root, QTreeView* treeList, const std::string& key, const std::string& value, bool showStart);
    void RebuildRows(bool withAdd);
    // The rows go aside while the nodes below the start node are moved away
    // unchanged (HNodeDataSource::SetRowsAside); the list shows none meanwhile.
    void SetRowsAside();
    // RebuildRows without the ADD column, taking the rows set aside back
    // when they hang below the start node again; false when they were made anew.
    bool RebuildRowsOrTakeBack();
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

    // The row of node, just linked below the start node without children of
    // its own, joins the list: one row inserted, every other row, its
    // expansion and the column widths kept (a row that gets its first child
    // is expanded, as after a rebuild). The columns become those a rebuild
    // gives. False, nothing changed, when the rows cannot follow the node so
    // (HNodeDataSource::PlaceRow); the caller rebuilds them.
    bool InsertRowFor(HNodeT* node);
    // The rows of node and its subtree leave the list before node goes: one
    // row removed, the rest kept as InsertRowFor keeps them. False, nothing
    // changed, when node has no row of its own or its subtree's rows are not
    // all below it.
    bool RemoveRowsFor(const HNodeT* node);

    // Drops every row (inside a model reset) before nodes below the start
    // node are deleted; the list shows nothing until the next rebuild.
    void ReleaseRows();
    // The same before the start node itself may go (the whole tree is
    // cleared): the start is forgotten until the next Attach.
    void ReleaseStartNode();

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

    // True when the row shows an ADD button: a list with the ADD column, a row
    // that is not drawn as a category (those span the whole row).
    bool RowHasAddButton(int32_t rowIndex) const;

protected:
    // Keeps the columns filling the list when it changes size, and lets Enter
    // or Space on a row with an ADD button press it.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The "ADD" button of a row was clicked; the row is the one clicked.
    // Whoever shows the list decides what adding means.
    void AddButtonClicked(HNodeDevXCDataSource* source, int rowIndex);

private:
    // The model reads the rows' hierarchy below.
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
    // The names and hidden flags of the columns the list shows.
    std::vector<std::pair<std::string, bool>> ShownColumns() const;
    // After one row came or went: where the columns changed, the list
    // follows. Columns that only swapped places among the hidden ones get
    // their captions; any other change lays the list out anew with its rows.
    void FollowColumns(const std::vector<std::pair<std::string, bool>>& before);
    // A model reset over the rows as they are, their expansion and the
    // focused row kept.
    void ResetKeepingRows();
    // The place among its parent's rows of a row to be inserted at position
    // below parentRow (-1: at the top level).
    int PositionAmongSiblings(int32_t parentRow, int32_t position) const;
    // The hierarchy below follows one row without children inserted at
    // position, at place among the rows of parentRow; or the count rows of
    // a subtree removed from first on, its top row at place among the rows
    // of parentRow. Each shifts the numbers of the rows after the change
    // instead of deriving the hierarchy again from every row's parent.
    void InsertIntoHierarchy(int32_t parentRow, int32_t position, int place);
    void RemoveFromHierarchy(int32_t parentRow, int32_t first, int32_t count, int place);
    // Lays the rows out at once while no row spans (the view asks every row
    // it lays out whether it spans, which is slow while any does).
    void LayOutRows();
    // After rows came or went: a list on the screen lays its rows out now,
    // one out of sight when it shows or is asked for a row's place
    // (LayoutOwed until then).
    void LayOutRowsWhenShown();
    void LayOutOwedRows();
    bool LayoutOwed = false;
    // True while a change of one row has saved the column widths already:
    // the columns the header shows may no longer be those of the source.
    bool WidthsSaved = false;
    // True while the list is laid out anew with its rows: the columns are
    // not fitted to the list's width meanwhile.
    bool KeepingWidths = false;
    // Every column takes the width it had, by its name.
    void RestoreColumnWidths();
    bool FindTreeListNode(HNodeT* node, QModelIndex& found) const;
    // The list's own cursor: on a row with an ADD button it stays on that
    // cell, the one cell of such a row that takes the focus.
    void WatchCurrentCell();
    void KeepFocusOnAddCell(const QModelIndex& current);
    int AddColumnIndex() const;
    void RebuildStructure();

    HNodeItemModel* ItemModel = nullptr;
    HNodeAddButtonDelegate* AddDelegate = nullptr;
    QMetaObject::Connection CurrentCellWatch;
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
