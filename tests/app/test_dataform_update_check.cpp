// "&Check for Updates Now" on the main window: the check runs for this
// program and its folder, and what it finds reaches the user through the
// program's prompts. The program folder is a temporary one, and the
// update-information file written there names the tests' own HTTP server, so
// nothing else on the network is ever contacted.
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "DataFormFixture.h"
#include "MessageChannel.h"
#include "QtText.h"
#include "TestHttpServer.h"
#include "UpdatePromptsQt.h"
#include "UpdateTestSupport.h"
#include "WhatsNewDialog.h"

namespace {

using testenv::HttpAnswer;

// The checking window that is up, if any.
UpdateCheckingWindow* VisibleCheckingWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* checking = qobject_cast<UpdateCheckingWindow*>(window); checking && checking->isVisible())
            return checking;
    return nullptr;
}

// Once an exit has ended the loops, a dialog's loop would return at once;
// running the main loop once lets the next ones wait again.
void LetLoopsRunAgain()
{
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The check waits for the server: its window is up and the server has its
// request. The server is silent for three minutes and the tests' limits are as
// far away, so only a cancel or an exit ends the check within a minute.
bool CheckWaitsFor(const testenv::TestHttpServer& server, const std::string& path, int requests)
{
    return VisibleCheckingWindow() != nullptr && server.Hits(path) == requests;
}

// What the check showed: the window's kind, caption and message.
struct Shown {
    std::string kind;  // "information", "warning" or "whatsnew"
    std::string caption;
    std::string text;
    bool ownedByWindow = false;
    bool pageOffered = false;
    bool actionEnabled = true;
    bool onTheWindowsThread = false;
    bool checkingWindowUp = true;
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
            window.onTheWindowsThread = QThread::currentThread() == qApp->thread();
            window.checkingWindowUp = VisibleCheckingWindow() != nullptr;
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
        // What the check found is told by the windows' own thread, once the
        // downloads are over.
        EXPECT_TRUE(shown[0].onTheWindowsThread);
        EXPECT_FALSE(shown[0].checkingWindowUp);
        if (c.versionFile) {
            EXPECT_EQ(server.Hits(c.versionFile), 1);
        }
    }
    EXPECT_EQ(server.Requests().size(), 2u);
}

void WriteUpdateInfo(const std::string& folder, const std::string& versionFile)
{
    testenv::WriteFile(folder + "Tarnwick.gxupdate", "<WebPage>https://www.halvane.com/tarnwick/</WebPage>\n"
                                                     "<Version>1.0</Version>\n<VersionFileRemote>" +
                                                         versionFile + "</VersionFileRemote>\n");
}

// A server that never answers: while the check waits for it, a small window
// says so; its Cancel (Escape, the close box) ends the check at once, as a
// failed check that tells nothing.
TEST_F(UpdateCheckFixture, TheCheckingWindowShowsWhileTheCheckRunsAndCancelEndsItAtOnce)
{
    HttpAnswer silent;
    silent.silenceMs = testenv::kNeverMs;
    server.Answer("/silent.txt", silent);
    WriteUpdateInfo(appFolder, server.Url("/silent.txt"));
    struct Way {
        const char* name;
        std::function<void(UpdateCheckingWindow*)> cancel;
    };
    const Way ways[] = {
        {"Cancel", [](UpdateCheckingWindow* window) { window->ButtonCancel->click(); }},
        {"Escape", [](UpdateCheckingWindow* window) { QTest::keyClick(window, Qt::Key_Escape); }},
        {"the close box", [](UpdateCheckingWindow* window) { window->close(); }},
    };
    int requests = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        shown.clear();
        bool found = false;
        std::string title;
        std::string label;
        std::string button;
        bool modal = false;
        bool actionEnabled = true;
        std::chrono::steady_clock::time_point cancelled;
        WhenReady(form, [&] { return CheckWaitsFor(server, "/silent.txt", requests + 1); }, [&] {
            UpdateCheckingWindow* window = VisibleCheckingWindow();
            if (!window)
                return;
            found = true;
            title = FromQString(window->windowTitle());
            label = FromQString(window->LabelChecking->text());
            button = FromQString(window->ButtonCancel->text());
            modal = window->isModal();
            actionEnabled = form->ActionCheckForUpdates->isEnabled();
            cancelled = std::chrono::steady_clock::now();
            way.cancel(window);
        });
        form->ActionCheckForUpdates->trigger();
        ASSERT_TRUE(found);
        EXPECT_LT(SecondsSince(cancelled), 60.0);
        EXPECT_EQ(title, "Tarnwick");
        EXPECT_EQ(label, "Checking for updates\u2026");
        EXPECT_EQ(button, "Cancel");
        EXPECT_TRUE(modal);
        EXPECT_FALSE(actionEnabled);
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(VisibleCheckingWindow(), nullptr);
        EXPECT_TRUE(form->ActionCheckForUpdates->isEnabled());
        EXPECT_EQ(server.Hits("/silent.txt"), ++requests);
    }
}

// Every way the program is told to end ends it while the check waits for a
// server that never answers.
TEST(UpdateCheckExit, EveryWayEndsTheProgramWhileTheCheckRuns)
{
    struct Way {
        const char* name;
        std::function<void(TDataForm*)> ask;
    };
    const Way ways[] = {
        {"the tray's Exit", [](TDataForm* form) { form->ActionExit->trigger(); }},
        {"an exit request",
         [](TDataForm* form) {
             TMessage request;
             request.Msg = WM_USER;
             request.WParam = kExitRequestWParam;
             request.LParam = kExitRequestLParam;
             form->Dispatch(request);
         }},
        {"SIGTERM", [](TDataForm*) { ::kill(::getpid(), SIGTERM); }},
    };
    testenv::FailIfStuck guard(300);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        testenv::TempDir dir;
        testenv::TestHttpServer server;
        testenv::ScopedTestDownloads downloads;
        HttpAnswer silent;
        silent.silenceMs = testenv::kNeverMs;
        server.Answer("/silent.txt", silent);
        ScriptedPrompts prompts;
        ScopedPrompts installed(&prompts);
        ResetProcessOnceFlags();
        std::string appFolder;
        std::string configFolder;
        std::unique_ptr<ProgramForms> forms = MakeForms(dir.path(), appFolder, configFolder);
        TDataForm* form = &forms->Main();
        form->SettingsFileName = configFolder + "Tarnwick.ini";
        form->BindTreeLists();
        WriteUpdateInfo(appFolder, server.Url("/silent.txt"));
        // The channel turns SIGTERM into the session's end.
        MessageChannelT channel(form);
        ASSERT_EQ(channel.Start(MessageChannelPlace(configFolder, form->StandardConfigFolder())),
                  MessageChannelT::StartResult::Listening)
            << channel.Problem();
        bool terminated = false;
        QObject::connect(form, &TDataForm::TerminateRequested, form, [&terminated] { terminated = true; });

        bool checking = false;
        std::chrono::steady_clock::time_point asked;
        WhenReady(form, [&] { return CheckWaitsFor(server, "/silent.txt", 1); }, [&] {
            checking = VisibleCheckingWindow() != nullptr;
            asked = std::chrono::steady_clock::now();
            way.ask(form);
        });
        form->ActionCheckForUpdates->trigger();
        // The exit has run while the check waited, and the check ended with it.
        for (QDeadlineTimer deadline(120000); !terminated && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(checking);
        EXPECT_TRUE(terminated);
        EXPECT_LT(SecondsSince(asked), 60.0);
        EXPECT_EQ(VisibleCheckingWindow(), nullptr);
        EXPECT_TRUE(testenv::PathExists(form->SettingsFileName));
        EXPECT_EQ(prompts.dialogsShown, 0);
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(server.Hits("/silent.txt"), 1);
        LetLoopsRunAgain();
    }
    ResetProcessOnceFlags();
}

}  // namespace
