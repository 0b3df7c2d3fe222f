#include "WindowSizes.h"

#include <QEvent>
#include <QLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>

namespace {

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
            // A layout asks for this after every change of a text, a font or
            // a part shown or hidden.
            case QEvent::LayoutRequest:
            case QEvent::Show:
            case QEvent::FontChange:
            case QEvent::StyleChange:
                Update();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Update()
    {
        QSize needed = least_.expandedTo(QSize(0, 0));
        if (const QLayout* layout = window_.layout()) {
            const QSize parts = layout->totalMinimumSize();
            needed = needed.expandedTo(parts);
            if (layout->hasHeightForWidth())
                needed.setHeight(std::max(needed.height(), layout->totalMinimumHeightForWidth(needed.width())));
        }
        if (window_.minimumSize() != needed)
            window_.setMinimumSize(needed);
    }

    QWidget& window_;
    QSize least_;
};

}  // namespace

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
