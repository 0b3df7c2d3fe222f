#pragma once

#include <QFont>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

class QStyle;
class QWidget;

// The delegate of the tree lists' text cells: drawn as every item view draws
// them, but a cell's size is remembered by what it depends on, so fitting
// the columns again over the same texts does not lay them out again. A list
// of 100,000 entries measures some thousand cells per fit, and laying out a
// text costs far more than looking its size up.
//
// A plain text cell's size depends on its text, the kind of cell (display,
// decoration, check box, word wrap), its state, and the font, style, screen
// resolution and direction it is drawn with. Only cells with nothing but a
// text are remembered, keyed by the first four; a change of any of the rest
// forgets every size remembered.
class HNodeTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit HNodeTextDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct CellKey {
        QString text;
        int features = 0;
        int state = 0;
        int decorationPosition = 0;
        bool operator==(const CellKey& other) const = default;
    };
    friend size_t qHash(const CellKey& key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.text, key.features, key.state, key.decorationPosition);
    }
    // What every remembered size shares; another forgets them all.
    struct Context {
        QFont font;
        const QStyle* style = nullptr;
        const QWidget* widget = nullptr;
        int dpiX = 0;
        int dpiY = 0;
        qreal pixelRatio = 0.0;
        int direction = 0;
        bool operator==(const Context& other) const = default;
    };

    mutable Context Shared;
    mutable QHash<CellKey, QSize> Sizes;
};
