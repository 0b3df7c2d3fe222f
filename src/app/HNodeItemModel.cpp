/*
 * Answers the tree list's questions about structure and cells from the data source's flattened
 * rows. TopRows and each parent's stretch of ChildList give the row at a position, and a row
 * object's ParentIndex with PositionInParent gives back its parent's index. Cell values come
 * through the source's GetValue. Every answer is empty while the source is unbound, so the list
 * can be emptied inside a reset before the rows change.
 */
#include "HNodeItemModel.h"

#include <QDateTime>
#include <QLocale>

#include "HNodeDataSource.h"
#include "Hnodes_devexpress_bridge.h"
#include "NodeKeys.h"

namespace {

bool IsNumberColumn(const std::string& name)
{
    return name == nodekey::kPoints || name == nodekey::kUnits;
}

}  // namespace

HNodeItemModel::HNodeItemModel(HNodeDevXCDataSource* owner) : QAbstractItemModel(owner), Owner(owner) {}

QModelIndex HNodeItemModel::MakeIndex(int32_t rowIndex) const
{
    const std::size_t row = static_cast<std::size_t>(rowIndex);
    // The index's row is the row's place among its siblings, not its place in the source's rows;
    // the internal pointer is the row object itself.
    return createIndex(Owner->PositionInParent[row], 0, Owner->Source.Rows[row].get());
}

int32_t HNodeItemModel::RowOf(const QModelIndex& index)
{
    // Reads the row object's Index, so the index must come from this model and its row must still
    // exist.
    return static_cast<const HNodeRowT*>(index.constInternalPointer())->Index;
}

QModelIndex HNodeItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!Owner->Bound || row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    int32_t shown = -1;
    if (!parent.isValid()) {
        if (static_cast<std::size_t>(row) >= Owner->TopRows.size())
            return QModelIndex();
        shown = Owner->TopRows[static_cast<std::size_t>(row)];
    } else {
        const int32_t p = RowOf(parent);
        // Only first-column indexes have children; the other columns of a parent row report none.
        if (parent.column() != 0 || row >= Owner->ChildCount(p))
            return QModelIndex();
        shown = Owner->ChildAt(p, row);
    }
    // Every column of a row carries the same row object; only the column differs.
    return createIndex(row, column, Owner->Source.Rows[static_cast<std::size_t>(shown)].get());
}

QModelIndex HNodeItemModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || !Owner->Bound)
        return QModelIndex();
    // ParentIndex is the parent's place in the source's rows, and -1 for a top row.
    const int32_t p = static_cast<const HNodeRowT*>(child.constInternalPointer())->ParentIndex;
    if (p < 0)
        return QModelIndex();
    return MakeIndex(p);
}

int HNodeItemModel::rowCount(const QModelIndex& parent) const
{
    if (!Owner->Bound)
        return 0;
    if (!parent.isValid())
        return static_cast<int>(Owner->TopRows.size());
    if (parent.column() != 0)
        return 0;
    return Owner->ChildCount(RowOf(parent));
}

int HNodeItemModel::columnCount(const QModelIndex&) const
{
    // The columns the list was last given: while one row comes or goes, the
    // source's columns may change before the list is told.
    return Owner->Bound ? static_cast<int>(Owner->Captions.size()) : 0;
}

QVariant HNodeItemModel::data(const QModelIndex& index, int role) const
{
    // Checked against the source's columns rather than the captions, since the source's columns
    // are what GetValue reads.
    if (!index.isValid() || !Owner->Bound || static_cast<std::size_t>(index.column()) >= Owner->Source.Columns.size())
        return QVariant();
    const int row = RowOf(index);
    const std::string& name = Owner->Source.Columns[static_cast<std::size_t>(index.column())]->ColumnName;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        if (name == HNodeDataSource::kAddColumn)
            return QVariant();
        const QVariant value = Owner->GetValue(row, index.column());
        if (value.typeId() == QMetaType::QDateTime)
            return QLocale::system().toString(value.toDateTime(), QLocale::ShortFormat);
        return value;
    }
    case Qt::EditRole:
        return Owner->GetValue(row, index.column());
    case Qt::TextAlignmentRole:
        if (name == nodekey::kDate || name == HNodeDataSource::kAddColumn)
            return int(Qt::AlignCenter);
        if (IsNumberColumn(name))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

bool HNodeItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !Owner->Bound)
        return false;
    // The source stores the value as text, and the cell is then reported changed.
    Owner->SetValue(RowOf(index), index.column(), value);
    emit dataChanged(index, index);
    return true;
}

QVariant HNodeItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        static_cast<std::size_t>(section) >= Owner->Captions.size())
        return QVariant();
    return Owner->Captions[static_cast<std::size_t>(section)];
}

Qt::ItemFlags HNodeItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No cell is ItemIsEditable, so the view opens no editor; setData is reached only when code
    // calls it.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
