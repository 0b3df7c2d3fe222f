#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <vector>

// The pages the keyboard reaches from the current one: Ctrl+Tab and
// Ctrl+Shift+Tab on the page control, and the arrow keys on its tab bar,
// each pressed once per page and back again.
inline std::vector<int> PagesReachedByKeys(QTabWidget& tabs)
{
    std::vector<int> reached;
    const int start = tabs.currentIndex();
    struct Press {
        QWidget* on;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Press presses[] = {{&tabs, Qt::Key_Tab, Qt::ControlModifier},
                             {&tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
                             {tabs.tabBar(), Qt::Key_Right, Qt::NoModifier},
                             {tabs.tabBar(), Qt::Key_Left, Qt::NoModifier}};
    for (const Press& press : presses) {
        tabs.setCurrentIndex(start);
        for (int i = 0; i < tabs.count(); ++i) {
            QKeyEvent down(QEvent::KeyPress, press.key, press.modifiers);
            QApplication::sendEvent(press.on, &down);
            QKeyEvent up(QEvent::KeyRelease, press.key, press.modifiers);
            QApplication::sendEvent(press.on, &up);
            reached.push_back(tabs.currentIndex());
        }
    }
    tabs.setCurrentIndex(start);
    return reached;
}
