#pragma once

#include <QString>
#include <string>

// The data model keeps 8-bit text. Bytes that are valid UTF-8 are read as
// UTF-8, any other bytes as Latin-1; text from widgets is stored as UTF-8.
QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

// A widget that shows 8-bit text cannot always give the same bytes back: text
// that is not UTF-8 (a file name, say) shows as Latin-1 and would come back
// as UTF-8. Such a widget keeps the bytes beside it, with what it showed when
// it was given them: while it still shows that, the kept bytes are its text;
// once it shows something else (the user typed), that text as UTF-8.
std::string FromKeptText(const QString& shownNow, const QString& shownThen, const std::string& kept);
