/*
 * Isolates the home folder, selects Qt's offscreen platform unless one is already set, then runs
 * every test.
 */
#include "TestEnvironment.h"

#include <QApplication>
#include <cstdlib>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testenv::IsolateHome();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
