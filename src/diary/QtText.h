#pragma once

#include <QString>
#include <string>

// The data model keeps 8-bit text. Bytes that are valid UTF-8 are read as
// UTF-8, any other bytes as Latin-1; text from widgets is stored as UTF-8.
QString ToQString(const std::string& text);
std::string FromQString(const QString& text);
