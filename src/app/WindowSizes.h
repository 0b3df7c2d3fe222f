#pragma once

#include <QSize>

class QTabWidget;
class QWidget;

// Keeps the window at least `least` and at least as large as its layout
// needs with the fonts and texts it has at the moment, also where a text
// wraps and needs more height at the narrowest width. A window smaller than
// that grows at once. Qt's own minimum would give way to a size set by hand,
// and would not see the wrapped text.
void KeepLeastSize(QWidget& window, QSize least = QSize());

// Tabs that always show their whole captions: the tab widget asks for the
// width of all its tabs rather than scrolling or eliding them.
void ShowWholeTabs(QTabWidget& tabs);
