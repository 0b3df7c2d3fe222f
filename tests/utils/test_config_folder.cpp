// The configuration folder: the folder file beside the program, the choice of
// the folder with its fallbacks, and the first-run copy of default files.
#include "Nxutils_win.h"
#include "Nxutils_win_mini.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testenv::PathExists;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

// Passed as the program id; the TW_CONF test shows that a resolved folder whose text contains it
// gets no kSubdir appended.
const std::string kProgramId = "Tarnwick";
// Appended under Documents and under variable folders such as %APPDATA%, which gives
// defaultFolder.
const std::string kSubdir = "Halvane/Tarnwick";

// ---- ReadConfigKey ----------------------------------------------------------

struct KeyCase {
    // The whole file text; found and value are the expected return and out value for key.
    std::string content;
    std::string key;
    bool found;
    std::string value;
};

class ReadConfigKeyTable : public ::testing::TestWithParam<KeyCase> {
protected:
    testenv::TempDir dir;
};

TEST_P(ReadConfigKeyTable, FindsTheFirstMatchingLine)
{
    const KeyCase& c = GetParam();
    const std::string file = dir.file("ConfigDir.ini");
    WriteFile(file, c.content);
    // Seeded with junk so each case proves ReadConfigKey overwrites the out value, with an empty
    // string when nothing is found.
    std::string value = "junk";
    EXPECT_EQ(ReadConfigKey(file, c.key, value), c.found);
    EXPECT_EQ(value, c.value);
}

// The key text begins only after 2,022 bytes of a "//" line, so a reader must judge the comment by
// the start of the line, however long the line runs.
const std::string kLongComment = "//" + std::string(2020, 'x') + "PORTABLE\n";

// The table pins these rules: keys are case sensitive; only lines that start with "//" in the
// first column are comments, so "  // x" is a key; lines shorter than three bytes never match
// ("ab", "a="); a bare key is found with an empty value; the value is trimmed and cut at the first
// control byte or NUL; quotes stay; the first matching line wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadConfigKeyTable,
    ::testing::Values(
        KeyCase{"PORTABLE\n", "PORTABLE", true, ""}, KeyCase{"PORTABLE", "PORTABLE", true, ""},
        KeyCase{"PORTABLE=0\r\n", "PORTABLE", true, "0"}, KeyCase{"portable\n", "PORTABLE", false, ""},
        KeyCase{"//PORTABLE\n", "PORTABLE", false, ""}, KeyCase{"  // x\n", "// x", true, ""},
        KeyCase{"ab\n", "ab", false, ""}, KeyCase{"abc\n", "abc", true, ""}, KeyCase{"a=\n", "a", false, ""},
        KeyCase{"CONFIGDIR = /d/Cfg\r\n", "CONFIGDIR", true, "/d/Cfg"},
        KeyCase{"CONFIGDIR=/a\nCONFIGDIR=/b\n", "CONFIGDIR", true, "/a"},
        KeyCase{"X=1\r\nCONFIGDIR=\r\n", "CONFIGDIR", true, ""},
        KeyCase{"KEY=\"a=b\"\n", "KEY", true, "\"a=b\""}, KeyCase{"\"K=1\"=v\n", "\"K=1\"", true, "v"},
        KeyCase{"KEY=val\t\x01\r\n", "KEY", true, "val"}, KeyCase{"KEY=a b \n", "KEY", true, "a b"},
        // A value ending in a non-ASCII letter keeps it.
        KeyCase{"CONFIGDIR=/home/Caf\xC3\xA9\r\n", "CONFIGDIR", true, "/home/Caf\xC3\xA9"},
        KeyCase{"CONFIGDIR=/home/Caf\xE9\n", "CONFIGDIR", true, "/home/Caf\xE9"},
        // The tail of a long comment line is still the comment.
        KeyCase{kLongComment, "PORTABLE", false, ""},
        KeyCase{"CONFIGDIR=/" + std::string(3000, 'c') + "\n", "CONFIGDIR", true, "/" + std::string(3000, 'c')},
        KeyCase{std::string("KEY=ab\0cd\n", 10), "KEY", true, "ab"}, KeyCase{"", "KEY", false, ""},
        KeyCase{"\n\n\r\n", "KEY", false, ""}, KeyCase{"OTHER=1\n", "KEY", false, ""}));

TEST(ReadConfigKey, MissingFileGivesFalseAndAnEmptyValue)
{
    testenv::TempDir dir;
    std::string value = "junk";
    EXPECT_FALSE(ReadConfigKey(dir.file("missing.ini"), "PORTABLE", value));
    EXPECT_EQ(value, "");
    // A directory path, like a missing file, also gives false.
    EXPECT_FALSE(ReadConfigKey(dir.path(), "PORTABLE", value));
    EXPECT_FALSE(ReadConfigKey("", "PORTABLE", value));
    // A FIFO would block a plain open for ever.
    ASSERT_EQ(mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    // The guard turns a read that blocks on the FIFO into a test failure instead of a hang.
    testenv::FailIfStuck guard(20);
    EXPECT_FALSE(ReadConfigKey(dir.file("fifo.ini"), "PORTABLE", value));
}

// ---- NX_GetConfigDirectory --------------------------------------------------

class ConfigFolder : public ::testing::Test {
protected:
    testenv::TempDir dir;
    // ScopedEnv restores every variable set or unset through it when the test ends.
    testenv::ScopedEnv env;
    std::string home = dir.file("home");
    std::string documents = home + "/Documents";
    std::string xdgConfig = home + "/.config";
    // Ends in a slash because a portable result must equal exeDir exactly.
    std::string exeDir = dir.file("prog") + "/";
    // The fallback folder: Documents, then kSubdir, with a trailing slash.
    std::string defaultFolder = documents + "/Halvane/Tarnwick/";

    // Points HOME and the XDG variables into the temp folder and unsets APPDATA, MYDOCUMENTS,
    // EXEDIR, APPDIR and TW_CONF, so %APPDATA% and %MYDOCUMENTS% resolve from HOME and
    // XDG_CONFIG_HOME (as the CONFIGDIR table expects) and the machine's own values cannot leak
    // in.
    void SetUp() override
    {
        env.Set("HOME", home);
        env.Set("XDG_CONFIG_HOME", xdgConfig);
        env.Set("XDG_DATA_HOME", home + "/.local/share");
        for (const char* name : {"APPDATA", "MYDOCUMENTS", "EXEDIR", "APPDIR", "TW_CONF"})
            env.Unset(name);
        fs::create_directories(documents);
        fs::create_directories(xdgConfig);
        fs::create_directories(exeDir);
    }

    // ConfigDir.ini is the default name; ConfigDir_Default.ini is the other name the function
    // reads.
    void FolderFile(const std::string& content, const std::string& name = "ConfigDir.ini")
    {
        WriteFile(exeDir + name, content);
    }

    struct Result {
        bool ok;
        std::string folder;
        bool portable;
    };
    Result Run(bool allowCreate = true)
    {
        // The output is seeded with "unset" and portable with true, so a test passes only if the
        // function writes both.
        Result r{false, "unset", true};
        r.ok = NX_GetConfigDirectory(exeDir, r.folder, allowCreate, kProgramId, kSubdir, r.portable);
        return r;
    }
};

TEST_F(ConfigFolder, WithoutAFolderFileItIsUnderDocumentsAndCreated)
{
    const Result r = Run();
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.portable);
    EXPECT_EQ(r.folder, defaultFolder);
    EXPECT_TRUE(fs::is_directory(defaultFolder));
    EXPECT_TRUE(fs::is_empty(defaultFolder));  // the writability probe is gone
}

TEST_F(ConfigFolder, AFifoAsFolderFileIsNoFolderFile)
{
    // A FIFO with the folder file's name must count as no folder file; the guard catches an open
    // that blocks.
    ASSERT_EQ(mkfifo((exeDir + "ConfigDir.ini").c_str(), 0600), 0);
    testenv::FailIfStuck guard(20);
    const Result r = Run();
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.portable);
    EXPECT_EQ(r.folder, defaultFolder);
}

TEST_F(ConfigFolder, DocumentsFolderComesFromUserDirs)
{
    // The quoted value with $HOME is expanded to HOME, so the result is home/Dokumente plus
    // kSubdir.
    WriteFile(xdgConfig + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    const Result r = Run();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.folder, home + "/Dokumente/Halvane/Tarnwick/");
}

TEST_F(ConfigFolder, ExeDirWithoutTrailingSlashIsAccepted)
{
    FolderFile("PORTABLE\n");
    // Without the trailing slash the result still gets one.
    exeDir.pop_back();
    const Result r = Run();
    EXPECT_TRUE(r.portable);
    EXPECT_EQ(r.folder, exeDir + "/");
}

TEST_F(ConfigFolder, EmptyExeDirMeansTheRunningProgramsFolder)
{
    exeDir.clear();
    const Result r = Run();
    // No folder file lies beside the test program.
    EXPECT_FALSE(r.portable);
    EXPECT_EQ(r.folder, defaultFolder);
}

struct PortableCase {
    std::string content;
    bool portable;
};

class ConfigFolderPortable : public ConfigFolder, public ::testing::WithParamInterface<PortableCase> {};

// Portable stays on unless the value is exactly "false" or "FALSE": "False", "0", "1" and an empty
// value keep it on, while a commented line or no key gives the default folder.
TEST_P(ConfigFolderPortable, PortableUnlessExactlyFalse)
{
    FolderFile(GetParam().content);
    const Result r = Run();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.portable, GetParam().portable);
    // A portable folder is exeDir itself, with no kSubdir.
    EXPECT_EQ(r.folder, GetParam().portable ? exeDir : defaultFolder);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigFolderPortable,
                         ::testing::Values(PortableCase{"PORTABLE", true}, PortableCase{"PORTABLE\r\n", true},
                                           PortableCase{"PORTABLE=0\n", true}, PortableCase{"PORTABLE=False\n", true},
                                           PortableCase{"PORTABLE=\n", true}, PortableCase{"PORTABLE=1\n", true},
                                           PortableCase{"PORTABLE=false\n", false},
                                           PortableCase{"PORTABLE=FALSE\n", false},
                                           PortableCase{"//PORTABLE\n", false}, PortableCase{"# nothing\n", false}));

TEST_F(ConfigFolder, ConfigDirIniWinsOverTheDefaultFile)
{
    FolderFile("PORTABLE\n", "ConfigDir_Default.ini");
    EXPECT_TRUE(Run().portable);
    // With both files present the second run is not portable, so ConfigDir.ini is read in
    // preference to ConfigDir_Default.ini.
    FolderFile("PORTABLE=false\n", "ConfigDir.ini");
    EXPECT_FALSE(Run().portable);
}

struct ConfigDirCase {
    const char* line;
    const char* expected;  // "@" stands for the program folder, "~" for the home folder
};

class ConfigFolderConfigDir : public ConfigFolder, public ::testing::WithParamInterface<ConfigDirCase> {
protected:
    // Replaces '@' with exeDir and '~' with home and copies every other character, so the constant
    // table can name folders in this run's temp folder.
    std::string Resolve(const std::string& pattern)
    {
        std::string text;
        for (char c : pattern) {
            if (c == '@')
                text += exeDir;
            else if (c == '~')
                text += home;
            else
                text += c;
        }
        return text;
    }
};

TEST_P(ConfigFolderConfigDir, ChoosesAndCreatesTheFolder)
{
    FolderFile(Resolve(GetParam().line) + "\n");
    const Result r = Run();
    const std::string expected = Resolve(GetParam().expected);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.portable);
    EXPECT_EQ(r.folder, expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

// "." gives exeDir with no subfolder; a backslash after "." becomes a slash; %EXEDIR% already ends
// in a slash, so "cfg" joins it directly; a bare %APPDATA% or %MYDOCUMENTS% gets kSubdir, while
// %APPDATA%/MyConf does not; an empty CONFIGDIR gives the default; the first line wins; a trailing
// slash is always added.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFolderConfigDir,
    ::testing::Values(ConfigDirCase{"CONFIGDIR=.", "@"}, ConfigDirCase{"CONFIGDIR=.\\cfg", "@/cfg/"},
                      ConfigDirCase{"CONFIGDIR=./cfg", "@/cfg/"}, ConfigDirCase{"CONFIGDIR=%EXEDIR%cfg", "@cfg/"},
                      ConfigDirCase{"CONFIGDIR=%APPDATA%", "~/.config/Halvane/Tarnwick/"},
                      ConfigDirCase{"CONFIGDIR=%APPDATA%/MyConf", "~/.config/MyConf/"},
                      ConfigDirCase{"CONFIGDIR=%MYDOCUMENTS%", "~/Documents/Halvane/Tarnwick/"},
                      ConfigDirCase{"CONFIGDIR=%PROFILE%/.tarnwick", "~/.tarnwick/"},
                      ConfigDirCase{"CONFIGDIR = ~/Cfg", "~/Cfg/"}, ConfigDirCase{"CONFIGDIR=~/Cfg/", "~/Cfg/"},
                      ConfigDirCase{"CONFIGDIR=", "~/Documents/Halvane/Tarnwick/"},
                      ConfigDirCase{"CONFIGDIR=~/first\nCONFIGDIR=~/second", "~/first/"},
                      ConfigDirCase{"CONFIGDIR=~/Caf\xC3\xA9", "~/Caf\xC3\xA9/"}));

TEST_F(ConfigFolder, AppDirMeansTheRunningProgramsFolderWithoutASubfolder)
{
    FolderFile("CONFIGDIR=%APPDIR%\n");
    const Result r = Run();
    // An install folder the user may not write to falls back to Documents.
    EXPECT_EQ(r.folder, IsFolderWritable(GetExeFolder()) ? GetExeFolder() : defaultFolder);
}

TEST_F(ConfigFolder, AVariableWhoseValueHoldsTheProgramIdGetsNoSubfolder)
{
    // home/MyTarnwick contains kProgramId, so no subfolder is added; home/Other does not, so
    // kSubdir is appended.
    env.Set("TW_CONF", home + "/MyTarnwick");
    FolderFile("CONFIGDIR=%TW_CONF%\n");
    EXPECT_EQ(Run().folder, home + "/MyTarnwick/");
    env.Set("TW_CONF", home + "/Other");
    EXPECT_EQ(Run().folder, home + "/Other/Halvane/Tarnwick/");
}

TEST_F(ConfigFolder, AFolderThatCannotBeCreatedFallsBackToTheDefault)
{
    WriteFile(dir.file("plain"), "x");
    // A path under a plain file cannot be created.
    FolderFile("CONFIGDIR=" + dir.file("plain") + "/cfg\n");
    Result r = Run();
    // The default folder is only named here, not made: start-up makes it.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.folder, defaultFolder);
    // The failed attempt leaves the plain file untouched.
    EXPECT_EQ(ReadFile(dir.file("plain")), "x");
    fs::create_directories(defaultFolder);
    r = Run();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.folder, defaultFolder);
}

// A variable with no folder here must not leave a path under the root.
TEST_F(ConfigFolder, AVariableWithoutAFolderKeepsTheDefault)
{
    FolderFile("CONFIGDIR=%StartMenu%/TarnwickTestCfg\n");
    const Result r = Run();
    EXPECT_EQ(r.folder, defaultFolder);
    EXPECT_FALSE(PathExists("/TarnwickTestCfg"));
}

TEST_F(ConfigFolder, ARelativeFolderIsTakenFromTheWorkingFolder)
{
    fs::create_directories(dir.file("cwd"));
    // Relative CONFIGDIR paths are resolved against this folder, so the switch must succeed before
    // the run.
    testenv::ScopedWorkingFolder cwd(dir.file("cwd"));
    ASSERT_TRUE(cwd.ok());
    FolderFile("CONFIGDIR=rel/cfg\n");
    const Result r = Run();
    // The relative path joins the working folder, not exeDir.
    EXPECT_EQ(r.folder, dir.file("cwd") + "/rel/cfg/");
    EXPECT_TRUE(fs::is_directory(dir.file("cwd/rel/cfg")));
}

TEST_F(ConfigFolder, WithoutCreationAMissingFolderFallsBackToDocuments)
{
    FolderFile("CONFIGDIR=" + home + "/missing\n");
    // With allowCreate false neither the configured folder nor the fallback is made, so the result
    // is false while the fallback is still named.
    Result r = Run(false);
    EXPECT_FALSE(r.ok);  // the fallback folder is not there yet
    EXPECT_EQ(r.folder, defaultFolder);
    EXPECT_FALSE(PathExists(home + "/missing"));
    EXPECT_FALSE(PathExists(defaultFolder));

    fs::create_directories(defaultFolder);
    r = Run(false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.folder, defaultFolder);
}

TEST_F(ConfigFolder, AnUnwritableFolderFallsBackToDocuments)
{
    WriteFile(dir.file("plain"), "x");
    FolderFile("CONFIGDIR=" + dir.file("plain") + "/cfg\n");
    // Even without creation, a path under a plain file gives false and names the default folder.
    const Result r = Run(false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.folder, defaultFolder);
}

TEST_F(ConfigFolder, AReadOnlyPortableFolderFallsBackToDocuments)
{
    if (testenv::RunningAsRoot())
        GTEST_SKIP() << "root writes into read-only folders";
    FolderFile("PORTABLE\n");
    // Read and execute only: the folder file can still be read, but nothing can be written in the
    // folder.
    fs::permissions(exeDir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    Result r = Run();
    // The folder file still makes the run portable, yet the folder comes from the Documents
    // fallback.
    EXPECT_TRUE(r.portable);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.folder, defaultFolder);
    fs::create_directories(defaultFolder);
    r = Run();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.folder, defaultFolder);
}

// A folder that another user's link leads to (they replaced a folder with
// it, in a parent they can write) is passed over as one that cannot be
// written, and the caller hears which link; nothing is made behind it.
TEST_F(ConfigFolder, AFolderReachedThroughAnotherUsersLinkIsPassedOver)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    // Refused links are reported under the canonical temp path, so the expected path is built from
    // it.
    const std::string real = fs::canonical(dir.path()).string();
    fs::create_directories(dir.file("theirs/cfg"));
    ASSERT_TRUE(testenv::PlantOthersLink(dir.file("theirs"), dir.file("shared")));
    fs::create_directories(defaultFolder);
    std::string folder;
    bool portable = true;
    // Reused across both calls, yet each check expects one entry, so each call replaces the list
    // instead of appending to it.
    std::vector<RefusedConfigFolder> refused;
    // One folder already exists behind the link and one does not; both must be passed over.
    for (const std::string& configured : {dir.file("shared/cfg"), dir.file("shared/new/cfg")}) {
        SCOPED_TRACE(configured);
        FolderFile("CONFIGDIR=" + configured + "\n");
        EXPECT_TRUE(NX_GetConfigDirectory(exeDir, folder, true, kProgramId, kSubdir, portable, &refused));
        EXPECT_EQ(folder, defaultFolder);
        // Each entry pairs the configured folder, with a trailing slash, and the link that leads
        // outside.
        EXPECT_EQ(refused, (std::vector<RefusedConfigFolder>{{configured + "/", real + "/shared"}}));
    }
    EXPECT_TRUE(fs::is_empty(dir.file("theirs/cfg")));
    EXPECT_FALSE(PathExists(dir.file("theirs/new")));

    // The folder it falls back to is theirs as well: it stays the folder, named too.
    fs::remove_all(documents + "/Halvane");
    // Now the Documents subfolder is also a link owned by another user, so the fallback folder is
    // refused too.
    ASSERT_TRUE(testenv::PlantOthersLink(dir.file("theirs"), documents + "/Halvane"));
    FolderFile("CONFIGDIR=" + dir.file("shared/cfg") + "\n");
    // False, with the default folder still named and both refusals listed in order.
    EXPECT_FALSE(NX_GetConfigDirectory(exeDir, folder, true, kProgramId, kSubdir, portable, &refused));
    EXPECT_EQ(folder, defaultFolder);
    EXPECT_EQ(refused, (std::vector<RefusedConfigFolder>{{dir.file("shared/cfg/"), real + "/shared"},
                                                         {defaultFolder, real + "/home/Documents/Halvane"}}));
    EXPECT_FALSE(PathExists(dir.file("theirs/Tarnwick")));
}

// ---- CopyFileIntoConfigFolder -----------------------------------------------

class CopyIntoConfig : public ::testing::Test {
protected:
    testenv::TempDir dir;
    std::string src = dir.file("prog") + "/";
    std::string dest = dir.file("cfg") + "/";
    // The CRLF content checks that the copy is byte for byte.
    void SetUp() override { WriteFile(src + "Tarnwick.ini", "[Options]\r\n"); }
};

TEST_F(CopyIntoConfig, CopiesAMissingFile)
{
    fs::create_directories(dest);
    // The destination exists, so copying works with creation off.
    EXPECT_TRUE(CopyFileIntoConfigFolder(src, "Tarnwick.ini", dest, false));
    EXPECT_EQ(ReadFile(dest + "Tarnwick.ini"), "[Options]\r\n");
}

TEST_F(CopyIntoConfig, NeverOverwritesTheUsersFile)
{
    WriteFile(dest + "Tarnwick.ini", "mine");
    // An existing destination file is kept and the call still succeeds.
    EXPECT_TRUE(CopyFileIntoConfigFolder(src, "Tarnwick.ini", dest, true));
    EXPECT_EQ(ReadFile(dest + "Tarnwick.ini"), "mine");
}

TEST_F(CopyIntoConfig, AMissingSourceIsNothingToDo)
{
    EXPECT_TRUE(CopyFileIntoConfigFolder(src, "missing.ini", dest, true));
    EXPECT_FALSE(PathExists(dest));
    // An empty source folder with a file that is not there is also nothing to do.
    EXPECT_TRUE(CopyFileIntoConfigFolder("", "no-such-file-beside-the-test.ini", dest, true));
    EXPECT_FALSE(PathExists(dest));
}

TEST_F(CopyIntoConfig, SameFolderIsNothingToDo)
{
    // The same folder, with or without a trailing slash, is detected and the file is left as it
    // is.
    EXPECT_TRUE(CopyFileIntoConfigFolder(src, "Tarnwick.ini", src, true));
    src.pop_back();
    EXPECT_TRUE(CopyFileIntoConfigFolder(src, "Tarnwick.ini", src, true));
    EXPECT_EQ(ReadFile(src + "/Tarnwick.ini"), "[Options]\r\n");
}

TEST_F(CopyIntoConfig, CreatesTheFolderWhenAllowed)
{
    std::string deep = dir.file("a/b");  // no trailing slash
    // Both missing levels are made, and a destination without a trailing slash is accepted.
    EXPECT_TRUE(CopyFileIntoConfigFolder(src, "Tarnwick.ini", deep, true));
    EXPECT_EQ(ReadFile(deep + "/Tarnwick.ini"), "[Options]\r\n");
}

TEST_F(CopyIntoConfig, AMissingFolderFailsWithoutCreation)
{
    EXPECT_FALSE(CopyFileIntoConfigFolder(src, "Tarnwick.ini", dest, false));
    EXPECT_FALSE(PathExists(dest));
}

TEST_F(CopyIntoConfig, AFolderThatCannotBeMadeFails)
{
    WriteFile(dir.file("plain"), "x");
    std::string error;
    EXPECT_FALSE(CopyFileIntoConfigFolder(src, "Tarnwick.ini", dir.file("plain/cfg"), true, &error));
    // The message names the folder with a trailing slash added.
    EXPECT_EQ(error, "the folder " + dir.file("plain/cfg") + "/ is not there and cannot be made");
}

// In a folder others can write, another user made the name a link to a file
// of their choosing that is not there yet: a file missing for the copy, but
// the link is not followed, and nothing is made where it points.
TEST_F(CopyIntoConfig, AnotherUsersDanglingLinkIsNotFollowed)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    fs::create_directories(dest);
    fs::create_directories(dir.file("theirs"));
    ASSERT_TRUE(testenv::PlantOthersLink(dir.file("theirs/chosen.ini"), dest + "Tarnwick.ini"));
    std::string error;
    EXPECT_FALSE(CopyFileIntoConfigFolder(src, "Tarnwick.ini", dest, true, &error));
    // The message names the destination file and ends with the link refusal text.
    EXPECT_EQ(error, "Could not save '" + dest + "Tarnwick.ini': " + testenv::RefusedLinkText(dest + "Tarnwick.ini"));
    EXPECT_FALSE(PathExists(dir.file("theirs/chosen.ini")));
    // The dangling link stays in place; nothing is created at its target.
    EXPECT_TRUE(fs::is_symlink(dest + "Tarnwick.ini"));
}

TEST(RemoveVirtualStoreCopy, HasNothingToRemove)
{
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    env.Set("HOME", dir.path());
    // A file at the VirtualStore path under HOME; for a path outside Program Files, or an empty
    // one, it must stay.
    const std::string shadow = dir.path() + "/AppData/Local/VirtualStore/Program Files/Tool/Tarnwick.ini";
    WriteFile(shadow, "x");
    EXPECT_FALSE(RemoveVirtualStoreCopy("/opt/Tool/Tarnwick.ini"));
    EXPECT_FALSE(RemoveVirtualStoreCopy(""));
    EXPECT_TRUE(PathExists(shadow));
}

}  // namespace
