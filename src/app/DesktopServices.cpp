#include "DesktopServices.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "FileSystem.h"
#include "QtText.h"

namespace {

int g_lookupMilliseconds = 3000;

// The desktop's default application for a kind of file, as xdg-mime names it
// (its desktop entry, "xchm.desktop"); the lookup never waits long.
class SystemDesktop final : public DesktopServicesT {
public:
    Handler HandlerFor(const std::string& path) override
    {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(ToQString(path), QMimeDatabase::MatchExtension);
        if (!type.isValid() || type.isDefault())
            return Handler::Unknown;
        // Viewers often list only one of a kind's names ("application/x-chm"
        // for "application/vnd.ms-htmlhelp").
        QStringList names = type.aliases();
        names.prepend(type.name());
        const QDeadlineTimer deadline(g_lookupMilliseconds);
        bool answered = false;
        for (const QString& name : names) {
            QProcess lookup;
            lookup.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), name});
            if (!lookup.waitForStarted(static_cast<int>(deadline.remainingTime())))
                return answered ? Handler::No : Handler::Unknown;
            if (!lookup.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
                lookup.kill();
                lookup.waitForFinished(1000);
                return answered ? Handler::No : Handler::Unknown;
            }
            if (lookup.exitStatus() != QProcess::NormalExit || lookup.exitCode() != 0)
                continue;
            answered = true;
            if (!lookup.readAllStandardOutput().trimmed().isEmpty())
                return Handler::Yes;
        }
        return answered ? Handler::No : Handler::Unknown;
    }

    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

DesktopServicesT* g_desktop = nullptr;

}  // namespace

DesktopServicesT& Desktop()
{
    static SystemDesktop system;
    return g_desktop ? *g_desktop : system;
}

void SetDesktop(DesktopServicesT* desktop)
{
    g_desktop = desktop;
}

void SetDesktopLookupMilliseconds(int milliseconds)
{
    g_lookupMilliseconds = milliseconds;
}

bool OpenDocumentIfShown(const std::string& path)
{
    if (platform::GetFileKind(path) != platform::FileKind::File)
        return false;
    // Without a word from the desktop either way, trying is the only test.
    if (Desktop().HandlerFor(path) == DesktopServicesT::Handler::No)
        return false;
    return Desktop().OpenUrl(QUrl::fromLocalFile(ToQString(path)));
}
