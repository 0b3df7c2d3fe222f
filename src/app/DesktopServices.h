#pragma once

#include <string>

class QUrl;

// What the desktop offers for opening a document or a page: whether it names
// an application for a kind of file, and opening a file or an address. The
// program uses the desktop itself; tests install one of their own.
class DesktopServicesT {
public:
    enum class Handler { Yes, No, Unknown };

    virtual ~DesktopServicesT() = default;
    // Whether the desktop has a default application for what target names:
    // a file (its kind found by its name), a folder, or a web address.
    // Opening one hands it to a helper (xdg-open) that reports success as
    // soon as it starts, even when nothing can show it: this is asked first.
    virtual Handler HandlerFor(const std::string& target) = 0;
    // Opens the file or address with the desktop's application; false when
    // nothing could be started.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// The desktop in use (the real one unless a test installed another).
DesktopServicesT& Desktop();
// Installs a desktop (not owned); nullptr goes back to the real one.
void SetDesktop(DesktopServicesT* desktop);
// How long the real desktop's HandlerFor may ask (3 s, so a click never
// waits long): tests of the lookup itself on a loaded machine give it more.
void SetDesktopLookupMilliseconds(int milliseconds);

// Whether a browser that the desktop's opener tries by name, when the
// desktop names none, is installed.
bool KnownBrowserInstalled();

// Opens a document beside the program when it is there and the desktop can
// show it: true when an application was started for it.
bool OpenDocumentIfShown(const std::string& path);

// Opens a folder in the desktop's file manager, or a web page in its
// browser. When the folder is not there, or nothing could be started for it,
// the user is told so in a message naming it. True when it was opened.
bool OpenOnDesktop(const QUrl& url);
