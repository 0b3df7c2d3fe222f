// Starts the built program as a separate process, with a home and runtime
// folder of its own, and asks it to end the way other programs do; a second
// start beside it; two copies with folders of their own on one log.
#include <QDir>
#include <QLocalSocket>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <vector>

#include "DataFormUnit.h"
#include "DiaryTestFiles.h"
#include "FileLock.h"
#include "LogRecovery.h"
#include "RunningProgram.h"
#include "Settings.h"

namespace {

// A page the main window does not have, and the page it shows when the
// settings name none of its own. A start leaves the settings file as it is;
// only a save of the settings puts the page shown in place of the other.
constexpr const char* kNoSuchPage = "TabSheetNoSuchPage";
constexpr const char* kFirstPage = "TabSheetActivities";

// Settings as a user leaves them (lastLog, when given, is the last log),
// naming a page the window does not have. With the daily points on, last
// credited long ago, a start adds the day's entry to its log and saves the
// settings then; with them off, start-up saves no settings.
void WriteSettings(const std::string& configFolder, const std::string& lastLog, bool dailyPoints)
{
    QDir().mkpath(QString::fromStdString(configFolder));
    Settings settings;
    settings.lastLogFileName = lastLog;
    settings.activePage = kNoSuchPage;
    settings.options.dailyPointsEnabled = dailyPoints;
    settings.options.dailyPointsAdded = "7";
    settings.options.dailyPointsPercentLost = "0";
    settings.options.dailyPointsLastDate = "01/01/2000";
    ASSERT_TRUE(SaveSettingsFile(configFolder + "Tarnwick.ini", settings));
}

void DailyPointsSettings(const std::string& configFolder, const std::string& lastLog = std::string())
{
    WriteSettings(configFolder, lastLog, true);
}

// The settings file that WriteSettings wrote, read once the program has
// ended: a save of the settings has rewritten it since.
void LoadSavedSettings(const std::string& configFolder, Settings& settings)
{
    ASSERT_TRUE(LoadSettingsFile(configFolder + "Tarnwick.ini", settings));
    EXPECT_EQ(settings.activePage, kFirstPage) << "the settings were not saved";
}

void WriteLog(const std::string& path)
{
    testfiles::LogFile log;
    log.Entry({{"Label", "Walk"}, {"Points", "5"}, {"Date", "45364.5"}});
    log.Write(path);
}

std::vector<std::string> RecoveryFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Tarnwick-recovered-", 0) == 0 && name.find(".logxml") != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

// The files of the program's (its socket and lock) anywhere below folder.
int ProgramFilesBelow(const std::string& folder)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("Tarnwick", 0) == 0)
            ++count;
    return count;
}

// The files in folder whose names start with prefix and end with suffix.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() >= prefix.size() + suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

// The driver: the program with a user's steps added (tests/app/program_driver.cpp).
void UseDriver(QProcess& process, const QProcessEnvironment& env, const std::map<QString, QString>& steps)
{
    QProcessEnvironment driven = env;
    driven.insert("TARNWICK_READY_FD", "1");
    for (const auto& [name, value] : steps)
        driven.insert(name, value);
    process.setProcessEnvironment(driven);
    process.setProgram(QStringLiteral(TARNWICK_DRIVER));
}

TEST_F(RunningProgram, ExitRequestThroughTheSocket)
{
    QLocalSocket socket;
    // A first argument that names no file is ignored.
    ASSERT_TRUE(StartAndConnect({QString::fromStdString(dir.file("missing.logxml"))}, socket))
        << program.readAllStandardError().toStdString();
    // Lines that are not a real-exit request change nothing; the last one ends the program.
    Send(socket, "hello\n1024 98 97\n16 98 98\n\n1024 98 99 7\n1024 98 99\n");
    ExpectCleanExit();
}

TEST_F(RunningProgram, CloseMessageWithTheExitCodes)
{
    QLocalSocket socket;
    ASSERT_TRUE(StartAndConnect({}, socket)) << program.readAllStandardError().toStdString();
    Send(socket, "16 98 99\r\n");
    ExpectCleanExit();
}

// The session's end, the terminal closing and Ctrl+C in it end the program
// alike: as an exit asked for from outside, which saves the settings.
TEST_F(RunningProgram, EachEndingSignalEndsTheSession)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const Home h = MakeHome("signal" + std::to_string(signal));
        ASSERT_NO_FATAL_FAILURE(WriteSettings(h.configFolder, "", false));
        QProcess process;
        process.setProcessEnvironment(h.env);
        QLocalSocket socket;
        ASSERT_TRUE(StartAndConnect(process, {}, h.socketName, socket))
            << process.readAllStandardError().toStdString();
        ASSERT_NO_FATAL_FAILURE(AskToEnd(process, socket, h.socketName, {strsignal(signal), "", signal}));
        ExpectCleanExit(process, h.socketName);
        Settings settings;
        ASSERT_NO_FATAL_FAILURE(LoadSavedSettings(h.configFolder, settings));
    }
}

// Started with the terminal's signal ignored (as nohup starts it, or a shell
// its jobs in the background for Ctrl+C), the program keeps running when the
// terminal closes or Ctrl+C is pressed there, and still ends cleanly at the
// session's end, saving the settings.
TEST_F(RunningProgram, ATerminalSignalIgnoredAtTheStartStaysIgnored)
{
    for (const int signal : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const Home h = MakeHome("ignored" + std::to_string(signal));
        ASSERT_NO_FATAL_FAILURE(WriteSettings(h.configFolder, "", false));
        QProcess process;
        process.setProcessEnvironment(h.env);
        ReportReady(process);
        // In the child before the program runs: an ignored signal stays
        // ignored across exec.
        process.setChildProcessModifier([signal] { ::signal(signal, SIG_IGN); });
        QLocalSocket socket;
        ASSERT_TRUE(StartAndConnect(process, {}, h.socketName, socket))
            << process.readAllStandardError().toStdString();
        ASSERT_TRUE(WaitUntilReady(process)) << process.readAllStandardError().toStdString();

        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        // An exit would begin at once; none does, and the program answers.
        EXPECT_FALSE(process.waitForFinished(1000));
        ASSERT_NO_FATAL_FAILURE(Request(socket, h.socketName, "show\n"));
        ASSERT_TRUE(socket.waitForReadyRead(kExitMilliseconds));
        EXPECT_EQ(socket.readLine(), QByteArray("shown\n"));
        EXPECT_EQ(process.state(), QProcess::Running);

        ASSERT_NO_FATAL_FAILURE(AskToEnd(process, socket, h.socketName, {"SIGTERM", "", SIGTERM}));
        ExpectCleanExit(process, h.socketName);
        Settings settings;
        ASSERT_NO_FATAL_FAILURE(LoadSavedSettings(h.configFolder, settings));
    }
}

// Start-up shows a message for a broken item file; an exit asked for while
// that message is open ends the program, saves the settings, and leaves no
// process behind. Start-up goes no further: the last log is not loaded, the
// day's entry not added, nothing saved after the exit.
TEST_F(RunningProgram, AnExitWhileStartUpShowsAMessageEndsStartUp)
{
    const Ending ways[] = {
        {"SIGTERM", "", SIGTERM},          {"SIGHUP", "", SIGHUP},
        {"SIGINT", "", SIGINT},            {"exit request", "1024 98 99\n"},
        {"close request", "16 98 99\n"},
    };
    int n = 0;
    for (const Ending& way : ways) {
        SCOPED_TRACE(way.name);
        const Home h = MakeHome("message" + std::to_string(++n));
        testenv::WriteFile(h.configFolder + "UserItemDefs/broken.itemxml", "<Root><Activities>");
        const std::string log = h.home + "/diary.logxml";
        WriteLog(log);
        const std::string before = testenv::ReadFile(log);
        ASSERT_NO_FATAL_FAILURE(DailyPointsSettings(h.configFolder, log));

        QProcess process;
        process.setProcessEnvironment(h.env);
        ReportReady(process);
        QLocalSocket socket;
        ASSERT_TRUE(StartAndConnect(process, {}, h.socketName, socket))
            << process.readAllStandardError().toStdString();
        // The message is open: start-up is not over.
        QThread::msleep(500);
        process.waitForReadyRead(100);
        EXPECT_FALSE(process.readAllStandardOutput().contains("ready"));
        ASSERT_NO_FATAL_FAILURE(AskToEnd(process, socket, h.socketName, way));
        ExpectCleanExit(process, h.socketName);

        EXPECT_EQ(testenv::ReadFile(log), before);
        // Saved by the exit: start-up, which saves the settings once it has
        // credited the day, did not get so far.
        Settings settings;
        ASSERT_NO_FATAL_FAILURE(LoadSavedSettings(h.configFolder, settings));
        EXPECT_EQ(settings.lastLogFileName, log);
        EXPECT_EQ(settings.options.dailyPointsLastDate, "01/01/2000");
    }
}

// The session's end, the terminal closing or Ctrl+C, as start-up puts up the
// loading window of a long log: the signal is handled once start-up is over,
// in the main loop, and the exit runs then. The log is loaded once, the exit
// runs once, and it saves the settings. (The day's points are off: start-up
// then saves no settings of its own.)
TEST_F(RunningProgram, AnExitAsTheLoadingWindowShowsWaitsForTheLoad)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const Home h = MakeHome("loading" + std::to_string(signal));
        const std::string log = h.home + "/diary.logxml";
        WriteLog(log);
        ASSERT_NO_FATAL_FAILURE(WriteSettings(h.configFolder, log, false));
        QProcess process;
        UseDriver(process, h.env, {{"DRIVER_SPLASH", "1"}, {"DRIVER_SIGNAL", QString::number(signal)}});
        process.start();
        ASSERT_TRUE(process.waitForStarted(kStartMilliseconds));
        ExpectCleanExit(process, h.socketName);
        const std::string said = process.readAllStandardOutput().toStdString();
        const std::size_t loadBegins = said.find("load begins\n");
        ASSERT_NE(loadBegins, std::string::npos) << said;
        const std::size_t exitRuns = said.find("exit\n");
        ASSERT_NE(exitRuns, std::string::npos) << said;
        EXPECT_LT(loadBegins, exitRuns) << said;
        EXPECT_EQ(said.find("load begins\n", loadBegins + 1), std::string::npos) << said;
        EXPECT_EQ(said.find("exit\n", exitRuns + 1), std::string::npos) << said;
        Settings settings;
        ASSERT_NO_FATAL_FAILURE(LoadSavedSettings(h.configFolder, settings));
        EXPECT_EQ(settings.lastLogFileName, log);
        EXPECT_EQ(settings.recentLogs.Items(), std::vector<std::string>{log});
    }
}

// The log loads, but no save of it succeeds (also for root: its backup's
// name is a folder's); the day's entry the start added is not in it. Asked
// to end from outside, the program ends anyway, with the entries in a
// recovery file; the next start tells where they are.
TEST_F(RunningProgram, AnExitFromOutsideRecoversEntriesTheLogCannotTake)
{
    const Ending ways[] = {{"SIGTERM", "", SIGTERM}, {"exit request", "1024 98 99\n"}, {"close request", "16 98 99\n"}};
    int n = 0;
    for (const Ending& way : ways) {
        SCOPED_TRACE(way.name);
        const Home h = MakeHome("recover" + std::to_string(++n));
        DailyPointsSettings(h.configFolder);
        const std::string log = h.home + "/stick/diary.logxml";
        WriteLog(log);
        testenv::WriteFile(log + ".bak/keep", "x");
        const std::string before = testenv::ReadFile(log);

        QProcess process;
        process.setProcessEnvironment(h.env);
        ReportReady(process);
        QLocalSocket socket;
        ASSERT_TRUE(StartAndConnect(process, {QString::fromStdString(log)}, h.socketName, socket))
            << process.readAllStandardError().toStdString();
        ASSERT_TRUE(WaitUntilReady(process)) << process.readAllStandardError().toStdString();
        ASSERT_NO_FATAL_FAILURE(AskToEnd(process, socket, h.socketName, way));
        ExpectCleanExit(process, h.socketName);

        EXPECT_EQ(testenv::ReadFile(log), before);
        const std::vector<std::string> recovered = RecoveryFilesIn(h.configFolder);
        ASSERT_EQ(recovered.size(), 1u) << process.readAllStandardError().toStdString();
        const std::string bytes = testenv::ReadFile(recovered[0]);
        EXPECT_NE(bytes.find("<Label>Walk</Label>"), std::string::npos);
        EXPECT_NE(bytes.find("<DailyPoints>"), std::string::npos);
        EXPECT_NE(testenv::ReadFile(h.configFolder + "Tarnwick-recovered.txt").find(log), std::string::npos);

        // The next start (the log can be saved again) shows where the entries
        // are before its window; asked to end meanwhile, it ends, and the
        // note, not read, stays for the start after.
        std::filesystem::remove_all(log + ".bak");
        QProcess next;
        next.setProcessEnvironment(h.env);
        ReportReady(next);
        QLocalSocket again;
        ASSERT_TRUE(StartAndConnect(next, {}, h.socketName, again));
        QThread::msleep(500);
        next.waitForReadyRead(100);
        EXPECT_FALSE(next.readAllStandardOutput().contains("ready"));
        ASSERT_NO_FATAL_FAILURE(Request(again, h.socketName, "1024 98 99\n"));
        ExpectCleanExit(next, h.socketName);
        EXPECT_TRUE(testenv::PathExists(h.configFolder + "Tarnwick-recovered.txt"));
    }
}

// The item-definition editor is open with a change not saved when the
// program is ended: the change goes to a recovery file beside the log's, in
// the bytes a save writes, and the next start says where it is.
TEST_F(RunningProgram, AnExitWhileTheEditorHoldsChangesKeepsThemInARecoveryFile)
{
    struct Way {
        Ending ending;  // none: the tray's Exit is chosen
        bool trayExit = false;
        bool newFile = false;
    };
    const Way ways[] = {
        {{"SIGTERM", "", SIGTERM}},
        {{"exit request", "1024 98 99\n"}},
        {{"close request", "16 98 99\n"}},
        {{"the session's end", "17 0 0\n22 1 0\n16 0 0\n"}},
        {{"the tray's Exit", "", 0}, true},
        {{"a new file, never saved", "1024 98 99\n"}, false, true},
        {{"the terminal closed (SIGHUP)", "", SIGHUP}},
        {{"Ctrl+C in the terminal (SIGINT)", "", SIGINT}},
    };
    int n = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.ending.name);
        const Home h = MakeHome("editor" + std::to_string(++n));
        const std::string items = h.home + "/items/chores.itemxml";
        testfiles::ItemFile file;
        file.Activity({{"Label", "Sweep"}, {"Reward", "3 points"}, {"PointsPerUnit", "3"}});
        file.Write(items);
        const std::string before = testenv::ReadFile(items);

        QProcess process;
        std::map<QString, QString> steps = {{"DRIVER_EDIT", way.newFile ? "new" : QString::fromStdString(items)}};
        if (way.trayExit)
            steps["DRIVER_TRAY_EXIT"] = "1";
        UseDriver(process, h.env, steps);
        QLocalSocket socket;
        ASSERT_TRUE(StartAndConnect(process, {}, h.socketName, socket))
            << process.readAllStandardError().toStdString();
        QByteArray out;
        ASSERT_TRUE(WaitForLine(process, "editing", out)) << out.toStdString()
                                                           << process.readAllStandardError().toStdString();
        if (!way.trayExit) {
            ASSERT_NO_FATAL_FAILURE(AskToEnd(process, socket, h.socketName, way.ending));
        }
        ExpectCleanExit(process, h.socketName);
        const std::string errors = process.readAllStandardError().toStdString();

        EXPECT_EQ(testenv::ReadFile(items), before);
        const std::vector<std::string> recovered =
            FilesIn(h.configFolder, way.newFile ? "untitled-recovered-" : "chores-recovered-", ".itemxml");
        ASSERT_EQ(recovered.size(), 1u) << errors;
        EXPECT_NE(errors.find(recovered[0]), std::string::npos) << errors;
        const std::string bytes = testenv::ReadFile(recovered[0]);
        // The declaration a save writes, and the change.
        EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n", 0), 0u) << bytes;
        EXPECT_NE(bytes.find(way.newFile ? "<Label>New Item</Label>" : "<Label>Changed in the editor</Label>"),
                  std::string::npos)
            << bytes;
        const std::vector<RecoveryNote> notes = ReadRecoveryNotes(h.configFolder + "Tarnwick-recovered.txt");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].recoveredFile, recovered[0]);
        EXPECT_EQ(notes[0].originalFile, way.newFile ? "" : items);
        EXPECT_EQ(notes[0].kind, RecoveredKind::ItemFile);

        if (n > 1)
            continue;
        // The next start names the file in its message, once.
        QProcess next;
        UseDriver(next, h.env, {{"DRIVER_TELL_MESSAGES", "1"}});
        QLocalSocket again;
        ASSERT_TRUE(StartAndConnect(next, {}, h.socketName, again));
        QByteArray told;
        ASSERT_TRUE(WaitForLine(next, "ready", told)) << next.readAllStandardError().toStdString();
        EXPECT_NE(told.indexOf(QByteArray::fromStdString("The changes to " + items + " are in:|" + recovered[0])), -1)
            << told.toStdString();
        ASSERT_NO_FATAL_FAILURE(Request(again, h.socketName, "1024 98 99\n"));
        ExpectCleanExit(next, h.socketName);
        EXPECT_FALSE(testenv::PathExists(h.configFolder + "Tarnwick-recovered.txt"));
    }
}

TEST_F(RunningProgram, ASecondStartHandsOverToTheFirstAndEnds)
{
    ReportReady(program);
    QLocalSocket socket;
    ASSERT_TRUE(StartAndConnect({}, socket)) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitUntilReady(program));

    // The request a second start sends, and the running copy's answer.
    ASSERT_NO_FATAL_FAILURE(Request(socket, "show\n"));
    ASSERT_TRUE(socket.waitForReadyRead(kExitMilliseconds));
    EXPECT_EQ(socket.readLine(), QByteArray("shown\n"));

    other.setProcessEnvironment(main.env);
    ReportReady(other);
    other.setProgram(QStringLiteral(TARNWICK_BIN_DIR "/tarnwick"));
    other.start();
    ASSERT_TRUE(other.waitForFinished(kExitMilliseconds));
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 0);
    // It never started up: no ready line.
    EXPECT_FALSE(other.readAllStandardOutput().contains("ready"));
    EXPECT_EQ(program.state(), QProcess::Running);

    ExitThroughTheSocket();
}

// A copy of the program whose exit has begun: it holds the folder's lock and
// listens on its socket. To the first request it writes its answers, each
// after a pause; then, busy saving, it reads nothing more for a while, and is
// gone.
class EndingCopy {
public:
    struct Answer {
        int pauseMilliseconds;
        const char* line;
    };

    ~EndingCopy() { Join(); }

    void Start(const std::string& socketPath, std::vector<Answer> answers, int goneAfterMilliseconds)
    {
        std::string error;
        ASSERT_EQ(folderLock_.Acquire(socketPath + ".lock", error), platform::FileLock::Outcome::Acquired) << error;
        server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(server_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
        ASSERT_EQ(::bind(server_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(server_, 8), 0);
        thread_ = std::thread([this, socketPath, answers = std::move(answers), goneAfterMilliseconds] {
            // A start that never asks leaves the test failing, not hanging.
            pollfd waiting{server_, POLLIN, 0};
            const int peer = ::poll(&waiting, 1, kAskedWithinMilliseconds) == 1 ? ::accept(server_, nullptr, nullptr) : -1;
            // The whole request line, so that closing leaves nothing unread.
            std::string request;
            char buffer[4096];
            ssize_t got = 0;
            while (peer >= 0 && request.find('\n') == std::string::npos &&
                   (got = ::read(peer, buffer, sizeof buffer)) > 0)
                request.append(buffer, static_cast<std::size_t>(got));
            for (const Answer& answer : answers) {
                std::this_thread::sleep_for(std::chrono::milliseconds(answer.pauseMilliseconds));
                const std::string line = std::string(answer.line) + "\n";
                if (peer >= 0)
                    static_cast<void>(::write(peer, line.data(), line.size()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(goneAfterMilliseconds));
            if (peer >= 0)
                ::close(peer);
            ::unlink(socketPath.c_str());
            ::close(server_);
            folderLock_.Release();
        });
    }

    void Join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    static constexpr int kAskedWithinMilliseconds = 60000;

    platform::FileLock folderLock_;
    int server_ = -1;
    std::thread thread_;
};

// A copy whose exit has begun says so once, then answers nothing while it
// saves: a second start waits for it to end and then runs in its place.
TEST_F(RunningProgram, ASecondStartWaitsForACopyBusyEnding)
{
    EndingCopy ending;
    ASSERT_NO_FATAL_FAILURE(ending.Start(socketName.toStdString(), {{0, "exiting"}}, 1500));
    ReportReady(program);
    program.start();
    const bool ready = program.waitForStarted(kStartMilliseconds) && WaitUntilReady(program);
    ending.Join();
    ASSERT_TRUE(ready) << program.readAllStandardError().toStdString();
    ExitThroughTheSocket();
}

// The running copy took a second start's log, asked its user something for
// long, and then began its exit: the second start's wait for it counts from
// its answer that it is ending, and the second start then opens the log in
// its place.
TEST_F(RunningProgram, ASecondStartWaitsForAnEndingCopyFromItsAnswer)
{
    const std::string log = dir.file("logs/wanted.logxml");
    WriteLog(log);
    EndingCopy ending;
    // The question takes longer than the whole wait for an ending copy, which
    // would be over before the answer if it counted from the request; the
    // copy is gone soon after the answer, well within the wait counted from
    // there, however late its thread wakes.
    ASSERT_NO_FATAL_FAILURE(ending.Start(socketName.toStdString(), {{0, "opening"}, {12000, "exiting"}}, 500));
    UseDriver(program, main.env, {{"DRIVER_ENDING_WAIT", "10000"}, {"DRIVER_TELL_MESSAGES", "1"}});
    program.setArguments({QString::fromStdString(log)});
    program.start();
    QByteArray out;
    const bool ready = program.waitForStarted(kStartMilliseconds) && WaitForLine(program, "ready", out);
    ending.Join();
    ASSERT_TRUE(ready) << out.toStdString() << program.readAllStandardError().toStdString();
    // The log is open there.
    EXPECT_TRUE(testenv::PathExists(TDataForm::LogLockPath(log)));
    ExitThroughTheSocket();
    Settings settings;
    ASSERT_TRUE(LoadSettingsFile(main.configFolder + "Tarnwick.ini", settings));
    EXPECT_EQ(settings.lastLogFileName, log);
}

// A second start with a log on its command line: the running copy opens it
// as File, Open Different Diary Log File would, or says why it did not, and
// the second start tells which on its standard error and ends.
TEST_F(RunningProgram, ASecondStartWithALogHasTheRunningCopyOpenIt)
{
    const std::string first = dir.file("logs/first.logxml");
    // Any bytes a path may hold reach the running copy.
    const std::string second = dir.file("logs/second 100%\nlog \xc3\xa9.logxml");
    const std::string held = dir.file("logs/held.logxml");
    for (const std::string& log : {first, second, held})
        WriteLog(log);
    // Another copy of the program has this one open.
    platform::FileLock otherCopy;
    std::string error;
    ASSERT_EQ(otherCopy.Acquire(TDataForm::LogLockPath(held), error), platform::FileLock::Outcome::Acquired);

    ReportReady(program);
    QLocalSocket socket;
    ASSERT_TRUE(StartAndConnect({QString::fromStdString(first)}, socket))
        << program.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitUntilReady(program));

    // Each second start ends by itself, having told what the running copy answered.
    const auto secondStart = [this](const QString& argument) {
        QProcess start;
        start.setProcessEnvironment(main.env);
        start.setWorkingDirectory(QString::fromStdString(dir.file("logs")));
        start.setProgram(QStringLiteral(TARNWICK_BIN_DIR "/tarnwick"));
        start.setArguments({argument});
        start.start();
        EXPECT_TRUE(start.waitForFinished(kExitMilliseconds));
        EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(start.exitCode(), 0);
        return start.readAllStandardError().toStdString();
    };
    // A path relative to the second start's folder, made absolute there.
    const std::string opened = secondStart(QString::fromStdString(second.substr(second.rfind('/') + 1)));
    EXPECT_NE(opened.find("Tarnwick is running already: it has opened " + second + "."), std::string::npos) << opened;
    const std::string folder = secondStart(QString::fromStdString(dir.file("logs")));
    EXPECT_NE(folder.find("is a folder, not a file"), std::string::npos) << folder;
    const std::string refused = secondStart(QString::fromStdString(held));
    EXPECT_NE(refused.find("did not open " + held + ": another copy of Tarnwick has it open."), std::string::npos)
        << refused;
    // The running copy shows why in a message, which is open now: nothing
    // more is opened until it is closed.
    const std::string busy = secondStart(QString::fromStdString(first));
    EXPECT_NE(busy.find("did not open " + first + ": a dialog or a menu is open there."), std::string::npos) << busy;
    // A path that names nothing is not handed on; the second start says why.
    const std::string missing = dir.file("logs/missing.logxml");
    const std::string nothing = secondStart(QString::fromStdString(missing));
    EXPECT_NE(nothing.find("Tarnwick: The Diary Log File " + missing +
                           " named on the command line could not be found (it may be on a drive that is not "
                           "connected), so it was not opened."),
              std::string::npos)
        << nothing;

    EXPECT_EQ(program.state(), QProcess::Running);
    ExitThroughTheSocket();
    Settings settings;
    ASSERT_TRUE(LoadSettingsFile(main.configFolder + "Tarnwick.ini", settings));
    EXPECT_EQ(settings.lastLogFileName, second);
    EXPECT_FALSE(testenv::PathExists(second + ".lock"));
}

// Two copies with configuration folders of their own (as a portable copy
// beside an installed one) and one log: the copy that opened it first is the
// only one that writes it.
TEST_F(RunningProgram, TwoCopiesNeverWriteOneLog)
{
    const std::string log = dir.file("shared/diary.logxml");
    WriteLog(log);
    const std::string before = testenv::ReadFile(log);
    ReportReady(program);
    QLocalSocket first;
    ASSERT_TRUE(StartAndConnect({QString::fromStdString(log)}, first)) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitUntilReady(program));

    // The second would add the day's entry to the log if it could open it.
    const Home second = MakeHome("second");
    DailyPointsSettings(second.configFolder);
    other.setProcessEnvironment(second.env);
    QLocalSocket socket;
    ASSERT_TRUE(StartAndConnect(other, {QString::fromStdString(log)}, second.socketName, socket))
        << other.readAllStandardError().toStdString();
    // It tells the user (its start-up waits on that message) and is asked to end.
    QThread::msleep(1000);
    ASSERT_NO_FATAL_FAILURE(Request(socket, second.socketName, "1024 98 99\n"));
    ExpectCleanExit(other, second.socketName);
    EXPECT_EQ(testenv::ReadFile(log), before);

    ExitThroughTheSocket();
    EXPECT_FALSE(testenv::PathExists(log + ".lock"));

    // Once the first has ended, the second opens the log and adds the day's entry.
    ReportReady(other);
    QLocalSocket later;
    ASSERT_TRUE(StartAndConnect(other, {QString::fromStdString(log)}, second.socketName, later));
    ASSERT_TRUE(WaitUntilReady(other)) << other.readAllStandardError().toStdString();
    ASSERT_NO_FATAL_FAILURE(Request(later, second.socketName, "1024 98 99\n"));
    ExpectCleanExit(other, second.socketName);
    EXPECT_NE(testenv::ReadFile(log).find("<DailyPoints>"), std::string::npos);
}

// A pipe planted at the log's lock file keeps the lock from being taken: the
// program never writes the log without it (the day's entry does not go in).
TEST_F(RunningProgram, APipeAtTheLogsLockKeepsTheLogAsItIs)
{
    const std::string log = dir.file("shared/diary.logxml");
    WriteLog(log);
    const std::string before = testenv::ReadFile(log);
    ASSERT_EQ(::mkfifo((log + ".lock").c_str(), 0600), 0);
    DailyPointsSettings(main.configFolder);
    QLocalSocket socket;
    ASSERT_TRUE(StartAndConnect({QString::fromStdString(log)}, socket)) << program.readAllStandardError().toStdString();
    // It tells the user (its start-up waits on that message) and is asked to end.
    QThread::msleep(1000);
    ASSERT_NO_FATAL_FAILURE(Request(socket, "1024 98 99\n"));
    ExpectCleanExit();
    EXPECT_EQ(testenv::ReadFile(log), before);
    struct stat st {};
    ASSERT_EQ(::lstat((log + ".lock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Connections that say nothing never stop the socket: with the program's file
// limit a little above what it uses, more idle connections than it could
// ever hold, and then an exit request that still ends it.
TEST_F(RunningProgram, ManyIdleConnectionsThenAnExitRequest)
{
    constexpr int kIdle = 1100;
    rlimit own {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_cur < kIdle + 100) {
        rlimit raised = own;
        raised.rlim_cur = std::min<rlim_t>(own.rlim_max, kIdle + 200);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
        if (raised.rlim_cur < kIdle + 100)
            GTEST_SKIP() << "this test cannot hold " << kIdle << " connections";
    }
    ASSERT_NO_FATAL_FAILURE(WriteSettings(main.configFolder, "", false));
    ReportReady(program);
    QLocalSocket socket;
    ASSERT_TRUE(StartAndConnect({}, socket)) << program.readAllStandardError().toStdString();
    ASSERT_TRUE(WaitUntilReady(program));
    socket.abort();

    // The program may open only a few more files than it has open now.
    const pid_t pid = static_cast<pid_t>(program.processId());
    std::error_code error;
    const auto open = std::distance(std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error),
                                    std::filesystem::directory_iterator());
    rlimit low {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &low), 0);
    low.rlim_cur = static_cast<rlim_t>(open) + 12;
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0);

    std::vector<int> idle;
    const std::string path = socketName.toStdString();
    QDeadlineTimer deadline(kExitMilliseconds);
    while (static_cast<int>(idle.size()) < kIdle && !deadline.hasExpired()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            idle.push_back(fd);
            continue;
        }
        // The backlog is full for a moment; never a socket that is gone.
        const int code = errno;
        ::close(fd);
        ASSERT_EQ(code, EAGAIN) << std::strerror(code);
        QThread::msleep(1);
    }
    EXPECT_EQ(static_cast<int>(idle.size()), kIdle);

    ExitThroughTheSocket();
    // Descriptors were left for the exit's saves.
    SCOPED_TRACE(program.readAllStandardError().toStdString());
    Settings settings;
    ASSERT_NO_FATAL_FAILURE(LoadSavedSettings(main.configFolder, settings));
    for (const int fd : idle)
        ::close(fd);
}

// Without a runtime folder of the user's own, the socket lies in the
// program's private cache folder, never in a folder others share.
TEST_F(RunningProgram, WithoutARuntimeFolderTheSocketStaysInTheUsersOwnFolder)
{
    const std::string tmp = dir.file("tmp");
    QDir().mkpath(QString::fromStdString(tmp));
    const std::string shared = dir.file("shared-runtime");
    QDir().mkpath(QString::fromStdString(shared));
    ::chmod(shared.c_str(), 0777);
    const QString privateSocket =
        QString::fromStdString(home + "/.cache/Tarnwick/") + QStringLiteral("Tarnwick-%1").arg(::getuid());
    for (const std::string& runtime : {std::string(), shared}) {
        SCOPED_TRACE(runtime);
        QProcessEnvironment env = main.env;
        if (runtime.empty())
            env.remove("XDG_RUNTIME_DIR");
        else
            env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("TMPDIR", QString::fromStdString(tmp));
        program.setProcessEnvironment(env);
        QLocalSocket socket;
        ASSERT_TRUE(StartAndConnect(program, {}, privateSocket, socket)) << program.readAllStandardError().toStdString();
        EXPECT_EQ(ProgramFilesBelow(tmp), 0);
        EXPECT_EQ(ProgramFilesBelow(shared), 0);
        ASSERT_NO_FATAL_FAILURE(Send(socket, "1024 98 99\n"));
        ExpectCleanExit(program, privateSocket);
    }

    // A cache folder others may write is not used: no socket at all, and the
    // program still runs and ends on SIGTERM.
    ::chmod((home + "/.cache/Tarnwick").c_str(), 0777);
    QProcessEnvironment env = main.env;
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", QString::fromStdString(tmp));
    program.setProcessEnvironment(env);
    ReportReady(program);
    program.setArguments({});
    program.start();
    ASSERT_TRUE(WaitUntilReady(program)) << program.readAllStandardError().toStdString();
    EXPECT_FALSE(testenv::PathExists(privateSocket.toStdString()));
    EXPECT_EQ(ProgramFilesBelow(tmp), 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ExpectCleanExit(program, privateSocket);
    EXPECT_NE(program.readAllStandardError().toStdString().find("can be written by other users"), std::string::npos);
}

}  // namespace
