/*
 * Test entry point that isolates HOME and the XDG folders before any test runs.
 */
#include "TestEnvironment.h"

#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    testenv::IsolateHome();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
