/*
 * Tests IsExecutableFile and StartDetachedProgram with shell scripts written into a temporary
 * folder. A started program proves it ran by writing a record file that the test waits for,
 * because nothing waits for the program itself. Afterwards waitpid(-1, WNOHANG) failing with
 * ECHILD shows that no child of the test process is left to reap. Failures report their errno
 * through an optional int pointer.
 */
#include "ProcessStart.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Writes a /bin/sh script and sets its mode, executable (0755) unless told otherwise, and returns
// the path.
std::string Script(const std::string& path, const std::string& body, fs::perms perms = fs::perms(0755))
{
    testenv::WriteFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, perms);
    return path;
}

TEST(IsExecutableFile, RegularFilesWithTheRightToRun)
{
    testenv::TempDir dir;
    const std::string tool = Script(dir.file("tool"), "exit 0\n");
    Script(dir.file("plain"), "exit 0\n", fs::perms(0644));
    fs::create_symlink(tool, dir.file("link"));
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    EXPECT_TRUE(platform::IsExecutableFile(tool));
    EXPECT_TRUE(platform::IsExecutableFile(dir.file("link")));
    // A file without execute rights, a folder, a dangling link, a missing file and the empty path
    // are all refused.
    for (const std::string& path : {dir.file("plain"), dir.path(), dir.file("dangling"), dir.file("missing"), std::string()})
        EXPECT_FALSE(platform::IsExecutableFile(path)) << path;
}

TEST(StartDetachedProgram, ArgumentsAsGivenInTheWorkingFolderAndNoChildLeft)
{
    testenv::TempDir dir;
    const std::string record = dir.file("record.txt");
    // The script prints each argument in brackets and then its physical working folder into a
    // ".tmp" file, then renames it, so the record appears complete and WaitForPath never reads it
    // half-written.
    const std::string tool = Script(dir.file("tool"), "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + record +
                                                          ".tmp'\npwd -P >> '" + record + ".tmp'\nmv '" + record +
                                                          ".tmp' '" + record + "'\n");
    const std::string folder = dir.file("work folder");
    fs::create_directory(folder);

    int error = -1;
    // A space, quotes, "$HOME" and an empty argument arrive literally, with no shell expansion and
    // no argument dropped.
    ASSERT_TRUE(platform::StartDetachedProgram(tool, {"a b", "\"q\"", "$HOME", ""}, folder, &error));
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(testenv::WaitForPath(record));
    EXPECT_EQ(testenv::ReadFile(record), "[a b]\n[\"q\"]\n[$HOME]\n[]\n" + fs::canonical(folder).string() + "\n");
    errno = 0;
    // ECHILD means no child of this process remains, so the started program was not left as this
    // process's child.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartDetachedProgram, RelativePathIsTakenFromTheCurrentFolder)
{
    testenv::TempDir dir;
    const std::string record = dir.file("record.txt");
    Script(dir.file("tool"), "pwd -P > '" + record + "'\n");
    const std::string folder = dir.file("elsewhere");
    fs::create_directory(folder);
    testenv::ScopedWorkingFolder cwd(dir.path());
    ASSERT_TRUE(cwd.ok());
    // "tool" is found in the current folder dir, not in the folder it is started in.
    ASSERT_TRUE(platform::StartDetachedProgram("tool", {}, folder));
    ASSERT_TRUE(testenv::WaitForPath(record));
}

TEST(StartDetachedProgram, FailuresAreReportedWithTheirCause)
{
    testenv::TempDir dir;
    const std::string tool = Script(dir.file("tool"), "exit 0\n");
    const std::string badInterpreter = dir.file("bad-interpreter");
    testenv::WriteFile(badInterpreter, "#!/nonexistent/interpreter\n");
    fs::permissions(badInterpreter, fs::perms(0755));
    struct Case {
        std::string program;
        std::string folder;
        int error;
    };
    // A bad interpreter fails with ENOENT like a missing file, a file without execute rights with
    // EACCES, a missing working folder with ENOENT, and an empty program with ENOENT.
    const Case cases[] = {
        {dir.file("missing"), dir.path(), ENOENT},
        {Script(dir.file("plain"), "exit 0\n", fs::perms(0644)), dir.path(), EACCES},
        {badInterpreter, dir.path(), ENOENT},
        {tool, dir.file("no-such-folder"), ENOENT},
        {std::string(), dir.path(), ENOENT},
    };
    for (const Case& c : cases) {
        int error = 0;
        EXPECT_FALSE(platform::StartDetachedProgram(c.program, {}, c.folder, &error)) << c.program;
        EXPECT_EQ(error, c.error) << c.program;
    }
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
