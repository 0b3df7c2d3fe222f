// Files and folders: the tests, copies, moves and deletes, folder creation,
// the writability probe and the durable-write helpers.
#include "Nxutils.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testenv::PathExists;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

// Fixture for the file tests; gtest builds a new instance, and with it a new TempDir, for every
// TEST_F, so the tests cannot see one another's files.
class FileHelpers : public ::testing::Test {
protected:
    testenv::TempDir dir;
    std::string File(const std::string& name) const { return dir.file(name); }
    // A path that can never be created or written, not even by root: its
    // parent is a regular file.
    std::string UnderAFile(const std::string& rest)
    {
        // Writes "plain" again on each call, so a test that uses this helper twice still finds
        // "plain" holding "x".
        WriteFile(File("plain"), "x");
        return File("plain/" + rest);
    }
};

// ---- IsNetworkOrRelativePath and FileExistsFast -----------------------------

TEST(IsNetworkOrRelativePath, NetworkOrNotStartingWithSlash)
{
    // A path counts as network or relative unless it starts with exactly one "/": "//server" is
    // network, while "/a//b" is absolute because only a leading doubled slash counts. Backslash
    // and drive-letter paths do not start with "/", so they count as relative.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"//server/share/x.txt", true}, {"data/x.txt", true}, {"x", true},      {"", false},
        {"/", false},                   {"/etc", false},      {"/a//b", false}, {"\\\\srv\\share", true},
        {"C:\\Windows", true},          {"./x", true}};
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(IsNetworkOrRelativePath(path), expected) << "path: [" << path << "]";
    EXPECT_FALSE(IsNetworkOrRelativePath(nullptr));
}

TEST_F(FileHelpers, FileExistsFastTrustsNetworkAndRelativePathsWithoutLooking)
{
    // "no/such/file" does not exist, yet the result is true, so relative and network paths are
    // reported as present without any disk lookup.
    for (const char* path : {"//server/share/x.txt", "data/x.txt", "x", "no/such/file"})
        EXPECT_TRUE(FileExistsFast(path)) << path;
}

TEST_F(FileHelpers, FileExistsFastLooksAtAbsolutePaths)
{
    WriteFile(File("f.txt"), "1");
    fs::create_directories(File("folder"));
    EXPECT_TRUE(FileExistsFast(File("f.txt")));
    // Only regular files count: a folder, a trailing slash, a path beneath a file, an empty string
    // and null all give false.
    EXPECT_FALSE(FileExistsFast(File("folder")));
    EXPECT_FALSE(FileExistsFast(File("folder/")));
    EXPECT_FALSE(FileExistsFast(File("missing.txt")));
    EXPECT_FALSE(FileExistsFast(File("f.txt/")));
    EXPECT_FALSE(FileExistsFast(UnderAFile("x.txt")));
    EXPECT_FALSE(FileExistsFast(""));
    EXPECT_FALSE(FileExistsFast(static_cast<const char*>(nullptr)));
}

TEST_F(FileHelpers, FolderExistsAcceptsATrailingSlash)
{
    WriteFile(File("f.txt"), "1");
    fs::create_directories(File("folder"));
    EXPECT_TRUE(FolderExists(File("folder")));
    EXPECT_TRUE(FolderExists(File("folder/")));
    EXPECT_FALSE(FolderExists(File("f.txt")));
    EXPECT_FALSE(FolderExists(File("missing")));
    EXPECT_FALSE(FolderExists(UnderAFile("sub")));
    EXPECT_FALSE(FolderExists(""));
    EXPECT_FALSE(FolderExists(static_cast<const char*>(nullptr)));
}

TEST_F(FileHelpers, FolderExistsFollowsALinkToAFolder)
{
    fs::create_directories(File("real"));
    fs::create_directory_symlink(File("real"), File("link"));
    EXPECT_TRUE(FolderExists(File("link")));
}

// ---- FileCopy and FileCopyAnsi ----------------------------------------------

TEST_F(FileHelpers, FileCopyCopiesEveryByte)
{
    // Built with an explicit length of 6 so the embedded NUL is kept; the CR LF pair and the 0xFF
    // byte must come through unchanged as well.
    const std::string bytes("a\0b\r\n\xFF", 6);
    WriteFile(File("src"), bytes);
    EXPECT_TRUE(FileCopy(File("src"), File("dst")));
    EXPECT_EQ(ReadFile(File("dst")), bytes);
    EXPECT_EQ(ReadFile(File("src")), bytes);
}

TEST_F(FileHelpers, FileCopyReplacesAnExistingTarget)
{
    WriteFile(File("src"), "new");
    WriteFile(File("dst"), "old and longer");
    EXPECT_TRUE(FileCopy(File("src"), File("dst")));
    EXPECT_EQ(ReadFile(File("dst")), "new");
}

// Opening the target for writing would truncate the source when both are one file.
TEST_F(FileHelpers, FileCopyOntoItselfKeepsTheFile)
{
    WriteFile(File("same"), "keep me");
    EXPECT_TRUE(FileCopy(File("same"), File("same")));
    EXPECT_EQ(ReadFile(File("same")), "keep me");

    // The hard link, the symlink and "./same" each name the same file under a different spelling,
    // so the copy has to recognise that both ends are one file rather than comparing the path
    // strings.
    fs::create_hard_link(File("same"), File("hard"));
    fs::create_symlink(File("same"), File("soft"));
    EXPECT_TRUE(FileCopy(File("same"), File("hard")));
    EXPECT_TRUE(FileCopy(File("soft"), File("same")));
    EXPECT_TRUE(FileCopy(File("same"), File("./same")));
    EXPECT_EQ(ReadFile(File("same")), "keep me");
}

TEST_F(FileHelpers, FileCopyFailures)
{
    WriteFile(File("src"), "data");
    WriteFile(File("dst"), "old");
    fs::create_directories(File("folder"));
    EXPECT_FALSE(FileCopy(File("missing"), File("dst")));
    // A failed copy from a missing source must leave the existing target untouched.
    EXPECT_EQ(ReadFile(File("dst")), "old");
    EXPECT_FALSE(FileCopy(File("src"), File("nofolder/dst")));
    EXPECT_FALSE(FileCopy(File("src"), File("folder")));
    EXPECT_TRUE(fs::is_directory(File("folder")));
    EXPECT_FALSE(FileCopy(File("folder"), File("copy")));
    EXPECT_FALSE(FileCopy(File("src"), UnderAFile("dst")));
    EXPECT_FALSE(FileCopy("", File("dst")));
    EXPECT_FALSE(FileCopy(File("src"), ""));
}

TEST_F(FileHelpers, FileCopyAnsiWithFailIfExistsLeavesTheTargetAlone)
{
    WriteFile(File("src"), "new");
    WriteFile(File("dst"), "old");
    // With the third argument true, an existing target makes the call fail; a copy onto itself is
    // refused for the same reason, while with false it succeeds and keeps the content.
    EXPECT_FALSE(FileCopyAnsi(File("src"), File("dst"), true));
    EXPECT_EQ(ReadFile(File("dst")), "old");
    EXPECT_TRUE(FileCopyAnsi(File("src"), File("fresh"), true));
    EXPECT_EQ(ReadFile(File("fresh")), "new");
    EXPECT_TRUE(FileCopyAnsi(File("src"), File("dst"), false));
    EXPECT_EQ(ReadFile(File("dst")), "new");
    EXPECT_FALSE(FileCopyAnsi(File("src"), File("src"), true));
    EXPECT_TRUE(FileCopyAnsi(File("src"), File("src"), false));
    EXPECT_EQ(ReadFile(File("src")), "new");
    EXPECT_FALSE(FileCopyAnsi("", "", false));
}

// ---- FileMove, FileDelete, UnlinkFile ---------------------------------------

TEST_F(FileHelpers, FileMoveRenames)
{
    WriteFile(File("a"), "content");
    fs::create_directories(File("sub"));
    EXPECT_TRUE(FileMove(File("a"), File("sub/b")));
    EXPECT_FALSE(PathExists(File("a")));
    EXPECT_EQ(ReadFile(File("sub/b")), "content");
}

TEST_F(FileHelpers, FileMoveNeverReplacesATarget)
{
    WriteFile(File("a"), "source");
    WriteFile(File("b"), "target");
    // The target exists, so the move is refused and both files keep their content.
    EXPECT_FALSE(FileMove(File("a"), File("b")));
    EXPECT_EQ(ReadFile(File("a")), "source");
    EXPECT_EQ(ReadFile(File("b")), "target");
}

TEST_F(FileHelpers, FileMoveFailures)
{
    WriteFile(File("a"), "x");
    EXPECT_FALSE(FileMove(File("missing"), File("c")));
    EXPECT_FALSE(PathExists(File("c")));
    EXPECT_FALSE(FileMove(File("a"), UnderAFile("c")));
    EXPECT_FALSE(FileMove(File("a"), File("nofolder/c")));
    EXPECT_EQ(ReadFile(File("a")), "x");
    EXPECT_FALSE(FileMove("", File("c")));
}

TEST_F(FileHelpers, FileDeleteRemovesFilesOnly)
{
    WriteFile(File("f"), "x");
    fs::create_directories(File("folder"));
    EXPECT_TRUE(FileDelete(File("f")));
    EXPECT_FALSE(PathExists(File("f")));
    // Deleting the same file a second time reports false, and a folder is refused and left in
    // place.
    EXPECT_FALSE(FileDelete(File("f")));
    EXPECT_FALSE(FileDelete(File("folder")));
    EXPECT_TRUE(fs::is_directory(File("folder")));
    EXPECT_FALSE(FileDelete(""));
}

TEST_F(FileHelpers, FileDeleteOfALinkKeepsItsTarget)
{
    WriteFile(File("target"), "x");
    fs::create_symlink(File("target"), File("link"));
    // Only the link itself goes away; the file it points to keeps its content.
    EXPECT_TRUE(FileDelete(File("link")));
    EXPECT_FALSE(PathExists(File("link")));
    EXPECT_EQ(ReadFile(File("target")), "x");
}

TEST_F(FileHelpers, UnlinkFile)
{
    WriteFile(File("f"), "x");
    EXPECT_TRUE(UnlinkFile(File("f")));
    EXPECT_FALSE(PathExists(File("f")));
    EXPECT_FALSE(UnlinkFile(File("f")));
    EXPECT_FALSE(UnlinkFile(static_cast<const char*>(nullptr)));
}

// ---- MakeDirectoryPath -----------------------------------------------------

TEST_F(FileHelpers, MakeDirectoryPathCreatesEveryLevel)
{
    EXPECT_TRUE(MakeDirectoryPath(File("a/b/c")));
    EXPECT_TRUE(fs::is_directory(File("a/b/c")));
    // An existing path, even with a trailing slash, counts as success, and an empty path is also
    // accepted.
    EXPECT_TRUE(MakeDirectoryPath(File("a/b/c/")));  // already there
    EXPECT_TRUE(MakeDirectoryPath(""));
}

TEST_F(FileHelpers, MakeDirectoryPathMakesNoExtraLevelForDoubledOrTrailingSlashes)
{
    EXPECT_TRUE(MakeDirectoryPath(File("a//b/")));
    std::set<std::string> made;
    // Every entry under the temporary folder is collected as a relative name, so any extra level
    // made for an empty segment would show up in the set.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        made.insert(fs::relative(entry.path(), dir.path()).string());
    EXPECT_EQ(made, (std::set<std::string>{"a", "a/b"}));
}

TEST_F(FileHelpers, MakeDirectoryPathTrimsBlanksAroundLevels)
{
    // " a " and "b " are trimmed to "a" and "b" before each level is made.
    EXPECT_TRUE(MakeDirectoryPath(dir.path() + "/ a /b "));
    EXPECT_TRUE(fs::is_directory(File("a/b")));
}

TEST_F(FileHelpers, MakeDirectoryPathFailsAtALevelThatIsAFile)
{
    WriteFile(File("a"), "x");
    EXPECT_FALSE(MakeDirectoryPath(File("a/b")));
    EXPECT_FALSE(MakeDirectoryPath(UnderAFile("sub/deeper")));
    EXPECT_TRUE(fs::is_regular_file(File("a")));
}

TEST_F(FileHelpers, MakeDirectoryPathKeepsTheLevelsMadeBeforeAFailure)
{
    WriteFile(File("a/b"), "x");
    // The levels are made in order: a/new is created, then ".." leads back to a, and a/b turns out
    // to be a file, so the call fails while a/new remains.
    EXPECT_FALSE(MakeDirectoryPath(File("a/new/../b/c")));
    EXPECT_TRUE(fs::is_directory(File("a/new")));
}

// An absolute path must not turn into one relative to the working folder.
TEST_F(FileHelpers, MakeDirectoryPathKeepsAnAbsolutePathAbsolute)
{
    fs::create_directories(File("cwd"));
    // Moves the working folder into cwd for this test only; ok() is asserted first so a failed
    // move cannot pass the check that follows.
    testenv::ScopedWorkingFolder cwd(File("cwd"));
    ASSERT_TRUE(cwd.ok());
    EXPECT_TRUE(MakeDirectoryPath(File("target/x")));
    EXPECT_TRUE(fs::is_directory(File("target/x")));
    // If the leading "/" were lost, the levels would appear inside cwd, which has to stay empty.
    EXPECT_TRUE(fs::is_empty(File("cwd")));
}

TEST_F(FileHelpers, MakeDirectoryPathOfARelativePathWorksInTheWorkingFolder)
{
    fs::create_directories(File("cwd"));
    testenv::ScopedWorkingFolder cwd(File("cwd"));
    ASSERT_TRUE(cwd.ok());
    EXPECT_TRUE(MakeDirectoryPath("r/s"));
    EXPECT_TRUE(fs::is_directory(File("cwd/r/s")));
}

// ---- IsFolderWritable -------------------------------------------------------

TEST_F(FileHelpers, IsFolderWritableLeavesNoProbeBehind)
{
    EXPECT_TRUE(IsFolderWritable(dir.path()));
    EXPECT_TRUE(IsFolderWritable(dir.path() + "/"));
    // Both calls must remove their probe file, leaving the folder exactly as empty as before.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(FileHelpers, IsFolderWritableOfAMissingOrImpossibleFolderIsFalse)
{
    EXPECT_FALSE(IsFolderWritable(File("missing")));
    // Checking a missing folder must not create it.
    EXPECT_FALSE(PathExists(File("missing")));
    const std::string impossible = UnderAFile("sub");
    EXPECT_FALSE(IsFolderWritable(impossible));
    EXPECT_EQ(ReadFile(File("plain")), "x");
}

TEST_F(FileHelpers, IsFolderWritableOfAReadOnlyFolderIsFalse)
{
    // Root is not held back by permission bits, so the expected false cannot be checked when
    // running as root.
    if (testenv::RunningAsRoot())
        GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directories(File("ro"));
    // Replaces every permission bit with owner read and search only, taking away write access.
    fs::permissions(File("ro"), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    EXPECT_FALSE(IsFolderWritable(File("ro")));
    EXPECT_TRUE(fs::is_empty(File("ro")));
}

// Whatever stands at the probe's fixed name is never opened: a pipe there
// would stop the start for good, a link there would have the file it names
// cut to nothing.
TEST_F(FileHelpers, IsFolderWritableNeverOpensWhatStandsAtTheFixedName)
{
    // Set up before the pipe exists, so the test has its guard from the moment a probe might block
    // on the pipe.
    testenv::FailIfStuck guard(20);
    const std::string fixed = File("testing_configdir_writability.dat");
    // Makes a named pipe at the probe's own name; the probe must still report true and leave the
    // pipe in place, so it writes somewhere else.
    ASSERT_EQ(::mkfifo(fixed.c_str(), 0600), 0);
    EXPECT_TRUE(IsFolderWritable(dir.path()));
    EXPECT_TRUE(fs::is_fifo(fixed));

    ASSERT_EQ(::unlink(fixed.c_str()), 0);
    WriteFile(File("precious.txt"), "keep me");
    // The link points at precious.txt; its content must survive and the link must stay a link.
    fs::create_symlink(File("precious.txt"), fixed);
    EXPECT_TRUE(IsFolderWritable(dir.path()));
    EXPECT_EQ(ReadFile(File("precious.txt")), "keep me");
    EXPECT_TRUE(fs::is_symlink(fixed));

    // Nothing of the probe's stays behind.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    // Only the two names the test made itself may remain after both probes have run.
    EXPECT_EQ(names, (std::set<std::string>{"precious.txt", "testing_configdir_writability.dat"}));
}

// A folder that another user replaced with a link: nothing is made there,
// and it counts as a folder that cannot be written.
TEST_F(FileHelpers, NoFolderIsMadeOrWrittenThroughAnotherUsersLink)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    fs::create_directories(File("theirs"));
    ASSERT_TRUE(testenv::PlantOthersLink(File("theirs"), File("shared")));
    EXPECT_FALSE(MakeDirectoryPath(File("shared/Halvane/Tarnwick")));
    EXPECT_FALSE(IsFolderWritable(File("shared")));
    // Both calls fail and nothing appears in the linked-to folder, so neither call writes through
    // the planted link.
    EXPECT_TRUE(fs::is_empty(File("theirs")));
}

TEST(IsVistaOrLater, IsTrue)
{
    // Takes no input and the test sets nothing up, so true is expected on every run.
    EXPECT_TRUE(IsVistaOrLater());
}

// ---- TimeTToFileTime and Random32 -------------------------------------------

TEST(TimeTToFileTime, CountsHundredNanosecondsSince1601)
{
    // One second is 10,000,000 hundred-nanosecond units: -1 gives 116444736000000000 - 10000000,
    // and INT32_MAX gives 2147483647 * 10000000 = 21474836470000000 on top of the base.
    const std::vector<std::pair<int32_t, uint64_t>> cases = {
        {0, 116444736000000000ull},
        {-1, 116444735990000000ull},
        {INT32_MAX, 116444736000000000ull + 21474836470000000ull},
        {INT32_MIN, 116444736000000000ull - 21474836480000000ull}};
    for (const auto& [t, expected] : cases) {
        FileTimeT ft;
        TimeTToFileTime(t, &ft);
        EXPECT_EQ(ft.dwLowDateTime, static_cast<uint32_t>(expected & 0xFFFFFFFFu)) << t;
        EXPECT_EQ(ft.dwHighDateTime, static_cast<uint32_t>(expected >> 32)) << t;
    }
    // A null output pointer must be accepted without writing anything.
    TimeTToFileTime(0, nullptr);
}

TEST(Random32, FillsAllFourBytes)
{
    uint32_t seen[4] = {0, 0, 0, 0};
    std::set<uint32_t> values;
    // Each byte position is ORed over 64 draws, so a position that came out zero in every draw
    // fails the check; the set size also catches a constant result.
    for (int i = 0; i < 64; ++i) {
        const uint32_t v = Random32();
        values.insert(v);
        for (int b = 0; b < 4; ++b)
            seen[b] |= (v >> (8 * b)) & 0xFFu;
    }
    EXPECT_GT(values.size(), 1u);
    for (int b = 0; b < 4; ++b)
        EXPECT_NE(seen[b], 0u) << "byte " << b;
}

// ---- durable writes ----------------------------------------------------------

TEST_F(FileHelpers, WriteWholeFileCreatesOrTruncates)
{
    // The second write is shorter than the first, so the file must be cut to the new 3 bytes, NUL
    // included; empty content still creates the file.
    EXPECT_TRUE(WriteWholeFile(File("w"), "longer text", false));
    EXPECT_TRUE(WriteWholeFile(File("w"), std::string("a\0b", 3), true));
    EXPECT_EQ(ReadFile(File("w")), std::string("a\0b", 3));
    EXPECT_TRUE(WriteWholeFile(File("empty"), "", true));
    EXPECT_TRUE(PathExists(File("empty")));
}

TEST_F(FileHelpers, WriteWholeFileFailures)
{
    EXPECT_FALSE(WriteWholeFile(File("nofolder/w"), "x", true));
    EXPECT_FALSE(WriteWholeFile(UnderAFile("w"), "x", true));
    fs::create_directories(File("folder"));
    EXPECT_FALSE(WriteWholeFile(File("folder"), "x", false));
    EXPECT_FALSE(WriteWholeFile("", "x", false));
}

TEST_F(FileHelpers, WriteWholeFileReportsAFullDevice)
{
    if (!PathExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Writes to /dev/full fail with "no space", so the helper has to check its write results and
    // return false.
    EXPECT_FALSE(WriteWholeFile("/dev/full", std::string(100000, 'x'), false));
}

TEST_F(FileHelpers, IsRegularFile)
{
    WriteFile(File("f"), "x");
    fs::create_directories(File("d"));
    fs::create_symlink(File("f"), File("l"));
    EXPECT_TRUE(IsRegularFile(File("f")));
    // A symlink to a file counts, because the link is followed; a folder, a missing path and a
    // device such as /dev/null do not.
    EXPECT_TRUE(IsRegularFile(File("l")));
    EXPECT_FALSE(IsRegularFile(File("d")));
    EXPECT_FALSE(IsRegularFile(File("missing")));
    EXPECT_FALSE(IsRegularFile("/dev/null"));
}

}  // namespace
