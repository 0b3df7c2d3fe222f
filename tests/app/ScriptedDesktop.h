#pragma once

#include <QUrl>
#include <string>
#include <vector>

#include "DesktopServices.h"
#include "QtText.h"

// A desktop that gives a set answer about its applications, starts one for
// everything or for nothing, and records what it was asked to open (a local
// file or folder by its path, anything else by its address). Nothing is
// ever really started.
class ScriptedDesktop : public DesktopServicesT {
public:
    Handler handler = Handler::Unknown;
    bool opens = true;
    std::vector<std::string> asked;
    std::vector<std::string> opened;

    Handler HandlerFor(const std::string& target) override
    {
        asked.push_back(target);
        return handler;
    }
    bool OpenUrl(const QUrl& url) override
    {
        opened.push_back(FromQString(url.isLocalFile() ? url.toLocalFile() : url.toString()));
        return opens;
    }
};

// Installs a desktop for the lifetime of the object.
class ScopedDesktop {
public:
    explicit ScopedDesktop(DesktopServicesT* desktop) { SetDesktop(desktop); }
    ~ScopedDesktop() { SetDesktop(nullptr); }
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;
};

// A scripted desktop, installed while it lives.
class InstalledDesktop : public ScriptedDesktop {
public:
    InstalledDesktop() : installed_(this) {}

private:
    ScopedDesktop installed_;
};
