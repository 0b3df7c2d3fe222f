#include "ProgramIcon.h"

#include <QString>

QIcon ProgramIcon()
{
    // Drawn at every size asked for; Qt's SVG icon plugin renders it.
    return QIcon(QStringLiteral(":/icons/tarnwick.svg"));
}
