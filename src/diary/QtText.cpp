/*
 * Converts between the model's 8-bit strings and QString: decoding tries strict UTF-8 and falls
 * back to Latin-1, and encoding always writes UTF-8.
 */
#include "QtText.h"

#include <QStringDecoder>

QString ToQString(const std::string& text)
{
    // A single invalid byte sends the whole text, not just that byte, to the Latin-1 reading.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!decoder.hasError())
        return result;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string FromKeptText(const QString& shownNow, const QString& shownThen, const std::string& kept)
{
    return shownNow == shownThen ? kept : FromQString(shownNow);
}
