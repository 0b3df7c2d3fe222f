/*
 * Checks how update-info files are read, how one is found in a folder, and how the per-program
 * redirect file is written. ParseUpdateInfoFile runs through a table of file contents.
 * FindUpdateInfoFile and ReadUpdateInfo run against a temporary folder that is filled step by
 * step. The redirect-file tests use a fixture that points XDG_DATA_HOME at a temporary folder, and
 * they pin exact error texts.
 */
#include "Nxutils_gxu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ScopedEnv.h"
#include "TestEnvironment.h"

namespace {

// One table row: the content written to the file, the return value expected and the three outputs
// expected after parsing; what names the row in failure messages.
struct ParseCase {
    const char* what;
    std::string content;
    bool result;
    std::string webPage;
    std::string version;
    std::string versionFileRemote;
};

TEST(UpdateInfo, ParseRules)
{
    // Lines are read in pieces of 1023 bytes. With 1023 filler bytes the pair starts exactly at
    // the second piece and is found. With 1020 filler bytes the opening tag straddles the boundary
    // and is missed.
    const std::string filler(1023, 'f');
    const ParseCase cases[] = {
        {"all three, CR LF lines",
         "<Info>\r\n<WebPage>https://halvane.example/tarnwick</WebPage>\r\n<Version>1.2.3</Version>\r\n"
         "<VersionFileRemote>https://halvane.example/v.txt</VersionFileRemote>\r\n</Info>\r\n",
         true, "https://halvane.example/tarnwick", "1.2.3", "https://halvane.example/v.txt"},
        {"the last line carrying a pair wins",
         "<WebPage>w</WebPage>\n<Version>1.0</Version>\n<Version>2.0</Version>\n", true, "w", "2.0", ""},
        {"closing tag before the opening tag",
         "</WebPage><WebPage>w</WebPage>\n", false, "", "", ""},
        {"blanks kept", "<WebPage> x </WebPage>\n", true, " x ", "", ""},
        {"empty web page counts", "<WebPage></WebPage>\n", true, "", "", ""},
        {"last line without a line end", "<WebPage>w</WebPage>\n<Version>3.1</Version>", true, "w", "3.1", ""},
        {"several pairs on one line, text around",
         "x<Version>1</Version> y <VersionFileRemote>r</VersionFileRemote><WebPage>w</WebPage>z\n", true, "w", "1", "r"},
        {"tags are case-sensitive", "<webpage>w</webpage>\n<VERSION>1</VERSION>\n", false, "", "", ""},
        {"pair across two lines", "<WebPage>w\n</WebPage>\n", false, "", "", ""},
        {"no web page", "<Version>1</Version>\n", false, "", "1", ""},
        {"a pair split at the piece boundary is not found",
         std::string(1020, 'f') + "<WebPage>w</WebPage>\n", false, "", "", ""},
        {"a pair wholly in the next piece is found",
         filler + "<WebPage>w</WebPage>\n", true, "w", "", ""},
        {"empty file", "", false, "", "", ""},
        {"binary bytes survive", std::string("<WebPage>a\0b</WebPage>\n", 23), true, std::string("a\0b", 3), "", ""},
    };
    testenv::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("case.gxupdate");
        testenv::WriteFile(path, c.content);
        // The outputs start as "old" so each row shows they are cleared first: in the "no web
        // page" row version becomes "1" and the other two end empty.
        std::string web = "old", version = "old", remote = "old";
        // The result is true only when a WebPage pair was seen, even an empty one; a Version or
        // VersionFileRemote pair alone gives false.
        EXPECT_EQ(ParseUpdateInfoFile(path, web, version, remote), c.result) << c.what;
        EXPECT_EQ(web, c.webPage) << c.what;
        EXPECT_EQ(version, c.version) << c.what;
        EXPECT_EQ(remote, c.versionFileRemote) << c.what;
    }

    // A file that cannot be opened still clears all three outputs.
    std::string web = "old", version = "old", remote = "old";
    EXPECT_FALSE(ParseUpdateInfoFile(dir.file("missing.gxupdate"), web, version, remote));
    EXPECT_EQ(web + version + remote, "");
}

TEST(UpdateInfo, FindTakesTheFirstFileByName)
{
    testenv::TempDir dir;
    EXPECT_EQ(FindUpdateInfoFile(dir.path()), "");

    testenv::WriteFile(dir.file("notes.txt"), "x");
    std::filesystem::create_directory(dir.file("a-folder.gxupdate"));
    // Neither a file with another ending nor a folder whose name ends in .gxupdate is taken.
    EXPECT_EQ(FindUpdateInfoFile(dir.path()), "");

    testenv::WriteFile(dir.file("zeta.gxupdate"), "<WebPage>zeta</WebPage>\n");
    testenv::WriteFile(dir.file("beta.gxupdate"), "<WebPage>beta</WebPage>\n");
    // Of two matching files, the one first by name is returned, joined to the folder with one
    // slash, whatever order they were made in.
    EXPECT_EQ(FindUpdateInfoFile(dir.path()), dir.path() + "/beta.gxupdate");

    std::string web, version, remote;
    EXPECT_TRUE(ReadUpdateInfo(dir.path(), web, version, remote));
    EXPECT_EQ(web, "beta");
}

TEST(UpdateInfo, ReadWithoutAFileLeavesTheOutputs)
{
    testenv::TempDir dir;
    std::string web = "w", version = "v", remote = "r";
    // Unlike ParseUpdateInfoFile on a missing file, finding no file leaves all three outputs as
    // they were.
    EXPECT_FALSE(ReadUpdateInfo(dir.path(), web, version, remote));
    EXPECT_EQ(web, "w");
    EXPECT_EQ(version, "v");
    EXPECT_EQ(remote, "r");
}

// Each test gets its own XDG_DATA_HOME, so the redirect file lands in a temporary folder; path is
// where the tests expect it.
class RedirectFile : public ::testing::Test {
protected:
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    std::string path;

    void SetUp() override
    {
        env.Set("XDG_DATA_HOME", dir.file("data"));
        path = dir.file("data") + "/Halvane/GxUpdater/RedirectFiles/Tarnwick.gxupdateredirect";
    }
};

TEST_F(RedirectFile, HoldsTheProgramFolderWithoutItsTrailingSeparator)
{
    EXPECT_EQ(UpdaterRedirectFilePath("Tarnwick"), path);
    struct Case {
        std::string programDir;
        std::string content;
    };
    // Only one trailing slash or backslash is dropped; blanks and a CR LF before it stay, and no
    // line end is added.
    const Case cases[] = {
        {"/usr/lib/tarnwick/", "/usr/lib/tarnwick"},
        {"/opt/My Programs/tarnwick long folder name", "/opt/My Programs/tarnwick long folder name"},
        {"/opt/t\\", "/opt/t"},
        {"/opt/x\r\n/", "/opt/x\r\n"},
    };
    for (const auto& c : cases) {
        std::string error = "stale";
        // Each write replaces the previous content; error starts as "stale" to show that a success
        // empties it.
        ASSERT_TRUE(WriteUpdaterRedirectFile("Tarnwick", c.programDir, &error)) << c.programDir << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(testenv::ReadFile(path), c.content);
    }
    // No temporary file is left beside the redirect file after the writes.
    EXPECT_TRUE(testenv::TemporaryFilesIn(std::filesystem::path(path).parent_path().string()).empty());
}

TEST_F(RedirectFile, ReportsFalseWhenNotWritten)
{
    // The folder cannot be made under a regular file, not even by root.
    testenv::WriteFile(dir.file("plain-file"), "x");
    env.Set("XDG_DATA_HOME", dir.file("plain-file"));
    std::string error;
    EXPECT_FALSE(WriteUpdaterRedirectFile("Tarnwick", "/opt/t/", &error));
    // The error names the folder that could not be made, with its trailing slash.
    EXPECT_EQ(error, "the folder " + dir.file("plain-file") + "/Halvane/GxUpdater/RedirectFiles/ cannot be made");

    // The folder is there but the file cannot replace what holds its name;
    // the failure keeps the reason.
    env.Set("XDG_DATA_HOME", dir.file("data"));
    std::filesystem::create_directories(path + "/in-the-way");
    EXPECT_FALSE(WriteUpdaterRedirectFile("Tarnwick", "/opt/t/", &error));
    EXPECT_EQ(error, "Could not save '" + path + "': it is not a regular file.");
    EXPECT_TRUE(testenv::TemporaryFilesIn(std::filesystem::path(path).parent_path().string()).empty());
}

}  // namespace
