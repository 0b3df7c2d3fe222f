/*
 * Checks that ProgramPath is the absolute path of this very test binary, and that CurrentFolder
 * follows a change of working folder.
 */
#include "ProgramPath.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(ProgramPath, IsTheRunningExecutable)
{
    const std::string path = platform::ProgramPath();
    EXPECT_EQ(path, fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(fs::path(path).filename(), "test_platform_program_path");
    EXPECT_EQ(path.front(), '/');
}

TEST(CurrentFolder, FollowsTheWorkingFolder)
{
    testenv::TempDir dir;
    EXPECT_EQ(platform::CurrentFolder(), fs::current_path().string());
    testenv::ScopedWorkingFolder cwd(dir.path());
    ASSERT_TRUE(cwd.ok());
    // Compared canonically, since the temporary folder's path may pass through links.
    EXPECT_EQ(platform::CurrentFolder(), fs::canonical(dir.path()).string());
}

}  // namespace
