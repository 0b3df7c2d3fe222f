#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include "Settings.h"

class QWidget;

// The frame the window manager draws around the window, where it has told;
// none before the window is first shown.
QMargins WindowFrame(const QWidget& window);
// How much wider and higher than its client area a frame makes a window.
QSize FrameSize(const QMargins& frame);

// A window's placement for the settings file: its normal (not maximized)
// geometry and whether it is maximized.
WindowPlacement GetFormPlacement(const QWidget& window);
// Puts the window back where it was, wholly on the screen it was on (or the
// primary screen): moved, and made smaller where needed, so that it and its
// frame lie on the screen's free area. An unknown placement changes nothing.
void SetFormPlacement(QWidget& window, const WindowPlacement& placement);

// Where a window whose client area was `client`, with `frame` around it,
// goes on `area`: moved, and shrunk where it is larger, so that the window
// and its frame lie wholly on the area, but never smaller than `least`
// (a window the area cannot hold keeps its top left corner on the area).
// Returns the client area.
QRect PlaceWithinArea(const QRect& client, const QMargins& frame, const QRect& area, const QSize& least);
