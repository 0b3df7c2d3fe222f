#include "WindowSizes.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

#include "FormPlacement.h"

namespace {

// The window's own frame where the window manager has drawn one, else the
// frame of another window of the program that is on the screen, else about
// what a window manager draws: a title bar and thin edges.
QMargins FrameToExpect(const QWidget& window)
{
    const QMargins own = WindowFrame(window);
    if (!own.isNull() || window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible())
            continue;
        const QMargins frame = WindowFrame(*other);
        if (!frame.isNull())
            return frame;
    }
    const QStyle* style = window.style();
    const int edge = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    return QMargins(edge, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) + edge, edge, edge);
}

class LeastSizeKeeper final : public QObject {
public:
    LeastSizeKeeper(QWidget& window, QSize least) : QObject(&window), window_(window), least_(least)
    {
        window.installEventFilter(this);
        Update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_) {
            switch (event->type()) {
            // Whether the parts must scroll is found anew each time the
            // window is shown and when its fonts change.
            case QEvent::Show:
            case QEvent::FontChange:
            case QEvent::StyleChange:
                ShowPartsWhole();
                Update();
                break;
            // A layout asks for this after every change of a text, a font or
            // a part shown or hidden.
            case QEvent::LayoutRequest:
            // The window manager has put its frame around the window, or the
            // window went to another screen.
            case QEvent::Move:
                Update();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Its own parts, not those of the dialogs it owns.
    QList<TWholeScrollArea*> Parts() const
    {
        QList<TWholeScrollArea*> parts = window_.findChildren<TWholeScrollArea*>();
        parts.removeIf([this](const TWholeScrollArea* part) { return part->window() != &window_; });
        return parts;
    }

    void ShowPartsWhole()
    {
        for (TWholeScrollArea* part : Parts())
            part->SetScrolling({});
    }

    // The least size, and what the window's parts need as they scroll at
    // the moment.
    QSize Needed() const
    {
        QSize needed = least_.expandedTo(QSize(0, 0));
        if (const QLayout* layout = window_.layout()) {
            needed = needed.expandedTo(layout->totalMinimumSize());
            if (layout->hasHeightForWidth())
                needed.setHeight(std::max(needed.height(), layout->totalMinimumHeightForWidth(needed.width())));
        }
        return needed;
    }

    void Update()
    {
        const QSize room = RoomOnScreen(window_);
        if (room != room_) {
            room_ = room;
            ShowPartsWhole();
        }
        QSize needed = Needed();
        if (room.isValid()) {
            // Parts that show their contents whole give up that room in each
            // direction in which the window would not fit the screen; the
            // layout asks for this again, and the window then needs less.
            // They show their contents whole again only when that is found
            // anew.
            Qt::Orientations scrolling;
            const QList<TWholeScrollArea*> parts = Parts();
            for (const TWholeScrollArea* part : parts)
                scrolling |= part->Scrolling();
            if (needed.width() > room.width())
                scrolling |= Qt::Horizontal;
            if (needed.height() > room.height())
                scrolling |= Qt::Vertical;
            for (TWholeScrollArea* part : parts)
                part->SetScrolling(scrolling);
            needed = needed.boundedTo(room);
        }
        if (window_.minimumSize() != needed)
            window_.setMinimumSize(needed);
        if (room.isValid() && (window_.width() > room.width() || window_.height() > room.height()) &&
            !window_.isMaximized() && !window_.isFullScreen()) {
            const QMargins frame = WindowFrame(window_);
            if (window_.isVisible() && !frame.isNull())
                window_.setGeometry(
                    PlaceWithinArea(window_.geometry(), frame, window_.screen()->availableGeometry(), needed));
            else
                window_.resize(window_.size().boundedTo(room));
        }
    }

    QWidget& window_;
    QSize least_;
    // The room the parts' scrolling was found for.
    QSize room_;
};

}  // namespace

QSize RoomOnScreen(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return QSize();
    return screen->availableGeometry().size() - FrameSize(FrameToExpect(window));
}

void KeepLeastSize(QWidget& window, QSize least)
{
    new LeastSizeKeeper(window, least);
}

void ShowWholeTabs(QTabWidget& tabs)
{
    tabs.setUsesScrollButtons(false);
    tabs.setElideMode(Qt::ElideNone);
    tabs.tabBar()->setExpanding(false);
}

void HidePage(QTabWidget& tabs, QWidget* page)
{
    const int index = tabs.indexOf(page);
    tabs.setTabVisible(index, false);
    // Ctrl+Tab and the tab bar's arrow keys pass over disabled tabs only.
    tabs.setTabEnabled(index, false);
}

TWholeScrollArea::TWholeScrollArea(QWidget* contents, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The contents look as they would without the scroll area around them.
    viewport()->setAutoFillBackground(false);
    const bool fills = contents->autoFillBackground();
    setWidget(contents);
    contents->setAutoFillBackground(fills);
}

void TWholeScrollArea::SetScrolling(Qt::Orientations directions)
{
    if (directions == scrolling_)
        return;
    scrolling_ = directions;
    // Whole, the contents have all the room they need: a scroll bar there
    // would only show a pixel lost in rounding to a scaled screen.
    setHorizontalScrollBarPolicy(directions & Qt::Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(directions & Qt::Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    updateGeometry();
}

QSize TWholeScrollArea::Around(QSize contents) const
{
    const int frame = 2 * frameWidth();
    QSize size = contents + QSize(frame, frame);
    if (scrolling_ & Qt::Vertical)
        size.rwidth() += verticalScrollBar()->sizeHint().width();
    if (scrolling_ & Qt::Horizontal)
        size.rheight() += horizontalScrollBar()->sizeHint().height();
    return size;
}

QSize TWholeScrollArea::minimumSizeHint() const
{
    const QWidget* contents = widget();
    if (!contents)
        return QScrollArea::minimumSizeHint();
    QSize size = Around(contents->minimumSizeHint().expandedTo(contents->minimumSize()));
    // Where it scrolls, room for a little of the contents and the scroll bar.
    const QSize scrolling = QScrollArea::minimumSizeHint();
    if (scrolling_ & Qt::Horizontal)
        size.setWidth(scrolling.width());
    if (scrolling_ & Qt::Vertical)
        size.setHeight(scrolling.height());
    return size;
}

QSize TWholeScrollArea::sizeHint() const
{
    const QWidget* contents = widget();
    if (!contents)
        return QScrollArea::sizeHint();
    return Around(contents->sizeHint().expandedTo(contents->minimumSizeHint())).expandedTo(minimumSizeHint());
}

bool TWholeScrollArea::hasHeightForWidth() const
{
    return !(scrolling_ & Qt::Vertical) && widget() && widget()->hasHeightForWidth();
}

int TWholeScrollArea::heightForWidth(int width) const
{
    if (!hasHeightForWidth())
        return QScrollArea::heightForWidth(width);
    const QSize around = Around(QSize(0, 0));
    const int contentsWidth = std::max(width - around.width(), widget()->minimumSizeHint().width());
    return widget()->heightForWidth(contentsWidth) + around.height();
}
