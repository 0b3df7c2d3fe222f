#pragma once

#include <QAbstractItemModel>
#include <cstdint>

class HNodeDevXCDataSource;

// The model a tree list reads. It holds nothing of its own: every answer
// comes from its data source's rows and the nodes behind them. A model index
// carries its row object, which keeps its place in the source's rows (its
// Index) up to date as rows come and go before it.
class HNodeItemModel : public QAbstractItemModel {
public:
    explicit HNodeItemModel(HNodeDevXCDataSource* owner);

    // The source wraps a change of its rows in one reset, or in the insertion
    // or removal of the one row (with its subtree) that changes.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void BeginInsertRow(const QModelIndex& parent, int row) { beginInsertRows(parent, row, row); }
    void EndInsertRow() { endInsertRows(); }
    void BeginRemoveRow(const QModelIndex& parent, int row) { beginRemoveRows(parent, row, row); }
    void EndRemoveRow() { endRemoveRows(); }
    // The captions of columns first to last changed (the columns did not).
    void HeaderChanged(int first, int last) { emit headerDataChanged(Qt::Horizontal, first, last); }
    // The index of a row of the source, in its first column.
    QModelIndex MakeIndex(int32_t rowIndex) const;
    // The position in the source's rows of the row an index of this model
    // carries.
    static int32_t RowOf(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override { return rowCount(parent) > 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    HNodeDevXCDataSource* Owner;
};
