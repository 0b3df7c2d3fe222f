#include "DesktopServices.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "FileSystem.h"
#include "QtText.h"
#include "UserPrompts.h"

namespace {

int g_lookupMilliseconds = 3000;

// The desktop's default application for a kind of file, as xdg-mime names it
// (its desktop entry, "xchm.desktop"); the lookup never waits long.
class SystemDesktop final : public DesktopServicesT {
public:
    Handler HandlerFor(const std::string& target) override
    {
        const QString text = ToQString(target);
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            // The desktop's opener also tries the browsers $BROWSER names, and
            // without it those it knows by name.
            const Handler handler = DefaultFor({QStringLiteral("x-scheme-handler/") + scheme});
            const bool fallback = !qEnvironmentVariableIsEmpty("BROWSER") || KnownBrowserInstalled();
            return handler == Handler::No && fallback ? Handler::Unknown : handler;
        }
        if (platform::GetFileKind(target) == platform::FileKind::Folder)
            return DefaultFor({QStringLiteral("inode/directory")});
        const QMimeType type = QMimeDatabase().mimeTypeForFile(text, QMimeDatabase::MatchExtension);
        if (!type.isValid() || type.isDefault())
            return Handler::Unknown;
        // Viewers often list only one of a kind's names ("application/x-chm"
        // for "application/vnd.ms-htmlhelp").
        QStringList names = type.aliases();
        names.prepend(type.name());
        return DefaultFor(names);
    }

    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

private:
    // Whether the desktop names a default application for any of the kinds.
    static Handler DefaultFor(const QStringList& names)
    {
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

bool KnownBrowserInstalled()
{
    // The browsers xdg-open tries when the desktop names none.
    static const char* const browsers[] = {"x-www-browser", "firefox", "iceweasel", "seamonkey", "mozilla",
                                           "epiphany", "konqueror", "chromium", "chromium-browser", "google-chrome",
                                           "www-browser", "links2", "elinks", "links", "lynx", "w3m"};
    for (const char* browser : browsers)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(browser)).isEmpty())
            return true;
    return false;
}

bool OpenOnDesktop(const QUrl& url)
{
    const bool folder = url.isLocalFile();
    const std::string shown = FromQString(folder ? url.toLocalFile() : url.toString());
    if (folder && platform::GetFileKind(shown) != platform::FileKind::Folder) {
        Prompts().ShowMessage("The folder " + shown + " could not be opened: there is no such folder.");
        return false;
    }
    // The desktop's opener reports success as soon as it starts, even when
    // nothing can show the folder or page: the desktop is asked first.
    if (Desktop().HandlerFor(shown) != DesktopServicesT::Handler::No && Desktop().OpenUrl(url))
        return true;
    Prompts().ShowMessage(folder ? "The folder " + shown +
                                       " could not be opened: no file manager could be started on this desktop."
                                 : "The web page " + shown +
                                       " could not be opened: no web browser could be started on this desktop.");
    return false;
}
