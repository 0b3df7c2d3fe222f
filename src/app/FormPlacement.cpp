#include "FormPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

const QScreen* ScreenFor(const QRect& rect)
{
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The frame is known only once the window is on the screen: the window is
// brought wholly onto the screen again when the window manager first says
// how large its frame is.
class FrameCheck final : public QObject {
public:
    static constexpr const char* kName = "FrameCheck";

    explicit FrameCheck(QWidget& window) : QObject(&window), window_(window)
    {
        setObjectName(QString::fromLatin1(kName));
        window.installEventFilter(this);
    }

protected:
    // Any event of the shown window will do: the window manager tells the
    // frame without moving the window.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && window_.isVisible()) {
            const QMargins frame = WindowFrame(window_);
            if (!frame.isNull()) {
                window_.removeEventFilter(this);
                if (!window_.isMaximized() && !window_.isFullScreen())
                    if (const QScreen* screen = ScreenFor(window_.geometry()))
                        window_.setGeometry(PlaceWithinArea(window_.geometry(), frame, screen->availableGeometry(),
                                                            window_.minimumSize()));
                deleteLater();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
};

}  // namespace

QMargins WindowFrame(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

QSize FrameSize(const QMargins& frame)
{
    return QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

QRect PlaceWithinArea(const QRect& client, const QMargins& frame, const QRect& area, const QSize& least)
{
    const QSize frameSize = FrameSize(frame);
    QSize size = client.size().boundedTo(area.size() - frameSize).expandedTo(least);
    const QSize outer = size + frameSize;
    // Left and top edges win where the window is wider or higher than the
    // area: its title bar stays within reach.
    const int left = std::max(area.left(), std::min(client.left() - frame.left(), area.right() + 1 - outer.width()));
    const int top = std::max(area.top(), std::min(client.top() - frame.top(), area.bottom() + 1 - outer.height()));
    return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

WindowPlacement GetFormPlacement(const QWidget& window)
{
    const bool maximized = window.isMaximized();
    QRect rect = maximized ? window.normalGeometry() : window.geometry();
    if (rect.width() <= 0 || rect.height() <= 0)
        rect = window.geometry();
    WindowPlacement placement;
    placement.valid = rect.width() > 0 && rect.height() > 0;
    placement.x = rect.x();
    placement.y = rect.y();
    placement.width = rect.width();
    placement.height = rect.height();
    placement.maximized = maximized;
    return placement;
}

void SetFormPlacement(QWidget& window, const WindowPlacement& placement)
{
    if (!placement.valid || placement.width <= 0 || placement.height <= 0)
        return;
    // A place kept from another screen layout, with other fonts (or a
    // damaged settings file) must still put the whole window on a screen.
    QRect rect(placement.x, placement.y, placement.width, placement.height);
    if (const QScreen* screen = ScreenFor(rect))
        rect = PlaceWithinArea(rect, WindowFrame(window), screen->availableGeometry(), window.minimumSize());
    window.setGeometry(rect);
    if (!window.isVisible() && !window.findChild<QObject*>(QString::fromLatin1(FrameCheck::kName), Qt::FindDirectChildrenOnly))
        new FrameCheck(window);
    if (placement.maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    else
        window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
}
