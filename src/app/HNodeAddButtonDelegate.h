#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class HNodeDevXCDataSource;

// The "ADD" button of a row: a push button drawn in the cell of the ADD
// column. A click is reported through the data source's AddButtonClicked
// with the row the button belongs to, whatever row has the focus (the data
// source reports Enter and Space on a row the same way).
class HNodeAddButtonDelegate : public QStyledItemDelegate {
public:
    static constexpr int kButtonWidth = 40;
    static constexpr int kColumnMinWidth = 43;

    explicit HNodeAddButtonDelegate(HNodeDevXCDataSource* owner);

    // Where the button sits in a cell.
    static QRect ButtonRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    void Click(const QModelIndex& index);

    HNodeDevXCDataSource* Owner;
    QPersistentModelIndex Pressed;
};
