/*
 * Draws each ADD cell as its item background with a push button centred on it, and turns a left
 * press and a left release that both land on the button of the same row into the data source's
 * AddButtonClicked for that row. Between the two events the pressed row is kept, so paint draws
 * that button sunken; a release anywhere clears it.
 */
#include "HNodeAddButtonDelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "Hnodes_devexpress_bridge.h"

HNodeAddButtonDelegate::HNodeAddButtonDelegate(HNodeDevXCDataSource* owner) : QStyledItemDelegate(owner), Owner(owner)
{
    setObjectName(QStringLiteral("cxEditRepositoryButtonAdd"));
}

QRect HNodeAddButtonDelegate::ButtonRect(const QRect& cell)
{
    // The button is at most kButtonWidth wide and centred: a 30-pixel cell gives it all 30, a
    // 60-pixel cell gives it 40 starting 10 in. One pixel is left above and below, and the height
    // never goes negative.
    const int width = std::min(kButtonWidth, cell.width());
    return QRect(cell.left() + (cell.width() - width) / 2, cell.top() + 1, width, std::max(0, cell.height() - 2));
}

void HNodeAddButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The text is cleared so the background draws no caption behind the button.
    background.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.text = QStringLiteral("ADD");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (Pressed.isValid() && Pressed == index)
        button.state = QStyle::State_Enabled | QStyle::State_Sunken;
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

QSize HNodeAddButtonDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(kColumnMinWidth);
    return size;
}

bool HNodeAddButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && ButtonRect(option.rect).contains(mouse->position().toPoint()))
            Pressed = index;
        // The press is not consumed, so the view still moves the cursor and the selection to the
        // row.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool hit = Pressed.isValid() && Pressed == index && mouse->button() == Qt::LeftButton &&
                         ButtonRect(option.rect).contains(mouse->position().toPoint());
        Pressed = QPersistentModelIndex();
        if (hit)
            Click(index);
        return hit;
    }
    case QEvent::MouseButtonDblClick:
        // A double click on the button is taken here so the view does not also act on it; the
        // click itself was reported on the release.
        return ButtonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    default:
        return false;
    }
}

void HNodeAddButtonDelegate::Click(const QModelIndex& index)
{
    // An index that the data source cannot map gives -1, and then nothing is reported.
    const int32_t row = Owner->RowOfIndex(index);
    if (row >= 0)
        emit Owner->AddButtonClicked(Owner, row);
}
