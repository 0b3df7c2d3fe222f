/*
 * Checks the lock file that lets one holder at a time in, and the checks made on private folders.
 * FileLock::Acquire answers Acquired, HeldElsewhere or Failed with an error text. The file exists
 * while the lock is held, and Release removes it. The lock is an flock on the open file, so a
 * second FileLock in the same process is refused just as another process would be, and the kernel
 * drops it when the holder exits. MakePrivateFolder and FolderOpenToOthers judge a folder by its
 * owner and by who else may write it. Cases that need another owner run only as root.
 */
#include "FileLock.h"
#include "SpecialFolders.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using platform::FileLock;
using Outcome = platform::FileLock::Outcome;

namespace {

TEST(FileLock, OneHolderAtATimeAndTheFileGoesWithTheLock)
{
    testenv::TempDir dir;
    const std::string path = dir.file("diary.logxml.lock");
    std::string error;
    FileLock first;
    ASSERT_EQ(first.Acquire(path, error), Outcome::Acquired) << error;
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(first.Path(), path);
    EXPECT_TRUE(testenv::PathExists(path));

    // flock belongs to the open file, so a second object in this process is
    // refused as another process would be.
    FileLock second;
    EXPECT_EQ(second.Acquire(path, error), Outcome::HeldElsewhere);
    EXPECT_FALSE(second.Held());

    // A moved lock is still held, by its new owner only.
    FileLock moved = std::move(first);
    EXPECT_FALSE(first.Held());
    EXPECT_TRUE(moved.Held());
    EXPECT_EQ(second.Acquire(path, error), Outcome::HeldElsewhere);

    moved.Release();
    EXPECT_FALSE(testenv::PathExists(path));
    // The lock is free again at once.
    EXPECT_EQ(second.Acquire(path, error), Outcome::Acquired);
}

TEST(FileLock, AHolderThatDiedLeavesNoLockBehind)
{
    testenv::TempDir dir;
    const std::string path = dir.file("x.lock");
    // A child process takes the lock and exits without releasing it. The parent then checks that
    // the kernel dropped the lock.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string childError;
        FileLock lock;
        // Killed in effect: no release, no destructor.
        ::_exit(lock.Acquire(path, childError) == Outcome::Acquired ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // A lock file left behind must not block the next holder by its presence alone.
    ASSERT_TRUE(testenv::PathExists(path));  // the file stays, its lock does not

    std::string error;
    FileLock lock;
    EXPECT_EQ(lock.Acquire(path, error), Outcome::Acquired) << error;
}

TEST(FileLock, ReleaseNeverRemovesAnotherHoldersFile)
{
    testenv::TempDir dir;
    const std::string path = dir.file("x.lock");
    std::string error;
    FileLock old;
    ASSERT_EQ(old.Acquire(path, error), Outcome::Acquired);
    // Someone removes the file; the next holder makes a new one.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    FileLock next;
    ASSERT_EQ(next.Acquire(path, error), Outcome::Acquired);
    // The file old made is gone, so its Release must not unlink the one that now belongs to next.
    // third being refused shows that next still holds it.
    old.Release();
    EXPECT_TRUE(testenv::PathExists(path));
    FileLock third;
    EXPECT_EQ(third.Acquire(path, error), Outcome::HeldElsewhere);
}

TEST(FileLock, NamesThatAreNoPlainFileAreRefusedWithoutWaiting)
{
    testenv::TempDir dir;
    testenv::WriteFile(dir.file("plain.txt"), "x");
    // A fifo, a folder, a link to a missing name and a link to a plain file must all be refused as
    // a lock file.
    ASSERT_EQ(::mkfifo(dir.file("fifo.lock").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.lock"));
    std::filesystem::create_symlink(dir.file("elsewhere.lock"), dir.file("link.lock"));
    std::filesystem::create_symlink(dir.file("plain.txt"), dir.file("filelink.lock"));
    // Only root can give a file away; as another user the case cannot be made.
    const bool root = testenv::RunningAsRoot();
    testenv::WriteFile(dir.file("foreign.lock"), "");
    if (root) {
        ASSERT_EQ(::chown(dir.file("foreign.lock").c_str(), 65534, 65534), 0);
    }
    struct Case {
        std::string path;
        const char* says;
    };
    // Links are refused whether their target is missing or an ordinary file.
    const Case cases[] = {
        {"", "has no name"},
        {dir.file("plain.txt/below.lock"), "cannot be made or opened"},  // under a file: even root fails
        {dir.file("fifo.lock"), "is not a regular file"},
        {dir.file("folder.lock"), "cannot be made or opened"},
        {dir.file("link.lock"), "cannot be made or opened"},
        {dir.file("filelink.lock"), "cannot be made or opened"},
    };
    // Opening a fifo can wait until its other end is used. Every case here must return without
    // that wait.
    testenv::FailIfStuck guard(20);
    for (const Case& c : cases) {
        std::string error;
        FileLock lock;
        EXPECT_EQ(lock.Acquire(c.path, error), Outcome::Failed) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
        EXPECT_FALSE(lock.Held());
    }
    // The link's target was never made.
    EXPECT_FALSE(testenv::PathExists(dir.file("elsewhere.lock")));

    std::string error;
    FileLock lock;
    // As root the file really belongs to another user and is refused. Otherwise chown was skipped,
    // the file is the test user's own, and the lock is taken.
    if (root) {
        EXPECT_EQ(lock.Acquire(dir.file("foreign.lock"), error), Outcome::Failed);
        EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
    } else {
        EXPECT_EQ(lock.Acquire(dir.file("foreign.lock"), error), Outcome::Acquired) << error;
    }
}

// ---- the user's private folders ------------------------------------------------------

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    // lstat reports a link's own mode. The 07777 mask keeps the sticky, setuid and setgid bits, so
    // 01777 can be compared. A missing path gives 0.
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(PrivateFolder, MadeOrTightenedWhenItIsTheUsersOwnElseRefused)
{
    testenv::TempDir dir;
    std::string error;
    const std::string made = dir.file("made");
    ASSERT_TRUE(platform::MakePrivateFolder(made, error)) << error;
    EXPECT_EQ(ModeOf(made), 0700u);

    // Others may enter it: made private.
    ASSERT_EQ(::chmod(made.c_str(), 0755), 0);
    // A folder of the user's own that others can read and enter is tightened to 0700 and accepted.
    EXPECT_TRUE(platform::MakePrivateFolder(made, error)) << error;
    EXPECT_EQ(ModeOf(made), 0700u);

    std::filesystem::create_directory(dir.file("shared"));
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 01777), 0);
    std::filesystem::create_directory(dir.file("target"));
    std::filesystem::create_directory_symlink(dir.file("target"), dir.file("link"));
    testenv::WriteFile(dir.file("file"), "x");
    struct Case {
        std::string folder;
        const char* says;
    };
    // These folders are refused rather than changed: one every user may write, a link even to a
    // folder, a file, a path below a file, and a relative path.
    const Case cases[] = {
        {dir.file("shared"), "can be written by other users"},
        {dir.file("link"), "is not a folder"},
        {dir.file("file"), "is not a folder"},
        {dir.file("file/below"), "cannot be made"},
        {"relative/folder", "is not an absolute path"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(platform::MakePrivateFolder(c.folder, error)) << c.folder;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.folder << ": " << error;
    }
    // The refused shared folder keeps its mode, sticky bit included.
    EXPECT_EQ(ModeOf(dir.file("shared")), 01777u);

    if (testenv::RunningAsRoot()) {
        const std::string foreign = dir.file("foreign");
        std::filesystem::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 12345, 12345), 0);
        ::chmod(foreign.c_str(), 0700);
        // As root, a folder owned by another user is refused even with mode 0700.
        EXPECT_FALSE(platform::MakePrivateFolder(foreign, error));
        EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
    }
}

TEST(PrivateFolder, AFolderOthersCanWriteIsToldWhy)
{
    testenv::TempDir dir;
    struct Case {
        const char* name;
        mode_t mode;
        const char* says;  // empty: nobody else can write it
    };
    // The sticky bit does not make a folder that every user may write count as private.
    std::vector<Case> cases = {
        {"private", 0755, ""},
        {"everyone", 0777, "every user may write it"},
        {"sticky", 01777, "every user may write it"},
    };
    // Only root can give a folder to another user or group.
    const bool root = testenv::RunningAsRoot();
    if (root) {
        // root's own group, which has nobody else in it.
        cases.push_back({"own group", 0775, ""});
        cases.push_back({"group", 0775, "the users of its group may write it"});
        cases.push_back({"foreign", 0755, "it belongs to another user"});
    }
    for (const Case& c : cases) {
        const std::string folder = dir.file(c.name);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        const std::string name = c.name;
        // The group case keeps the test user as owner but gives the folder another group, which
        // mode 0775 lets write. The foreign case changes the owner as well.
        if (name == "group" || name == "foreign") {
            ASSERT_EQ(::chown(folder.c_str(), name == "group" ? ::geteuid() : 65534, 65534), 0);
        }
        EXPECT_EQ(platform::FolderOpenToOthers(folder), c.says) << c.name;
        // A trailing slash gives the same answer.
        EXPECT_EQ(platform::FolderOpenToOthers(folder + "/"), c.says) << c.name;
    }
    // A folder that cannot be checked gives an empty text, the same as a private one.
    EXPECT_EQ(platform::FolderOpenToOthers(dir.file("missing")), "");
}

}  // namespace
