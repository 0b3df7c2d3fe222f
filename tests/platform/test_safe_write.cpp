#include "FileSystem.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using platform::SafeWriteStep;
using platform::WriteFileSafely;
using testenv::PathExists;
using testenv::ReadFile;
using testenv::TemporaryFilesIn;
using testenv::WriteFile;

namespace {

class SafeWrite : public ::testing::Test {
protected:
    void TearDown() override { platform::SetSafeWriteHookForTests(nullptr); }

    testenv::TempDir dir;
    std::string file = dir.file("log.logxml");
};

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST_F(SafeWrite, WritesTheFileAndKeepsThePreviousOneAsBackup)
{
    std::string error = "stale";
    ASSERT_TRUE(WriteFileSafely(file, "first", true, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFile(file), "first");
    EXPECT_FALSE(PathExists(file + ".bak"));  // nothing to keep yet

    ASSERT_TRUE(WriteFileSafely(file, "second", true, error));
    ASSERT_TRUE(WriteFileSafely(file, "third", true, error));
    EXPECT_EQ(ReadFile(file), "third");
    EXPECT_EQ(ReadFile(file + ".bak"), "second");

    // Without a backup the old one stays as it was.
    ASSERT_TRUE(WriteFileSafely(file, "", false, error));
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_EQ(ReadFile(file + ".bak"), "second");
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
}

TEST_F(SafeWrite, KeepsTheModeAndWritesALinksTarget)
{
    WriteFile(dir.file("real"), "old");
    ASSERT_EQ(chmod(dir.file("real").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real", file.c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteFileSafely(file, "new", true, error)) << error;
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir.file("real")), "new");
    EXPECT_EQ(ReadFile(dir.file("real.bak")), "old");
    EXPECT_EQ(ModeOf(dir.file("real")), 0640u);
    EXPECT_EQ(ModeOf(dir.file("real.bak")), 0640u);

    // A new file gets the usual mode of a new file.
    const mode_t mask = umask(022);
    ASSERT_TRUE(WriteFileSafely(dir.file("fresh"), "x", true, error));
    umask(mask);
    EXPECT_EQ(ModeOf(dir.file("fresh")), 0644u);
}

TEST_F(SafeWrite, RefusesWhatCannotBeWrittenAndSaysWhy)
{
    WriteFile(dir.file("plain"), "x");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", "no file name was given."},
        {dir.file("folder"), "it is not a regular file."},
        {dir.file("fifo"), "it is not a regular file."},
        {dir.file("plain/log.logxml"), "its folder cannot be reached (Not a directory)."},
        {dir.file("missing/log.logxml"), "a temporary file cannot be created beside it (No such file or directory)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(WriteFileSafely(c.path, "new", true, error));
        EXPECT_EQ(error, "Could not save '" + c.path + "': " + c.reason);
    }
    EXPECT_EQ(ReadFile(dir.file("plain")), "x");
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
}

// A write that the system refuses half-way (here: the file-size limit) says
// why, keeps the old file and leaves no temporary file.
TEST_F(SafeWrite, FailedWriteKeepsTheOldFile)
{
    WriteFile(file, "old");
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = WriteFileSafely(file, std::string(100000, 'x'), true, error);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error.rfind("Could not save '" + file + "': writing the temporary file '" + file + ".tmp.", 0), 0u) << error;
    EXPECT_NE(error.find("' failed (File too large)."), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_FALSE(PathExists(file + ".bak"));
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
}

// The same on a full disk: a small tmpfs in a mount namespace of the test's
// own, which only root may make.
TEST_F(SafeWrite, FullDiskKeepsTheOldFile)
{
    if (!testenv::RunningAsRoot() || unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    const std::string disk = dir.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k"), 0);
    const std::string full = disk + "/log.logxml";
    std::string error;
    ASSERT_TRUE(WriteFileSafely(full, "old", true, error)) << error;

    EXPECT_FALSE(WriteFileSafely(full, std::string(200000, 'x'), true, error));
    EXPECT_NE(error.find("failed (No space left on device)."), std::string::npos) << error;
    EXPECT_EQ(ReadFile(full), "old");
    EXPECT_TRUE(TemporaryFilesIn(disk).empty());
    ASSERT_EQ(umount(disk.c_str()), 0);
}

// ---- a content made while it is written ---------------------------------------

// The pieces land in order, however many and however large; past a few
// megabytes the disk is set to work early, which must change no byte.
TEST_F(SafeWrite, ContentMadeInPiecesIsWrittenWhole)
{
    std::string expected;
    for (int i = 0; expected.size() < (20u << 20); ++i)
        expected += "piece " + std::to_string(i) + (i % 7 == 0 ? std::string(70000, 'x') : "") + "\r\n";
    WriteFile(file, "old");
    const platform::FileContentT content = [&expected](const platform::FileWriteT& write, std::string&) {
        for (std::size_t at = 0; at < expected.size(); at += 100003) {
            if (!write(expected.data() + at, std::min<std::size_t>(100003, expected.size() - at)))
                return false;
        }
        return write(expected.data(), 0);
    };
    std::string error = "stale";
    ASSERT_TRUE(WriteFileSafely(file, content, true, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(ReadFile(file) == expected);
    EXPECT_EQ(ReadFile(file + ".bak"), "old");
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
}

// A content that refuses (or runs out of memory), after writing some of
// itself or none, changes nothing, and its reason is the error.
TEST_F(SafeWrite, RefusedContentChangesNothing)
{
    struct Case {
        const char* name;
        std::string refusal;
        std::string error;
        bool outOfMemory = false;
    };
    const std::vector<Case> cases = {
        {"with a reason", "Xml save error: no.", "Xml save error: no."},
        {"without one", "", "Could not save '" + file + "': its content could not be made."},
        {"out of memory", "", "Could not save '" + file + "': its content could not be made (std::bad_alloc).", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file, "old");
        WriteFile(file + ".bak", "older");
        for (const bool writeFirst : {false, true}) {
            const platform::FileContentT content = [&](const platform::FileWriteT& write, std::string& refusal) {
                if (writeFirst && !write("half", 4))
                    return false;
                if (c.outOfMemory)
                    throw std::bad_alloc();
                refusal = c.refusal;
                return false;
            };
            std::string error;
            EXPECT_FALSE(WriteFileSafely(file, content, true, error));
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(ReadFile(file), "old");
            EXPECT_EQ(ReadFile(file + ".bak"), "older");
            EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
        }
    }
}

// A write the system refuses fails the save with the system's reason, whether
// the content stops at once or goes on regardless (and then claims success).
TEST_F(SafeWrite, FailedWriteOfAContentKeepsTheOldFile)
{
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    for (const bool stopAtFailure : {true, false}) {
        SCOPED_TRACE(stopAtFailure ? "stops" : "goes on");
        WriteFile(file, "old");
        int takenAfterFailure = 0;
        const platform::FileContentT content = [&](const platform::FileWriteT& write, std::string& refusal) {
            refusal = "not this";
            const std::string piece(1000, 'x');
            bool failed = false;
            for (int i = 0; i < 20; ++i) {
                if (failed)
                    takenAfterFailure += write(piece.data(), piece.size()) ? 1 : 0;
                else if (!write(piece.data(), piece.size()))
                    failed = true;
                if (failed && stopAtFailure)
                    return false;
            }
            return true;
        };
        struct rlimit small = previous;
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string error;
        const bool written = WriteFileSafely(file, content, true, error);
        setrlimit(RLIMIT_FSIZE, &previous);

        EXPECT_FALSE(written);
        EXPECT_NE(error.find("' failed (File too large)."), std::string::npos) << error;
        EXPECT_EQ(takenAfterFailure, 0);
        EXPECT_EQ(ReadFile(file), "old");
        EXPECT_FALSE(PathExists(file + ".bak"));
        EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
    }
    signal(SIGXFSZ, oldHandler);
}

// ---- a kill or a disturbance between the steps -------------------------------

SafeWriteStep stepToKillAt;

void KillAtStep(SafeWriteStep step, const std::string&)
{
    if (step == stepToKillAt)
        raise(SIGKILL);
}

// Whatever moment the kill hits, the file is complete and a backup exists.
TEST_F(SafeWrite, KillAtAnyStepLeavesTheFileAndABackup)
{
    struct Case {
        SafeWriteStep step;
        const char* backup;
    };
    const std::vector<Case> cases = {
        {SafeWriteStep::TemporaryWritten, "older"},
        {SafeWriteStep::BackupStaged, "older"},
        {SafeWriteStep::BackupReplaced, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        WriteFile(file, "old");
        WriteFile(file + ".bak", "older");
        stepToKillAt = c.step;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::SetSafeWriteHookForTests(KillAtStep);
            std::string error;
            WriteFileSafely(file, "new", true, error);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ReadFile(file), "old");
        EXPECT_EQ(ReadFile(file + ".bak"), c.backup);

        // The next save works; what the killed one left keeps its own name.
        std::string error;
        ASSERT_TRUE(WriteFileSafely(file, "new", true, error)) << error;
        EXPECT_EQ(ReadFile(file), "new");
        EXPECT_EQ(ReadFile(file + ".bak"), "old");
        for (const std::string& name : TemporaryFilesIn(dir.path()))
            unlink(dir.file(name).c_str());
    }
}

std::string folderInTheWay;

void PutAFolderInTheWay(SafeWriteStep step, const std::string&)
{
    if (step == SafeWriteStep::BackupReplaced) {
        unlink(folderInTheWay.c_str());
        mkdir(folderInTheWay.c_str(), 0755);
        WriteFile(folderInTheWay + "/inside", "x");
    }
}

TEST_F(SafeWrite, FailedRenameRemovesTheTemporaryFile)
{
    WriteFile(file, "old");
    folderInTheWay = file;
    platform::SetSafeWriteHookForTests(PutAFolderInTheWay);
    std::string error;
    EXPECT_FALSE(WriteFileSafely(file, "new", true, error));
    EXPECT_EQ(error, "Could not save '" + file + "': the temporary file cannot replace it (Is a directory).");
    EXPECT_EQ(ReadFile(file + ".bak"), "old");
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
}

// A backup that is another name of the file itself is replaced by a real
// backup, and the staged name does not stay behind.
TEST_F(SafeWrite, BackupThatIsALinkOfTheFile)
{
    WriteFile(file, "old");
    ASSERT_EQ(link(file.c_str(), (file + ".bak").c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteFileSafely(file, "new", true, error)) << error;
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ReadFile(file + ".bak"), "old");
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());
}

// ---- links of other users -------------------------------------------------------

// In a folder others can write, a link one of them put at the file's name
// would have this user's file elsewhere overwritten: only the user's own
// links (and root's) are followed.
TEST_F(SafeWrite, ALinkOfAnotherUserIsNotFollowed)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    WriteFile(dir.file("victim"), "precious");
    ASSERT_TRUE(testenv::PlantOthersLink(dir.file("victim"), file));
    // The same link reached through a link of the user's own.
    const std::string own = dir.file("own.logxml");
    ASSERT_EQ(symlink(file.c_str(), own.c_str()), 0);
    for (const std::string& path : {file, own}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(WriteFileSafely(path, "settings", true, error));
        EXPECT_EQ(error, "Could not save '" + path + "': " + testenv::RefusedLinkText(file));
    }
    EXPECT_EQ(ReadFile(dir.file("victim")), "precious");
    EXPECT_FALSE(PathExists(dir.file("victim.bak")));
    EXPECT_TRUE(TemporaryFilesIn(dir.path()).empty());

    // Once the link is the user's own, it is followed as before.
    ASSERT_EQ(lchown(file.c_str(), 0, 0), 0);
    std::string error;
    EXPECT_TRUE(WriteFileSafely(own, "settings", true, error)) << error;
    EXPECT_EQ(ReadFile(dir.file("victim")), "settings");
}

// A folder that another user replaced with a link, in a parent they can
// write, would take every file saved "in" it: no save goes through it,
// whichever way the path reaches it.
TEST_F(SafeWrite, AFolderReachedThroughAnotherUsersLinkIsNotWritten)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    const std::string real = dir.file("real");
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((real + "/inner").c_str(), 0755), 0);
    const std::string shared = dir.file("shared");
    ASSERT_TRUE(testenv::PlantOthersLink(real, shared));
    // Links of the user's own that lead there: to the folder, and at the name.
    ASSERT_EQ(symlink(shared.c_str(), dir.file("own").c_str()), 0);
    ASSERT_EQ(symlink("shared/settings.ini", dir.file("settings.ini").c_str()), 0);
    for (const std::string& path : {shared + "/log.logxml", dir.file("own/log.logxml"),
                                    dir.file("own/inner/../log.logxml"), dir.file("settings.ini")}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(WriteFileSafely(path, "entries", true, error));
        // The link is named by where it really is.
        EXPECT_EQ(error, "Could not save '" + path + "': " +
                             testenv::RefusedLinkText(std::filesystem::canonical(dir.path()).string() + "/shared"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(real + "/inner"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(real), std::filesystem::directory_iterator()), 1);

    // Root's link is followed, as the user's own are.
    ASSERT_EQ(lchown(shared.c_str(), 0, 0), 0);
    std::string error;
    EXPECT_TRUE(WriteFileSafely(dir.file("own/log.logxml"), "entries", true, error)) << error;
    EXPECT_EQ(ReadFile(real + "/log.logxml"), "entries");
}

// ---- what killed saves left behind -----------------------------------------------

// Only this user's regular files named exactly as the save names its
// temporary files go; nothing else beside the file is touched.
TEST_F(SafeWrite, LeftoversOfKilledSavesAreRemoved)
{
    const std::vector<std::string> leftovers = {"log.logxml.tmp.Ab12Cd", "log.logxml.tmpbak.Zz99Yy"};
    std::vector<std::string> kept = {
        "log.logxml",
        "log.logxml.bak",
        "log.logxml.bak.tmp.Zz99Yy",  // a save of the backup, which another copy may have open
        "log.logxml.tmp.Ab12C",      // a letter short
        "log.logxml.tmp.Ab12Cde",    // a letter too many
        "log.logxml.tmp.Ab-2Cd",     // not a letter or digit
        "log.logxml.tmpXAb12Cd",
        "log.logxml.tmp.",
        "other.logxml.tmp.Ab12Cd",   // another file's
        "xlog.logxml.tmp.Ab12Cd",
        "log.logxml.lock",
    };
    for (const std::string& name : leftovers)
        WriteFile(dir.file(name), "left");
    for (const std::string& name : kept)
        WriteFile(dir.file(name), "keep");
    // Whatever is no plain file under such a name stays, and so does what a link names.
    WriteFile(dir.file("elsewhere"), "keep");
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("log.logxml.tmp.Ln12Ln").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("log.logxml.tmp.Fo12Fo").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("log.logxml.tmp.Fi12Fo").c_str(), 0600), 0);
    kept.insert(kept.end(), {"elsewhere", "log.logxml.tmp.Ln12Ln", "log.logxml.tmp.Fo12Fo", "log.logxml.tmp.Fi12Fo"});
    if (testenv::RunningAsRoot()) {
        WriteFile(dir.file("log.logxml.tmp.Ot12Ot"), "theirs");
        ASSERT_EQ(chown(dir.file("log.logxml.tmp.Ot12Ot").c_str(), 65534, 65534), 0);
        kept.push_back("log.logxml.tmp.Ot12Ot");
    }
    // Reached through a link of the user's own: the leftovers of the file it names.
    const std::string linked = dir.file("linked.logxml");
    ASSERT_EQ(symlink("log.logxml", linked.c_str()), 0);
    kept.push_back("linked.logxml");

    std::string error = "stale";
    EXPECT_TRUE(platform::RemoveSafeWriteLeftovers(linked, error));
    EXPECT_EQ(error, "");
    for (const std::string& name : leftovers)
        EXPECT_FALSE(PathExists(dir.file(name))) << name;
    for (const std::string& name : kept) {
        struct stat st {};
        EXPECT_EQ(lstat(dir.file(name).c_str(), &st), 0) << name;
    }
    EXPECT_EQ(ReadFile(dir.file("elsewhere")), "keep");

    // A file in a folder not made yet has none.
    EXPECT_TRUE(platform::RemoveSafeWriteLeftovers(dir.file("missing/log.logxml"), error)) << error;
}

std::string savedFile;
std::vector<std::string> temporariesGone;

void TidyWhileSaving(SafeWriteStep step, const std::string& temporary)
{
    if (step == SafeWriteStep::BackupReplaced)
        return;
    const std::size_t slash = savedFile.rfind('/');
    for (const std::string& spelling : {savedFile, savedFile.substr(0, slash) + "/./" + savedFile.substr(slash + 1)}) {
        std::string error;
        EXPECT_TRUE(platform::RemoveSafeWriteLeftovers(spelling, error)) << error;
    }
    if (!PathExists(temporary))
        temporariesGone.push_back(temporary);
}

// The files of a save still running in this process are never taken for leftovers.
TEST_F(SafeWrite, LeftoversOfASaveInProgressStay)
{
    WriteFile(file, "old");
    savedFile = file;
    temporariesGone.clear();
    platform::SetSafeWriteHookForTests(TidyWhileSaving);
    std::string error;
    ASSERT_TRUE(WriteFileSafely(file, "new", true, error)) << error;
    EXPECT_TRUE(temporariesGone.empty());
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ReadFile(file + ".bak"), "old");
}

}  // namespace
