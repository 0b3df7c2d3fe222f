#include "FormPlacement.h"

#include <QRect>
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
    window.setGeometry(placement.x, placement.y, placement.width, placement.height);
    if (placement.maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    else
        window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
}
