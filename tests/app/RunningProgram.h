#pragma once

// The built program started as a separate process, with a home and runtime
// folder of its own, and reached through its local socket the way other
// programs reach it.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnvironment.h"

// Asks the program to say on its standard output when start-up is over.
inline void ReportReady(QProcess& process)
{
    QProcessEnvironment env = process.processEnvironment();
    env.insert("TARNWICK_READY_FD", "1");
    process.setProcessEnvironment(env);
}

// Reads the process's standard output into out until it holds line.
inline bool WaitForLine(QProcess& process, const QByteArray& line, QByteArray& out)
{
    QDeadlineTimer deadline(60000);
    while (!out.contains(line + '\n')) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    return true;
}

inline bool WaitUntilReady(QProcess& process)
{
    QByteArray out;
    return WaitForLine(process, "ready", out);
}

class RunningProgram : public ::testing::Test {
protected:
    // Generous: a loaded CI machine may take long to start a Qt program.
    static constexpr int kStartMilliseconds = 60000;
    static constexpr int kExitMilliseconds = 60000;

    // A home of its own: its XDG folders, its runtime folder (mode 0700), the
    // program's environment there, its configuration folder (no
    // user-dirs.dirs: the documents folder is $HOME/Documents) and the socket
    // the program listens on.
    struct Home {
        std::string home;
        std::string runtime;
        std::string configFolder;
        QProcessEnvironment env;
        QString socketName;
    };

    Home MakeHome(const std::string& name)
    {
        Home h;
        h.home = dir.file(name);
        h.runtime = dir.file(name + "-runtime");
        h.configFolder = h.home + "/Documents/Halvane/Tarnwick/";
        QDir().mkpath(QString::fromStdString(h.home + "/.config"));
        QDir().mkpath(QString::fromStdString(h.home + "/.local/share"));
        QDir().mkpath(QString::fromStdString(h.home + "/.cache"));
        QDir().mkpath(QString::fromStdString(h.runtime));
        ::chmod(h.runtime.c_str(), 0700);
        h.env = QProcessEnvironment::systemEnvironment();
        h.env.insert("HOME", QString::fromStdString(h.home));
        h.env.insert("XDG_CONFIG_HOME", QString::fromStdString(h.home + "/.config"));
        h.env.insert("XDG_DATA_HOME", QString::fromStdString(h.home + "/.local/share"));
        h.env.insert("XDG_CACHE_HOME", QString::fromStdString(h.home + "/.cache"));
        h.env.insert("XDG_RUNTIME_DIR", QString::fromStdString(h.runtime));
        h.env.insert("TARNWICK_REGISTRY_FILE", QString::fromStdString(dir.file("registry.ini")));
        h.env.insert("QT_QPA_PLATFORM", "offscreen");
        h.socketName = QString::fromStdString(h.runtime) + QStringLiteral("/Tarnwick-%1").arg(::getuid());
        return h;
    }

    void SetUp() override
    {
        main = MakeHome("home");
        home = main.home;
        socketName = main.socketName;
        program.setProcessEnvironment(main.env);
        program.setProgram(QStringLiteral(TARNWICK_BIN_DIR "/tarnwick"));
    }

    void TearDown() override
    {
        for (QProcess* p : {&program, &other}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(kExitMilliseconds);
            }
        }
    }

    // Starts a process of the program (the built program unless the process
    // names another) and waits until the socket answers.
    static bool StartAndConnect(QProcess& process, const QStringList& arguments, const QString& name,
                                QLocalSocket& socket)
    {
        if (process.program().isEmpty())
            process.setProgram(QStringLiteral(TARNWICK_BIN_DIR "/tarnwick"));
        process.setArguments(arguments);
        process.start();
        if (!process.waitForStarted(kStartMilliseconds))
            return false;
        QDeadlineTimer deadline(kStartMilliseconds);
        while (!deadline.hasExpired()) {
            if (process.state() == QProcess::NotRunning)
                return false;
            socket.connectToServer(name);
            if (socket.waitForConnected(1000))
                return true;
            socket.abort();
            QThread::msleep(50);
        }
        return false;
    }

    bool StartAndConnect(const QStringList& arguments, QLocalSocket& socket)
    {
        return StartAndConnect(program, arguments, socketName, socket);
    }

    static void Send(QLocalSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        ASSERT_TRUE(socket.waitForBytesWritten(kExitMilliseconds));
    }

    // Sends bytes to the program listening at name on a connection made now,
    // which socket holds from then on. The program drops a connection left
    // idle for a few seconds: one made before a test waited on something
    // else (start-up, a second start) may be gone on a loaded machine.
    static void Request(QLocalSocket& socket, const QString& name, const QByteArray& bytes)
    {
        socket.abort();
        socket.connectToServer(name);
        ASSERT_TRUE(socket.waitForConnected(kStartMilliseconds)) << socket.errorString().toStdString();
        ASSERT_NO_FATAL_FAILURE(Send(socket, bytes));
    }

    void Request(QLocalSocket& socket, const QByteArray& bytes) { Request(socket, socketName, bytes); }

    // A way other programs ask the running program to end: a request line
    // through its socket, or, with no line, a signal.
    struct Ending {
        const char* name;
        QByteArray request;
        int signal = 0;
    };

    static void AskToEnd(QProcess& process, QLocalSocket& socket, const QString& name, const Ending& ending)
    {
        if (ending.request.isEmpty()) {
            ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), ending.signal), 0);
        } else {
            ASSERT_NO_FATAL_FAILURE(Request(socket, name, ending.request));
        }
    }

    // The process ends by itself, cleanly, and its socket goes with it.
    static void ExpectCleanExit(QProcess& process, const QString& name)
    {
        ASSERT_TRUE(process.waitForFinished(kExitMilliseconds)) << process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_FALSE(testenv::PathExists(name.toStdString()));
    }

    void ExpectCleanExit() { ExpectCleanExit(program, socketName); }

    // Asks the running program for its real exit through its socket, as
    // another program does, and expects it to end cleanly.
    void ExitThroughTheSocket()
    {
        QLocalSocket socket;
        ASSERT_NO_FATAL_FAILURE(Request(socket, "1024 98 99\n"));
        ExpectCleanExit();
    }

    testenv::TempDir dir;
    Home main;
    std::string home;
    QProcess program;
    // A second copy, for the tests of two.
    QProcess other;
    QString socketName;
};
