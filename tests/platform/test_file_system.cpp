/*
 * Tests the platform file-system calls against real files, each test in a fresh temporary folder
 * that File() builds paths in, so no test sees another's files. They cover what kind of entry a
 * path names, change stamps, copying, moving, deleting, writing and replacing, link resolution,
 * and reading lines or whole regular files. OtherUsersLinks builds on the same fixture: it plants
 * a link owned by another user and skips itself where that cannot be done. Its cases check that
 * copies, moves and folder checks refuse such links while still following the user's own links and
 * root's.
 */
#include "FileSystem.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;
using testenv::PathExists;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

class FileSystem : public ::testing::Test {
protected:
    testenv::TempDir dir;
    std::string File(const std::string& name) const { return dir.file(name); }
};

// GetFileKind follows links, so a link to a folder is a Folder and a dangling link is Missing. A
// path that runs through a regular file ("f/x") or the empty path is also Missing rather than an
// error, and a device such as /dev/null is Other.
TEST_F(FileSystem, GetFileKind)
{
    WriteFile(File("f"), "x");
    fs::create_directories(File("d"));
    fs::create_directory_symlink(File("d"), File("dlink"));
    fs::create_symlink(File("gone"), File("dangling"));
    EXPECT_EQ(GetFileKind(File("f")), FileKind::File);
    EXPECT_EQ(GetFileKind(File("d")), FileKind::Folder);
    EXPECT_EQ(GetFileKind(File("d/")), FileKind::Folder);
    EXPECT_EQ(GetFileKind(File("dlink")), FileKind::Folder);
    EXPECT_EQ(GetFileKind(File("dangling")), FileKind::Missing);
    EXPECT_EQ(GetFileKind(File("missing")), FileKind::Missing);
    EXPECT_EQ(GetFileKind(File("f/x")), FileKind::Missing);
    EXPECT_EQ(GetFileKind(""), FileKind::Missing);
    EXPECT_EQ(GetFileKind("/dev/null"), FileKind::Other);
}

// Sets the file's modification time to the nanosecond.
bool SetModified(const std::string& path, const timespec& when)
{
    // utimensat takes the access and modification times as a pair, here both the same; flag 0
    // means a link at the path is followed.
    const timespec times[2] = {when, when};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

TEST_F(FileSystem, FileStampTellsEveryWayAFileChanges)
{
    const timespec when{1700000000, 123456789};
    // Pins the modification time after each write, so stamps made by fresh can differ only through
    // size or the file itself, never through the clock.
    const auto fresh = [&](const std::string& name, const std::string& bytes) {
        WriteFile(File(name), bytes);
        EXPECT_TRUE(SetModified(File(name), when));
        return GetFileStamp(File(name));
    };
    const FileStamp stamp = fresh("f", "12345");
    ASSERT_TRUE(stamp.valid);
    EXPECT_EQ(stamp.size, 5);
    EXPECT_EQ(stamp.modifiedNanoseconds, 123456789);
    // Stamping twice gives equal stamps, and stamping through a link gives the target's stamp, so
    // links are followed.
    EXPECT_EQ(GetFileStamp(File("f")), stamp);
    fs::create_symlink(File("f"), File("link"));
    EXPECT_EQ(GetFileStamp(File("link")), stamp);

    // Other bytes of the same size under the same time are the one change a
    // stamp cannot see.
    EXPECT_EQ(fresh("f", "54321"), stamp);
    // A size change from 5 to 6 bytes under the same time is seen.
    EXPECT_NE(fresh("f", "123456"), stamp);
    WriteFile(File("f"), "12345");
    // The same bytes one nanosecond later give another stamp, so the time is kept to the
    // nanosecond.
    EXPECT_TRUE(SetModified(File("f"), {when.tv_sec, when.tv_nsec + 1}));
    EXPECT_NE(GetFileStamp(File("f")), stamp);
    // Replaced by another file of the same size and time.
    fresh("f", "12345");
    fresh("other", "12345");
    // After ReplaceFile the name holds another file with equal size and time, yet the stamp
    // differs, so a stamp tells files apart by more than size and time.
    ASSERT_TRUE(ReplaceFile(File("other"), File("f")));
    EXPECT_NE(GetFileStamp(File("f")), stamp);

    // A missing or empty path yields a stamp whose valid flag is false instead of failing.
    EXPECT_FALSE(GetFileStamp(File("missing")).valid);
    EXPECT_FALSE(GetFileStamp("").valid);
}

TEST_F(FileSystem, CopyKeepsBytesAndPermissionBits)
{
    // The explicit length 6 keeps the embedded NUL and the bytes after it, so the copy is checked
    // as binary.
    WriteFile(File("tool"), std::string("#!\0bin", 6));
    fs::permissions(File("tool"), fs::perms::owner_all | fs::perms::group_read, fs::perm_options::replace);
    EXPECT_TRUE(CopyFileContents(File("tool"), File("copy"), false));
    EXPECT_EQ(ReadFile(File("copy")), std::string("#!\0bin", 6));
    // The owner's execute bit set above must come across to the copy.
    EXPECT_TRUE((fs::status(File("copy")).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(FileSystem, CopyReadsOnlyARegularFile)
{
    ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
    fs::create_directories(File("d"));
    // A FIFO with no writer can block an open; the guard makes such a hang fail the test.
    testenv::FailIfStuck guard(20);
    for (const std::string& source : {File("fifo"), File("d"), std::string("/dev/null")}) {
        EXPECT_FALSE(CopyFileContents(source, File("copy"), false)) << source;
        // A refused source must leave no empty or partial copy behind.
        EXPECT_FALSE(PathExists(File("copy"))) << source;
    }
}

TEST_F(FileSystem, CopyOntoTheSameFileUnderAnotherName)
{
    WriteFile(File("a"), "keep");
    fs::create_hard_link(File("a"), File("b"));
    // The hard link makes a and b one file: copying onto it succeeds without emptying the shared
    // content, while failIfExists refuses because b exists.
    EXPECT_TRUE(CopyFileContents(File("a"), File("b"), false));
    EXPECT_FALSE(CopyFileContents(File("a"), File("b"), true));
    EXPECT_EQ(ReadFile(File("a")), "keep");
}

TEST_F(FileSystem, CopyFailIfExists)
{
    WriteFile(File("a"), "new");
    WriteFile(File("b"), "old");
    EXPECT_FALSE(CopyFileContents(File("a"), File("b"), true));
    EXPECT_EQ(ReadFile(File("b")), "old");
    fs::create_symlink(File("nowhere"), File("dangling"));
    // With failIfExists a dangling link at the target counts as existing, and the file it names is
    // not created.
    EXPECT_FALSE(CopyFileContents(File("a"), File("dangling"), true));
    EXPECT_FALSE(PathExists(File("nowhere")));
}

TEST_F(FileSystem, MoveNeverReplaces)
{
    WriteFile(File("a"), "a");
    WriteFile(File("b"), "b");
    // Moving onto an existing name fails and leaves it as it was; moving to a free name removes
    // the source.
    EXPECT_FALSE(MoveFileNoReplace(File("a"), File("b")));
    EXPECT_EQ(ReadFile(File("b")), "b");
    EXPECT_TRUE(MoveFileNoReplace(File("a"), File("c")));
    EXPECT_EQ(ReadFile(File("c")), "a");
    EXPECT_FALSE(PathExists(File("a")));
}

TEST_F(FileSystem, DeleteAndCreate)
{
    WriteFile(File("f"), "x");
    EXPECT_TRUE(DeleteFileEntry(File("f")));
    // A second delete fails. CreateFolder fails on an existing folder, a missing parent or an
    // empty path, and DeleteFileEntry refuses a folder.
    EXPECT_FALSE(DeleteFileEntry(File("f")));
    EXPECT_TRUE(CreateFolder(File("d")));
    EXPECT_FALSE(CreateFolder(File("d")));
    EXPECT_FALSE(DeleteFileEntry(File("d")));
    EXPECT_FALSE(CreateFolder(File("missing/d")));
    EXPECT_FALSE(CreateFolder(""));
}

TEST_F(FileSystem, WriteReplaceLinkSync)
{
    EXPECT_TRUE(WriteFileBytes(File("w.tmp"), "data", true));
    WriteFile(File("w"), "old");
    EXPECT_TRUE(ReplaceFile(File("w.tmp"), File("w")));
    EXPECT_EQ(ReadFile(File("w")), "data");
    EXPECT_TRUE(HardLink(File("w"), File("w.bak")));
    // HardLink never replaces an existing name.
    EXPECT_FALSE(HardLink(File("w"), File("w.bak")));
    EXPECT_TRUE(SyncFolderOf(File("w")));
    WriteFile(File("plain"), "x");
    // A path below a regular file fails both the write and the sync of its folder.
    EXPECT_FALSE(WriteFileBytes(File("plain/w"), "x", true));
    EXPECT_FALSE(SyncFolderOf(File("plain/w")));
}

TEST_F(FileSystem, ResolveLinks)
{
    WriteFile(File("real"), "x");
    fs::create_directories(File("sub"));
    fs::create_symlink("../real", File("sub/up"));
    // A relative link target is taken from the link's own folder, so "../real" in sub reaches
    // real; both sides are made canonical because the result need not be spelled as File("real").
    EXPECT_EQ(fs::canonical(ResolveLinks(File("sub/up"))), fs::canonical(File("real")));
    EXPECT_EQ(ResolveLinks(File("real")), File("real"));
    // A chain of an absolute link to a relative one; no file at all; a link
    // to nothing gives what it names; a loop ends.
    fs::create_symlink("real", File("rel"));
    fs::create_symlink(File("rel"), File("abs"));
    // abs leads to rel, whose relative target is resolved in rel's folder and gives real.
    EXPECT_EQ(ResolveLinks(File("abs")), File("real"));
    EXPECT_EQ(ResolveLinks(File("missing")), File("missing"));
    fs::create_symlink(File("gone"), File("dangling"));
    EXPECT_EQ(ResolveLinks(File("dangling")), File("gone"));
    fs::create_symlink(File("loop2"), File("loop1"));
    fs::create_symlink(File("loop1"), File("loop2"));
    const std::string looped = ResolveLinks(File("loop1"));
    // A loop ends at one of its two names instead of failing or spinning.
    EXPECT_TRUE(looped == File("loop1") || looped == File("loop2")) << looped;
}

}  // namespace

// ---- links of other users ------------------------------------------------------

// A folder another user replaced with a link (in a parent they can write):
// "real" holds "inner"; "shared" is their link to it; the user's own links
// "own" (to "shared") and "ownrel" (relative, to "own"), and root's "rootlink"
// to "real".
class OtherUsersLinks : public FileSystem {
protected:
    void SetUp() override
    {
        // Skips with the reason given whenever another user's link cannot be planted here.
        if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
            GTEST_SKIP() << why;
        fs::create_directories(File("real/inner"));
        ASSERT_TRUE(testenv::PlantOthersLink(File("real"), File("shared")));
        fs::create_symlink(File("shared"), File("own"));
        fs::create_symlink("own", File("ownrel"));
        fs::create_symlink(File("real"), File("rootlink"));
        // rootlink is given to root, so the cases also hold a link owned by neither the user nor
        // another ordinary user.
        ASSERT_EQ(::lchown(File("rootlink").c_str(), 0, 0), 0);
    }
    // Where the refused link really is.
    std::string Shared() const { return fs::canonical(dir.path()).string() + "/shared"; }
    // True while nothing was made in real, the folder that shared points to.
    bool NothingInReal() const { return fs::is_empty(File("real/inner")) && !PathExists(File("real/copy")); }
};

TEST_F(OtherUsersLinks, EveryLinkOnTheWayToAFolderIsLookedAt)
{
    struct Case {
        std::string folder;
        bool own;
    };
    // own is true when the path reaches its folder through the user's own links or root's only;
    // when false, link must name the refused link by its canonical place. Parts that do not exist
    // yet count as the user's.
    const std::vector<Case> cases = {
        {dir.path(), true},
        {File("real/inner"), true},
        {File("rootlink/inner"), true},
        {File("missing/deeper"), true},  // what is not there yet is made by the user
        {File("shared"), false},
        {File("shared/inner"), false},
        {File("shared/missing/deeper"), false},
        {File("own/inner"), false},
        {File("ownrel"), false},
        {File("real/../shared/inner"), false},
        {File("own/inner/../.."), false},  // out of it again, but only through it
        {File("real/inner/.."), true},
        {"shared", false},  // relative to the working folder
    };
    // The working folder is dir, so the relative "shared" case names the planted link.
    testenv::ScopedWorkingFolder cwd(dir.path());
    ASSERT_TRUE(cwd.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Starts as "stale" so the check sees it cleared to "" when the folder is the user's.
        std::string link = "stale";
        EXPECT_EQ(FolderReachedByOwnLinks(c.folder, link), c.own);
        EXPECT_EQ(link, c.own ? "" : Shared());
    }
}

// Neither a copy nor a move follows another user's link, at the target's
// name or on the way to its folder; the user's own dangling link is followed
// as by every save.
TEST_F(OtherUsersLinks, CopiesAndMovesFollowNone)
{
    WriteFile(File("source"), "defaults");
    WriteFile(File("victim"), "precious");
    ASSERT_TRUE(testenv::PlantOthersLink(File("victim"), File("tovictim")));
    ASSERT_TRUE(testenv::PlantOthersLink(File("real/made"), File("dangling")));
    // Both copy modes are tried against each target, and each target is also tried as a move.
    for (const bool failIfExists : {false, true})
        for (const std::string& target :
             {File("tovictim"), File("dangling"), File("shared/copy"), File("own/inner/copy")}) {
            SCOPED_TRACE(target + (failIfExists ? " (fail if exists)" : ""));
            EXPECT_FALSE(CopyFileContents(File("source"), target, failIfExists));
            EXPECT_FALSE(MoveFileNoReplace(File("source"), target));
        }
    EXPECT_EQ(ReadFile(File("victim")), "precious");
    EXPECT_FALSE(PathExists(File("real/made")));
    EXPECT_TRUE(NothingInReal());
    EXPECT_EQ(ReadFile(File("source")), "defaults");

    std::string error;
    EXPECT_FALSE(CopyFileContents(File("source"), File("dangling"), false, &error));
    // For a link at the target's name the error names that link as given.
    EXPECT_EQ(error, "Could not save '" + File("dangling") + "': " + testenv::RefusedLinkText(File("dangling")));
    EXPECT_FALSE(CopyFileContents(File("source"), File("shared/copy"), true, &error));
    // For a link on the way to the folder the error names the link's canonical place, not the path
    // as given.
    EXPECT_EQ(error, "Could not save '" + File("shared/copy") + "': " + testenv::RefusedLinkText(Shared()));

    fs::create_symlink(File("mine"), File("ownlink"));
    // A dangling link of the user's own is followed: the file it names is made and the link stays
    // a link.
    EXPECT_TRUE(CopyFileContents(File("source"), File("ownlink"), false, &error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFile(File("mine")), "defaults");
    EXPECT_TRUE(fs::is_symlink(File("ownlink")));
    // Root's link to real is followed by both copy and move.
    EXPECT_TRUE(CopyFileContents(File("source"), File("rootlink/copy"), true));
    EXPECT_TRUE(MoveFileNoReplace(File("source"), File("rootlink/moved")));
    EXPECT_EQ(ReadFile(File("real/moved")), "defaults");
}

// Lines split at '\n' only: '\r' and NUL bytes stay in a line, a final '\n' adds no empty line,
// and "\n\n" gives two empty lines.
TEST_F(FileSystem, ReadFileLinesSplitsAtLineFeeds)
{
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n\nb", {"a\r", "", "b"}},
        {"\n\n", {"", ""}},
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
    };
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        WriteFile(File("lines"), c.content);
        ASSERT_TRUE(ReadFileLines(File("lines"), lines));
        EXPECT_EQ(lines, c.lines);
    }
    ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);
    // A FIFO is refused, and lines, filled by the last case, is emptied.
    EXPECT_FALSE(ReadFileLines(File("fifo"), lines));
    EXPECT_TRUE(lines.empty());
}

// On failure bytes is emptied and error holds the cause: EINVAL for anything that is not a regular
// file, ENOENT for a missing or empty path, and 0 on success.
TEST_F(FileSystem, ReadRegularFileReadsOnlyRegularFilesAndNeverWaits)
{
    WriteFile(File("f"), std::string("a\0b", 3));
    fs::create_directories(File("d"));
    ASSERT_EQ(::mkfifo(File("fifo").c_str(), 0600), 0);

    std::string bytes = "stale";
    int error = -1;
    EXPECT_TRUE(ReadRegularFile(File("f"), bytes, &error));
    EXPECT_EQ(bytes, std::string("a\0b", 3));
    EXPECT_EQ(error, 0);

    struct Case {
        std::string path;
        int error;
    };
    // A FIFO with no writer would block a plain open for ever.
    for (const Case& c : {Case{File("fifo"), EINVAL}, Case{File("d"), EINVAL}, Case{File("missing"), ENOENT},
                          Case{"", ENOENT}, Case{"/dev/null", EINVAL}}) {
        bytes = "stale";
        EXPECT_FALSE(ReadRegularFile(c.path, bytes, &error)) << c.path;
        EXPECT_TRUE(bytes.empty()) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // The 3-byte file fails with EFBIG under a limit of 2 and reads under 3, so the limit is
    // inclusive; a null error pointer is allowed.
    EXPECT_FALSE(ReadRegularFile(File("f"), bytes, &error, 2));
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(ReadRegularFile(File("f"), bytes, nullptr, 3));

    // A file longer than its size said (as the kernel's own files are) is read whole.
    EXPECT_TRUE(ReadRegularFile("/proc/self/maps", bytes, &error));
    // More than 4096 bytes ending in '\n' shows the read went on past any size the file reported.
    EXPECT_GT(bytes.size(), 4096u);
    EXPECT_EQ(bytes.back(), '\n');
}
