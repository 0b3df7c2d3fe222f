#pragma once

#include <QAbstractItemModel>
#include <QTreeView>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "HNodeItemModel.h"
#include "Hnodes_devexpress_bridge.h"
#include "QtText.h"

// The model a list reads gives every row below its parent row, in the order
// of the rows (a list without FileInfo nodes), and the header shows the
// source's columns, hidden where they are hidden.
inline void ExpectModelShowsTheRows(const HNodeDevXCDataSource* list, const QTreeView* view)
{
    const QAbstractItemModel* model = list->Model();
    std::vector<int32_t> seen;
    std::function<void(const QModelIndex&, int32_t)> walk = [&](const QModelIndex& parent, int32_t parentRow) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            const int32_t row = list->RowOfIndex(index);
            ASSERT_GE(row, 0);
            EXPECT_EQ(list->Source.Rows[static_cast<std::size_t>(row)]->ParentIndex, parentRow);
            EXPECT_EQ(model->parent(index), parent);
            EXPECT_EQ(list->IndexOfRow(row), index);
            seen.push_back(row);
            walk(index, row);
        }
    };
    walk(QModelIndex(), -1);
    ASSERT_EQ(seen.size(), list->Source.Rows.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], static_cast<int32_t>(i));
    // The view's current index moved with its row.
    const QModelIndex current = view->currentIndex();
    if (current.isValid()) {
        EXPECT_EQ(current, model->index(current.row(), current.column(), current.parent()));
    }
    ASSERT_EQ(model->columnCount(), static_cast<int>(list->Source.Columns.size()));
    for (std::size_t i = 0; i < list->Source.Columns.size(); ++i) {
        const int c = static_cast<int>(i);
        const std::string& name = list->Source.Columns[i]->ColumnName;
        EXPECT_EQ(FromQString(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()),
                  name == HNodeDataSource::kAddColumn ? std::string() : name);
        EXPECT_EQ(view->isColumnHidden(c), list->Source.Columns[i]->Hidden) << name;
    }
}
