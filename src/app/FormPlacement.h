#pragma once

#include "Settings.h"

class QWidget;

// A window's placement for the settings file: its normal (not maximized)
// geometry and whether it is maximized.
WindowPlacement GetFormPlacement(const QWidget& window);
// Puts the window back where it was; an unknown placement changes nothing.
void SetFormPlacement(QWidget& window, const WindowPlacement& placement);
