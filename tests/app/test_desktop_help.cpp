// Help, Help: the help file where the desktop can show it, else the same help
// as web pages, else a word to the user; the forum, the item folders and the
// what's-new pages, and a word where they cannot be opened; and how the
// desktop is asked.
#include <QUrl>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "DataFormFixture.h"
#include "ScriptedDesktop.h"
#include "DesktopServices.h"
#include "QtText.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "WhatsNewDialog.h"

namespace {

using Handler = DesktopServicesT::Handler;

// A desktop that answers by file extension and records what it was asked to open.
class TableDesktop : public DesktopServicesT {
public:
    std::map<std::string, Handler> handlers;
    std::map<std::string, bool> opens;
    std::vector<std::string> opened;

    Handler HandlerFor(const std::string& path) override
    {
        const auto it = handlers.find(Extension(path));
        return it == handlers.end() ? Handler::No : it->second;
    }

    bool OpenUrl(const QUrl& url) override
    {
        const std::string path = FromQString(url.toLocalFile());
        opened.push_back(path);
        return opens[Extension(path)];
    }

private:
    static std::string Extension(const std::string& path) { return path.substr(path.rfind('.') + 1); }
};

class HelpTest : public DataFormFixture {};

struct HelpCase {
    const char* name;
    bool chmThere;
    Handler chmHandler;
    bool chmOpens;
    bool pagesThere;
    Handler pagesHandler;
    bool pagesOpen;
    std::vector<const char*> opened;  // "chm", "pages", in order
    bool told;                        // the user got a message
};

TEST_F(HelpTest, TheHelpFileElseItsPagesElseAWord)
{
    const HelpCase cases[] = {
        {"a CHM viewer", true, Handler::Yes, true, true, Handler::Yes, true, {"chm"}, false},
        {"no CHM viewer", true, Handler::No, true, true, Handler::Yes, true, {"pages"}, false},
        {"the desktop does not say, and the viewer fails", true, Handler::Unknown, false, true, Handler::Unknown, true,
         {"chm", "pages"}, false},
        {"no help file", false, Handler::Yes, true, true, Handler::Yes, true, {"pages"}, false},
        {"neither can be shown", true, Handler::No, true, true, Handler::No, true, {}, true},
        {"the browser fails too", true, Handler::Yes, false, true, Handler::Yes, false, {"chm", "pages"}, true},
        {"nothing beside the program", false, Handler::Yes, true, false, Handler::Yes, true, {}, true},
    };
    const std::string chm = appFolder + "Tarnwick.chm";
    const std::string pages = appFolder + "help/index.html";
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(chm);
        std::filesystem::remove(pages);
        if (c.chmThere)
            testenv::WriteFile(chm, "ITSF");
        if (c.pagesThere)
            testenv::WriteFile(pages, "<html></html>");
        TableDesktop desktop;
        desktop.handlers = {{"chm", c.chmHandler}, {"html", c.pagesHandler}};
        desktop.opens = {{"chm", c.chmOpens}, {"html", c.pagesOpen}};
        ScopedDesktop installed(&desktop);
        prompts.messages.clear();

        form->ActionHelp->trigger();
        std::vector<std::string> expected;
        for (const char* which : c.opened)
            expected.push_back(std::string(which) == "chm" ? chm : pages);
        EXPECT_EQ(desktop.opened, expected);
        ASSERT_EQ(prompts.messages.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_NE(prompts.messages[0].find(chm), std::string::npos);
            EXPECT_NE(prompts.messages[0].find(pages), std::string::npos);
        }
    }
}

// The forum, the two item folders and the what's-new dialog's pages go to
// the desktop; a folder that is not there, or one for which nothing could
// be started, is told to the user, naming it.
TEST_F(HelpTest, FoldersAndPagesThatCannotBeOpenedAreTold)
{
    std::filesystem::create_directories(form->CoreItemDefsFolder);
    std::filesystem::create_directories(form->UserItemDefsFolder);
    const std::string program = "https://www.halvane.com/tarnwick/";
    const std::string tool = "https://www.halvane.com/gxupdater/";
    auto whatsNew = [&](const std::string& download, bool toolButton) {
        return [&, download, toolButton] {
            WhatsNewTextsT texts;
            texts.WhatsNewProgramPage = program;
            texts.WhatsNewToolPage = tool;
            texts.WhatsNewDownloadPage = download;
            TWhatsNewDialog dialog(texts);
            std::vector<QString> pages;
            QObject::connect(&dialog, &TWhatsNewDialog::PageOpened, [&pages](const QString& page) { pages.push_back(page); });
            (toolButton ? dialog.ButtonToolPage : dialog.ButtonProgramPage)->click();
            // The dialog says it opened a page only when one was.
            EXPECT_EQ(pages.size(), prompts.messages.empty() ? 1u : 0u);
        };
    };
    const auto forum = [&] { form->ActionVisitForum->trigger(); };
    const auto programFolder = [&] { form->ActionExploreAppItemDefs->trigger(); };
    const auto userFolder = [&] { form->ActionExploreUserItemDefs->trigger(); };
    struct Case {
        const char* name;
        std::function<void()> act;
        std::string target;
        Handler handler;  // what the desktop says of its applications for it
        bool opens;       // the desktop starts an application for it
        bool handedOn;    // the desktop was asked to open it
    };
    const Case cases[] = {
        {"the forum", forum, form->ForumAddress, Handler::Yes, true, true},
        {"the forum, the desktop not saying", forum, form->ForumAddress, Handler::Unknown, true, true},
        {"the forum without a browser", forum, form->ForumAddress, Handler::No, true, false},
        {"the forum, the browser failing to start", forum, form->ForumAddress, Handler::Unknown, false, true},
        {"the program's folder", programFolder, form->CoreItemDefsFolder, Handler::Yes, true, true},
        {"the program's folder without a file manager", programFolder, form->CoreItemDefsFolder, Handler::No, true,
         false},
        {"the user's folder, the file manager failing to start", userFolder, form->UserItemDefsFolder,
         Handler::Unknown, false, true},
        {"the user's folder without a file manager", userFolder, form->UserItemDefsFolder, Handler::No, true, false},
        {"the user's folder gone",
         [&] {
             std::filesystem::remove_all(form->UserItemDefsFolder);
             userFolder();
         },
         form->UserItemDefsFolder, Handler::Yes, true, false},
        {"the program's page", whatsNew("", false), program, Handler::Yes, true, true},
        {"the program's page without a browser", whatsNew("", false), program, Handler::No, true, false},
        {"the download page, the browser failing to start", whatsNew("https://www.halvane.com/get", false),
         "https://www.halvane.com/get", Handler::Unknown, false, true},
        {"the update tool's page without a browser", whatsNew("", true), tool, Handler::No, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledDesktop desktop;
        desktop.handler = c.handler;
        desktop.opens = c.opens;
        prompts.messages.clear();
        c.act();
        EXPECT_EQ(desktop.opened, c.handedOn ? std::vector<std::string>{c.target} : std::vector<std::string>{});
        const bool told = !c.handedOn || !c.opens;
        ASSERT_EQ(prompts.messages.size(), told ? 1u : 0u);
        if (told) {
            EXPECT_NE(prompts.messages[0].find(c.target + " could not be opened"), std::string::npos)
                << prompts.messages[0];
        }
    }
}

// The desktop is asked for its default application by the kind of file and
// each of the kind's other names, as xdg-mime answers from the desktop entries.
TEST(SystemDesktop, AHandlerIsFoundByTheKindOfFileFolderOrPage)
{
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    env.Set("XDG_DATA_HOME", dir.file("data"));
    env.Set("XDG_CONFIG_HOME", dir.file("config"));
    env.Set("XDG_DATA_DIRS", dir.file("system"));
    env.Set("XDG_CONFIG_DIRS", dir.file("system-config"));
    env.Unset("XDG_CURRENT_DESKTOP");
    env.Unset("DESKTOP_SESSION");
    // The system's file kinds, without the system's desktop entries.
    std::filesystem::create_directories(dir.file("system"));
    std::filesystem::create_directory_symlink("/usr/share/mime", dir.file("system/mime"));
    // xdg-mime is a script that starts many programs: slow on a busy machine.
    SetDesktopLookupMilliseconds(60000);
    const std::string chm = dir.file("Tarnwick.chm");
    testenv::WriteFile(chm, "ITSF");
    ASSERT_EQ(Desktop().HandlerFor(chm), Handler::No);

    // A viewer that lists only the kind's other name.
    testenv::WriteFile(dir.file("data/applications/viewer.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=application/x-chm;\n");
    EXPECT_EQ(Desktop().HandlerFor(chm), Handler::Yes);
    // A file of a kind nobody knows gives no answer either way.
    EXPECT_EQ(Desktop().HandlerFor(dir.file("no-kind")), Handler::Unknown);

    // A folder wants a file manager, a web page a browser; the opener also
    // tries the browsers $BROWSER names.
    const std::string folder = dir.file("items");
    std::filesystem::create_directories(folder);
    const std::string page = "https://www.halvane.com/forum/tarnwick/";
    env.Unset("BROWSER");
    EXPECT_EQ(Desktop().HandlerFor(folder), Handler::No);
    // Without a browser the desktop names, the opener falls back on the
    // browsers it knows by name: only where none is installed is the answer no.
    EXPECT_EQ(Desktop().HandlerFor(page), KnownBrowserInstalled() ? Handler::Unknown : Handler::No);
    env.Set("BROWSER", "lynx");
    EXPECT_EQ(Desktop().HandlerFor(page), Handler::Unknown);
    env.Unset("BROWSER");
    testenv::WriteFile(dir.file("data/applications/files.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Files\nExec=files %f\nMimeType=inode/directory;\n");
    testenv::WriteFile(dir.file("data/applications/browser.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Browser\nExec=browser %u\n"
                       "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    EXPECT_EQ(Desktop().HandlerFor(folder), Handler::Yes);
    EXPECT_EQ(Desktop().HandlerFor(page), Handler::Yes);
    SetDesktopLookupMilliseconds(3000);
}

}  // namespace

// The help pages beside the program describe it as it is: none of them says
// that a feature the program has is missing.
TEST(HelpPages, NoPageDeniesAFeatureTheProgramHas)
{
    const std::vector<std::string> denials = {
        "not part of this version", "greyed out",    "no item-definition editor", "shows no chart",
        "not available",            "in this version", "does not check for updates",
    };
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_BIN_DIR "/help")) {
        if (entry.path().extension() != ".html")
            continue;
        ++pages;
        std::string text = testenv::ReadFile(entry.path().string());
        // Line breaks inside a sentence are blanks to a reader.
        for (char& c : text)
            if (c == '\n' || c == '\r')
                c = ' ';
        for (const std::string& denial : denials)
            EXPECT_EQ(text.find(denial), std::string::npos) << entry.path().filename() << ": \"" << denial << "\"";
    }
    EXPECT_GE(pages, 9);
}
