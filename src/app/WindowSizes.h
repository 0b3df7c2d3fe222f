#pragma once

#include <QScrollArea>
#include <QSize>

class QTabWidget;
class QWidget;

// The room a window has on the screen it is on: the screen's free area less
// the frame the window manager draws around the window. Before the window
// manager has framed the window, another framed window of the program tells
// how large a frame is.
QSize RoomOnScreen(const QWidget& window);

// Keeps the window at least `least` and at least as large as its layout
// needs with the fonts and texts it has at the moment, also where a text
// wraps and needs more height at the narrowest width. A window smaller than
// that grows at once. Qt's own minimum would give way to a size set by hand,
// and would not see the wrapped text.
// Neither that least size nor the window itself ever exceeds its room on the
// screen: where its contents need more, its TWholeScrollArea parts scroll
// them, and the window is made smaller (and moved onto the free area).
void KeepLeastSize(QWidget& window, QSize least = QSize());

// Tabs that always show their whole captions: the tab widget asks for the
// width of all its tabs rather than scrolling or eliding them.
void ShowWholeTabs(QTabWidget& tabs);

// A page that is there for the program's own use: no tab shows it, and
// neither the mouse nor the keyboard brings it up.
void HidePage(QTabWidget& tabs, QWidget* page);

// A part of a window that shows its contents whole wherever the screen has
// room for them, and scrolls them where it has not. It asks its window for
// all the room the contents need, until KeepLeastSize finds that the window
// would then not fit its screen: from then on it scrolls in that direction.
class TWholeScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    // Takes over `contents` as its widget.
    explicit TWholeScrollArea(QWidget* contents, QWidget* parent = nullptr);

    // The directions in which it scrolls rather than showing its contents
    // whole; none as made.
    void SetScrolling(Qt::Orientations directions);
    Qt::Orientations Scrolling() const { return scrolling_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    // The contents' size as it shows in here, with the scroll bar that a
    // direction of scrolling brings beside or below it.
    QSize Around(QSize contents) const;

    Qt::Orientations scrolling_;
};
