#pragma once

#include <QIcon>

// Tarnwick's own icon, drawn from one scalable image built into the program:
// the windows' icon and the tray's.
QIcon ProgramIcon();
