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
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnvironment.h"

class RunningProgram : public ::testing::Test {
protected:
    // Generous: a loaded CI machine may take long to start a Qt program.
    static constexpr int kStartMilliseconds = 60000;
    static constexpr int kExitMilliseconds = 60000;

    void SetUp() override
    {
        home = dir.file("home");
        const std::string runtime = dir.file("runtime");
        QDir().mkpath(QString::fromStdString(home + "/.config"));
        QDir().mkpath(QString::fromStdString(home + "/.local/share"));
        QDir().mkpath(QString::fromStdString(home + "/.cache"));
        QDir().mkpath(QString::fromStdString(runtime));
        ::chmod(runtime.c_str(), 0700);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/.config"));
        env.insert("XDG_DATA_HOME", QString::fromStdString(home + "/.local/share"));
        env.insert("XDG_CACHE_HOME", QString::fromStdString(home + "/.cache"));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.insert("TARNWICK_REGISTRY_FILE", QString::fromStdString(dir.file("registry.ini")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(TARNWICK_BIN_DIR "/tarnwick"));
        socketName = QString::fromStdString(runtime) + QStringLiteral("/Tarnwick-%1").arg(::getuid());
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(kExitMilliseconds);
        }
    }

    // Starts the program and waits until its socket answers.
    bool StartAndConnect(const QStringList& arguments, QLocalSocket& socket)
    {
        program.setArguments(arguments);
        program.start();
        if (!program.waitForStarted(kStartMilliseconds))
            return false;
        QDeadlineTimer deadline(kStartMilliseconds);
        while (!deadline.hasExpired()) {
            if (program.state() == QProcess::NotRunning)
                return false;
            socket.connectToServer(socketName);
            if (socket.waitForConnected(1000))
                return true;
            socket.abort();
            QThread::msleep(50);
        }
        return false;
    }

    void Send(QLocalSocket& socket, const QByteArray& bytes)
    {
        socket.write(bytes);
        ASSERT_TRUE(socket.waitForBytesWritten(kExitMilliseconds));
    }

    void ExpectCleanExit()
    {
        ASSERT_TRUE(program.waitForFinished(kExitMilliseconds)) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        // The socket goes with the program.
        EXPECT_FALSE(testenv::PathExists(socketName.toStdString()));
    }

    testenv::TempDir dir;
    std::string home;
    QProcess program;
    QString socketName;
};
