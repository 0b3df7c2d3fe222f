// "&Check for Updates Now" on the main window: the check runs for this
// program and its folder, and what it finds reaches the user through the
// program's prompts. The program folder is a temporary one, and the
// update-information file written there names the tests' own HTTP server, so
// nothing else on the network is ever contacted.
#include <QAction>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "DataFormFixture.h"
#include "QtText.h"
#include "TestHttpServer.h"
#include "UpdateTestSupport.h"
#include "WhatsNewDialog.h"

namespace {

// What the check showed: the window's kind, caption and message.
struct Shown {
    std::string kind;  // "information", "warning" or "whatsnew"
    std::string caption;
    std::string text;
    bool ownedByWindow = false;
    bool pageOffered = false;
    bool actionEnabled = true;
};

class UpdateCheckFixture : public DataFormFixture {
protected:
    void SetUp() override
    {
        DataFormFixture::SetUp();
        prompts.onDialog = [this](QDialog* dialog) {
            Shown window;
            window.caption = FromQString(dialog->windowTitle());
            window.actionEnabled = form->ActionCheckForUpdates->isEnabled();
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                window.kind = box->icon() == QMessageBox::Information ? "information" : "warning";
                window.text = FromQString(box->text());
                window.ownedByWindow = box->parentWidget() == form;
            } else if (auto* whatsNew = qobject_cast<TWhatsNewDialog*>(dialog)) {
                window.kind = "whatsnew";
                window.text = FromQString(whatsNew->EditMessage->toPlainText());
                window.pageOffered = !whatsNew->ButtonProgramPage->isHidden();
            }
            shown.push_back(window);
            return QDialog::Accepted;
        };
    }

    testenv::TestHttpServer server;
    testenv::ScopedTestDownloads downloads;
    std::vector<Shown> shown;
};

TEST_F(UpdateCheckFixture, CheckForUpdatesNowReportsWhatTheCheckFound)
{
    server.File("/same.txt", "<Program_Version>1.0</Program_Version>\n");
    server.File("/newer.txt", "<Program_Version>2.0</Program_Version>\n<WhatsNewFile>none</WhatsNewFile>\n");
    const std::string title = "Update Check for: Tarnwick";
    struct Case {
        const char* what;
        const char* versionFile;  // nullptr: no update-information file
        const char* kind;
        std::string text;
        bool pageOffered;
    };
    const Case cases[] = {
        {"no update-information file", nullptr, "whatsnew", "Could not determine web page to check.", false},
        {"the same version on the web", "/same.txt", "information",
         "Tarnwick is up to date (v1.0).\n\n Update check complete.", false},
        {"a newer version on the web", "/newer.txt", "whatsnew",
         "A new version of Tarnwick is available (v2.0).\n\n"
         "You can now visit the web page and download the latest update.",
         true},
    };
    ASSERT_TRUE(form->ActionCheckForUpdates->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.versionFile)
            testenv::WriteFile(appFolder + "Tarnwick.gxupdate",
                               "<WebPage>" + server.Url("/tarnwick/") + "</WebPage>\n<Version>1.0</Version>\n"
                               "<VersionFileRemote>" + server.Url(c.versionFile) + "</VersionFileRemote>\n");
        shown.clear();
        form->ActionCheckForUpdates->trigger();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, c.kind);
        EXPECT_EQ(shown[0].caption, title);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].pageOffered, c.pageOffered);
        // A message box belongs to the main window; the action waits for
        // the check to end.
        EXPECT_EQ(shown[0].ownedByWindow, shown[0].kind == "information");
        EXPECT_FALSE(shown[0].actionEnabled);
        EXPECT_TRUE(form->ActionCheckForUpdates->isEnabled());
        if (c.versionFile) {
            EXPECT_EQ(server.Hits(c.versionFile), 1);
        }
    }
    EXPECT_EQ(server.Requests().size(), 2u);
}

}  // namespace
