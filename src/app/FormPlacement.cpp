#include "FormPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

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
    // A place kept from another screen layout (or a damaged settings file)
    // must still leave the window on a screen and no larger than it.
    QRect rect(placement.x, placement.y, placement.width, placement.height);
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        rect.setSize(rect.size().boundedTo(available.size()));
        if (!available.intersects(rect))
            rect.moveTopLeft(available.topLeft());
    }
    window.setGeometry(rect);
    if (placement.maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    else
        window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
}
