// The socket other programs reach the running copy through: where it lies,
// which copy holds it, how many connections it keeps, for how long and at
// what cost, and the requests of a second start (show the window, open a
// log).
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLocalSocket>
#include <QMenu>
#include <QTreeView>
#include <QSignalSpy>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "DataFormFixture.h"
#include "DiaryTestFiles.h"
#include "FileLock.h"
#include "MessageChannel.h"
#include "ScopedEnv.h"

namespace {

std::string OwnName()
{
    return "Tarnwick-" + std::to_string(::getuid());
}

// Room for a loaded machine: the waits end as soon as what they wait for happens.
constexpr int kWaitMilliseconds = 60000;

void RunEventsUntil(const std::function<bool()>& done, int milliseconds = kWaitMilliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A client that connects and says nothing.
int ConnectIdle(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Writes all of bytes to fd, blocking; false once the server has closed the
// connection.
bool SendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// True when the server has closed the client's connection.
bool Dropped(int fd)
{
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(ChannelPlace, TheUsersOwnFolderNeverASharedOne)
{
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    env.Set("XDG_CACHE_HOME", dir.file("cache"));
    const std::string standard = dir.file("docs/Halvane/Tarnwick/");
    std::filesystem::create_directories(standard);
    std::filesystem::create_directories(dir.file("portable"));
    const std::string runtime = dir.file("runtime");
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);

    // The runtime folder; the standard configuration folder keeps the name
    // other programs know, any other folder has a name of its own, the same
    // for every spelling of it.
    env.Set("XDG_RUNTIME_DIR", runtime);
    ChannelPlace place = MessageChannelPlace(standard, standard);
    EXPECT_EQ(place.socketPath, runtime + "/" + OwnName());
    EXPECT_EQ(place.lockPath, runtime + "/" + OwnName() + ".lock");
    EXPECT_EQ(MessageChannelPlace(dir.file("docs/Halvane/Tarnwick"), standard).socketPath, place.socketPath);
    const std::string portable = MessageChannelPlace(dir.file("portable/"), standard).socketPath;
    EXPECT_EQ(portable.rfind(runtime + "/" + OwnName() + "-", 0), 0u) << portable;
    EXPECT_EQ(portable.size(), (runtime + "/" + OwnName() + "-").size() + 16);
    EXPECT_EQ(MessageChannelPlace(dir.file("docs/../portable"), standard).socketPath, portable);

    // No runtime folder, or one that others may enter: the private cache folder.
    const std::string cacheFolder = dir.file("cache/Tarnwick");
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0777);
    for (const std::string& runtimeValue : {std::string(), shared, std::string("relative")}) {
        SCOPED_TRACE(runtimeValue);
        if (runtimeValue.empty())
            env.Unset("XDG_RUNTIME_DIR");
        else
            env.Set("XDG_RUNTIME_DIR", runtimeValue);
        place = MessageChannelPlace(standard, standard);
        EXPECT_EQ(place.socketPath, cacheFolder + "/" + OwnName());
        struct stat st {};
        ASSERT_EQ(::lstat(cacheFolder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }

    // A cache folder that others may write: no socket at all, and why.
    ::chmod(cacheFolder.c_str(), 0777);
    place = MessageChannelPlace(standard, standard);
    EXPECT_EQ(place.socketPath, "");
    EXPECT_NE(place.problem.find("can be written by other users"), std::string::npos) << place.problem;
}

class ChannelTest : public DataFormFixture {
protected:
    ChannelPlace Place() { return MessageChannelPlace(configFolder, form->StandardConfigFolder()); }
};

TEST_F(ChannelTest, OneCopyHoldsThePlaceAndAStaleSocketIsTakenOver)
{
    const ChannelPlace place = Place();
    // A socket file left by a copy that was killed.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        place.socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    {
        MessageChannelT first(form);
        ASSERT_EQ(first.Start(place), MessageChannelT::StartResult::Listening) << first.Problem();
        MessageChannelT second(form);
        EXPECT_EQ(second.Start(place), MessageChannelT::StartResult::AnotherCopyRuns);
        EXPECT_TRUE(testenv::PathExists(place.socketPath));
    }
    // Gone with the copy that held it.
    EXPECT_FALSE(testenv::PathExists(place.socketPath));
    EXPECT_FALSE(testenv::PathExists(place.lockPath));

    // Something else under the socket's name is not the program's to remove.
    testenv::WriteFile(place.socketPath, "mine");
    MessageChannelT third(form);
    EXPECT_EQ(third.Start(place), MessageChannelT::StartResult::NoSocket);
    EXPECT_NE(third.Problem().find("something else has its name"), std::string::npos) << third.Problem();
    EXPECT_EQ(testenv::ReadFile(place.socketPath), "mine");
    // Without a socket it still holds the folder: no second copy beside it.
    MessageChannelT fourth(form);
    EXPECT_EQ(fourth.Start(place), MessageChannelT::StartResult::AnotherCopyRuns);
    std::filesystem::remove(place.socketPath);
}

TEST_F(ChannelTest, KeepsTheNewestConnectionsAndDropsIdleOnes)
{
    const ChannelPlace place = Place();
    MessageChannelT channel(form);
    ASSERT_EQ(channel.Start(place), MessageChannelT::StartResult::Listening) << channel.Problem();
    // No connection idles long enough to be dropped for it yet, however slow the machine.
    channel.SetLimits({4, 600000});

    std::vector<int> clients;
    for (int i = 0; i < 10; ++i)
        clients.push_back(ConnectIdle(place.socketPath));
    RunEventsUntil([&] { return Dropped(clients[5]); });
    EXPECT_EQ(channel.ConnectionCount(), 4);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Dropped(clients[static_cast<std::size_t>(i)]), i < 6) << i;

    // Idle for longer than the limit: dropped too.
    channel.SetLimits({4, 400});
    RunEventsUntil([&] { return channel.ConnectionCount() == 0; });
    EXPECT_EQ(channel.ConnectionCount(), 0);
    EXPECT_TRUE(Dropped(clients[9]));
    for (const int fd : clients)
        ::close(fd);

    // The socket still answers.
    auto shown =
        std::async(std::launch::async, [&] { return HandOverToRunningCopy(place.socketPath, kWaitMilliseconds); });
    RunEventsUntil([&] { return shown.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_EQ(shown.get(), HandOverResult::Shown);
}

TEST_F(ChannelTest, TheShowRequestShowsTheWindowAndTellsWhenTheExitHasBegun)
{
    const ChannelPlace place = Place();
    MessageChannelT channel(form);
    ASSERT_EQ(channel.Start(place), MessageChannelT::StartResult::Listening) << channel.Problem();
    form->show();
    form->showMinimized();

    auto ask = [&] {
        auto answer = std::async(std::launch::async,
                                 [&] { return HandOverToRunningCopy(place.socketPath, kWaitMilliseconds); });
        RunEventsUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return answer.get();
    };
    EXPECT_EQ(ask(), HandOverResult::Shown);
    RunEventsUntil([&] { return !form->isMinimized(); });
    EXPECT_FALSE(form->isMinimized());

    form->ActionExit->trigger();
    EXPECT_EQ(ask(), HandOverResult::Exiting);

    // Nobody listening: no answer, within the time given.
    EXPECT_EQ(HandOverToRunningCopy(configFolder + "no-socket", 300), HandOverResult::NoAnswer);
}

TEST(OpenRequest, AnyPathsBytesPassOnOneLine)
{
    std::string everyByte = "/";
    for (int c = 1; c < 256; ++c)
        everyByte += static_cast<char>(c);
    for (const std::string& path : {std::string("/home/me/diary.logxml"), std::string("/a b/100%/x\r\ny.logxml"),
                                    std::string("/caf\xc3\xa9/\xff.logxml"), everyByte}) {
        SCOPED_TRACE(path);
        const std::string line = OpenRequestLine(path);
        EXPECT_EQ(line.find_first_of(std::string("\r\n \0", 4), 5), std::string::npos) << line;
        std::string parsed;
        ASSERT_TRUE(ParseOpenRequest(line, parsed));
        EXPECT_EQ(parsed, path);
    }
    EXPECT_EQ(OpenRequestLine("/a b%.logxml"), "open /a%20b%25.logxml");

    // Not a path the program could be handed: the request is refused.
    for (const char* line : {"open ", "open relative.logxml", "open /a b", "open /a%2", "open /a%zz",
                                    "open /nul%00.logxml", "show", "opening /a"}) {
        SCOPED_TRACE(line);
        std::string parsed;
        EXPECT_FALSE(ParseOpenRequest(line, parsed));
    }
}

// A second start that names a log: the running copy opens it as the File
// menu's open does, after saving its own changes, or says why it did not.
TEST_F(ChannelTest, TheOpenRequestOpensTheLogOrSaysWhyNot)
{
    SetNowOverride(45364.75);
    form->BindTreeLists();
    const ChannelPlace place = Place();
    MessageChannelT channel(form);
    ASSERT_EQ(channel.Start(place), MessageChannelT::StartResult::Listening) << channel.Problem();
    const auto writeLog = [](const std::string& path, const char* label) {
        testfiles::LogFile log;
        log.Entry({{"Label", label}, {"Points", "5"}, {"Date", "45364.5"}});
        log.Write(path);
    };
    const std::string current = dir.file("current.logxml");
    const std::string wanted = dir.file("wanted.logxml");
    const std::string held = dir.file("held.logxml");
    writeLog(current, "Walk");
    writeLog(wanted, "Swim");
    writeLog(held, "Run");
    testfiles::ItemFile items;
    items.Activity({{"Label", "Sweep"}});
    items.Write(dir.file("items.itemxml"));
    platform::FileLock otherCopy;
    std::string error;
    ASSERT_EQ(otherCopy.Acquire(TDataForm::LogLockPath(held), error), platform::FileLock::Outcome::Acquired);

    const auto ask = [&](const std::string& path) {
        auto answer = std::async(std::launch::async,
                                 [&] {
                                     return AskRunningCopyToOpen(place.socketPath, path, kWaitMilliseconds,
                                                                 kWaitMilliseconds);
                                 });
        RunEventsUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return answer.get();
    };
    struct Case {
        const char* name;
        std::string path;
        std::function<void()> before;
        LogOpenResult outcome;
        std::string current;  // the current log afterwards
    };
    const Case cases[] = {
        {"a log", wanted, [] {}, LogOpenResult::Opened, wanted},
        {"a log another copy holds", held, [] {}, LogOpenResult::HeldElsewhere, wanted},
        {"an item file", dir.file("items.itemxml"), [] {}, LogOpenResult::NotALog, wanted},
        {"a folder", dir.path(), [] {}, LogOpenResult::NotALog, wanted},
        {"a missing file", dir.file("missing.logxml"), [] {}, LogOpenResult::NotALog, wanted},
        // The current log's entries need a name first, and the user gives none.
        {"unsaved entries",
         current,
         [&] {
             form->Diary.SetCurrentFile(std::string());
             form->SetLogModified(true, false);
             prompts.saveAnswers = {std::nullopt};
         },
         LogOpenResult::Declined, ""},
        {"unsaved entries, named", current,
         [&] { prompts.saveAnswers = {dir.file("named.logxml")}; }, LogOpenResult::Opened, current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        c.before();
        const OpenHandOver answer = ask(c.path);
        EXPECT_EQ(answer.handOver, HandOverResult::Shown);
        ASSERT_TRUE(answer.outcome.has_value());
        EXPECT_EQ(*answer.outcome, c.outcome);
        EXPECT_EQ(form->CurrentLogFile, c.current);
        // A log that did not load is told in the running copy's window too.
        const bool loaded = c.outcome == LogOpenResult::Opened || c.outcome == LogOpenResult::Declined;
        EXPECT_EQ(prompts.messages.size(), loaded ? 0u : 1u);
    }
    EXPECT_TRUE(testenv::PathExists(dir.file("named.logxml")));
    EXPECT_EQ(form->LastLogFileName(), current);

    // A dialog or a menu open in the running copy (the log list's, which
    // acts on the log's entries): nothing is done under it.
    form->show();
    std::unique_ptr<QDialog> dialog;
    // Each opens what it names and gives what is then in front.
    const std::pair<const char*, std::function<QWidget*()>> inTheWay[] = {
        {"a dialog",
         [&] {
             dialog = std::make_unique<QDialog>(form);
             dialog->setModal(true);
             dialog->show();
             return dialog.get();
         }},
        {"the log list's menu",
         [&] {
             // As a right click on the list asks for it.
             emit form->cxvtlLog->customContextMenuRequested(QPoint(10, 10));
             return form->PopupMenuHistory;
         }},
    };
    for (const auto& [what, open] : inTheWay) {
        SCOPED_TRACE(what);
        QWidget* const inFront = open();
        ASSERT_EQ(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                    : QApplication::activeModalWidget(),
                  inFront);
        const OpenHandOver answer = ask(wanted);
        ASSERT_TRUE(answer.outcome.has_value());
        EXPECT_EQ(*answer.outcome, LogOpenResult::Busy);
        EXPECT_EQ(form->CurrentLogFile, current);
        form->PopupMenuHistory->close();
        dialog.reset();
    }

    // Once the exit has begun, the second start is told so.
    form->ActionExit->trigger();
    const OpenHandOver late = ask(wanted);
    EXPECT_EQ(late.handOver, HandOverResult::Exiting);
    EXPECT_FALSE(late.outcome.has_value());
}

// What one connection may cost the program is bounded: it is dropped when it
// sends a line longer than any request, leaves its answers unread, or sends
// more requests at once than the window could take; a request of the longest
// kind is taken.
TEST_F(ChannelTest, AConnectionThatCostsTooMuchIsDropped)
{
    const ChannelPlace place = Place();
    MessageChannelT channel(form);
    ASSERT_EQ(channel.Start(place), MessageChannelT::StartResult::Listening) << channel.Problem();
    channel.SetLimits({32, 600000});

    std::string repeatedShow;
    for (int i = 0; i < 400000; ++i)
        repeatedShow += "show\n";
    std::string manyMessages;
    for (int i = 0; i < 1000; ++i)
        manyMessages += "1024 0 0\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a line without end", std::string(1 << 20, 'x')},
        {"answers never read", repeatedShow},
        {"more messages at once than are kept", manyMessages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ConnectIdle(place.socketPath);
        auto sending = std::async(std::launch::async, [&] { return SendAll(fd, c.bytes); });
        RunEventsUntil([&] {
            return channel.ConnectionCount() == 0 &&
                   sending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        EXPECT_EQ(channel.ConnectionCount(), 0);
        ::shutdown(fd, SHUT_RDWR);
        sending.wait();
        ::close(fd);
        RunEventsUntil([] { return false; }, 50);
    }

    // The longest request there is: an open request for a path of 4096 bytes,
    // each written as three characters.
    const std::string path = "/" + std::string(4095, '\x01');
    QLocalSocket asker;
    asker.connectToServer(QString::fromStdString(place.socketPath));
    ASSERT_TRUE(asker.waitForConnected(kWaitMilliseconds));
    asker.write(QByteArray::fromStdString(OpenRequestLine(path) + "\n"));
    QByteArray answers;
    RunEventsUntil([&] {
        asker.waitForReadyRead(10);
        answers += asker.readAll();
        return answers.count('\n') >= 2;
    });
    EXPECT_EQ(answers, QByteArray("opening\nnotlog\n"));
    EXPECT_EQ(channel.ConnectionCount(), 1);
}

}  // namespace
