// Starts the built program as a separate process, with a home and runtime
// folder of its own, and asks it to end the way other programs do.
#include <QLocalSocket>
#include <csignal>
#include <gtest/gtest.h>

#include "RunningProgram.h"

namespace {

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

TEST_F(RunningProgram, TerminateSignalEndsTheSession)
{
    QLocalSocket socket;
    ASSERT_TRUE(StartAndConnect({}, socket)) << program.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ExpectCleanExit();
}

// Start-up shows a message for a broken item file; an exit asked for while
// that message is open ends the program, saves the settings, and leaves no
// process behind.
TEST_F(RunningProgram, ExitRequestWhileStartUpShowsAMessage)
{
    const std::string config = home + "/Documents/Halvane/Tarnwick/";
    testenv::WriteFile(config + "UserItemDefs/broken.itemxml", "<Root><Activities>");
    QLocalSocket socket;
    ASSERT_TRUE(StartAndConnect({}, socket)) << program.readAllStandardError().toStdString();
    Send(socket, "1024 98 99\n");
    ExpectCleanExit();
    EXPECT_TRUE(testenv::PathExists(config + "Tarnwick.ini"));
}

}  // namespace
