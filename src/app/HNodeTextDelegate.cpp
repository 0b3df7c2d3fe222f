/*
 * Sizes a cell by looking up its text, features, state and decoration position in a table that
 * lasts as long as the drawing context, and asks the style only on a miss. Cells whose size the
 * model gives, and cells that wrap or have a check box or decoration, are measured each time.
 */
#include "HNodeTextDelegate.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace {

// Some fits' worth of different texts; past it the sizes start afresh.
constexpr qsizetype kMostSizes = qsizetype(1) << 16;

}  // namespace

HNodeTextDelegate::HNodeTextDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize HNodeTextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // As the standard delegate sizes a cell, with its size looked up where
    // the same cell was sized before.
    const QVariant given = index.data(Qt::SizeHintRole);
    if (given.isValid())
        return qvariant_cast<QSize>(given);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    constexpr QStyleOptionViewItem::ViewItemFeatures kBeyondText =
        QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    if (cell.features & kBeyondText)
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), widget);

    // Without a widget the resolution and ratio are zeros, so every size measured without a widget
    // shares one context.
    const Context now{cell.font,
                      style,
                      widget,
                      widget ? widget->logicalDpiX() : 0,
                      widget ? widget->logicalDpiY() : 0,
                      widget ? widget->devicePixelRatioF() : 0.0,
                      int(cell.direction)};
    // Any change of context, such as another widget or font, empties the table before the lookup.
    if (!(now == Shared)) {
        Sizes.clear();
        Shared = now;
    }
    const CellKey key{cell.text, int(cell.features), int(cell.state), int(cell.decorationPosition)};
    const auto known = Sizes.constFind(key);
    if (known != Sizes.constEnd())
        return *known;
    const QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), widget);
    // The table is emptied whole at 65,536 entries rather than growing without bound.
    if (Sizes.size() >= kMostSizes)
        Sizes.clear();
    Sizes.insert(key, size);
    return size;
}
