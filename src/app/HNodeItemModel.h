#pragma once

#include <QAbstractItemModel>
#include <cstdint>

class HNodeDevXCDataSource;

// The model a tree list reads. It holds nothing of its own: every answer
// comes from its data source's rows and the nodes behind them. A model index
// carries its row's position in the source's rows.
class HNodeItemModel : public QAbstractItemModel {
public:
    explicit HNodeItemModel(HNodeDevXCDataSource* owner);

    // The source wraps every change of its rows in one reset.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // The index of a row of the source, in its first column.
    QModelIndex MakeIndex(int32_t rowIndex) const;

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
