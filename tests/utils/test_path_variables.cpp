/*
 * Checks how %TOKEN% text in paths is expanded: environment variables, desktop special folders and
 * the program-folder tokens %APPDIR% and %APPDRIVE%. The PathVariables fixture sets up a fake home
 * with known config, data, documents and pictures folders. Each test then feeds strings through
 * the single-step helpers (ReplaceEnvironmentVariable, ReplaceSpecialFolderVariable,
 * ExpandAppDirVariables) or the combined ExpandSpecialFolders and ExpandPathVariables, and
 * compares the result with values built from those folders.
 */
#include "Nxutils_win.h"
#include "Nxutils_win_mini.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A desktop with every folder in a known place: the documents and pictures
// folders named in user-dirs.dirs, the config and data homes set.
class PathVariables : public ::testing::Test {
protected:
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    // These members are initialised in declaration order, so dir must come before home and home
    // before docs and pics; reordering them would build paths from empty strings.
    std::string home = dir.file("home");
    std::string docs = home + "/Docs";
    std::string pics = home + "/Pics";
    std::string config = dir.file("cfg");
    std::string data = dir.file("data");
    std::string exe;  // the program's folder, no trailing slash

    void SetUp() override
    {
        env.Set("HOME", home);
        env.Set("XDG_CONFIG_HOME", config);
        env.Set("XDG_DATA_HOME", data);
        // Clears every token name the tests use, so that a value in the host's environment cannot
        // change what gets expanded.
        for (const char* name : {"SystemRoot", "WinDir", "SystemDirectory", "MyDocuments", "MyPictures", "ProgramFiles",
                                 "ProgramFilesX86", "StartMenu", "Favorites", "MYDOCUMENTS", "MYPICTURES", "APPDATA",
                                 "PROFILE", "COMMONAPPDATA", "Drives", "APPDIR", "APPDRIVE", "FOO", "NOSUCHVAR"})
            env.Unset(name);
        // Documents and pictures come from this file and are given relative to $HOME, so docs and
        // pics both sit under the fake home.
        testenv::WriteFile(config + "/user-dirs.dirs",
                           "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_PICTURES_DIR=\"$HOME/Pics\"\n");
        exe = GetExeFolder();
        // GetExeFolder ends in a slash; dropping it lets the cases write exe + "/Data" without
        // producing a doubled slash.
        exe.pop_back();
    }

    // Takes the text by value, expands the copy in place and returns it, so each table case can be
    // a one-line comparison.
    std::string Expanded(std::string text)
    {
        ExpandSpecialFolders(text);
        return text;
    }
};

TEST_F(PathVariables, TextWithoutPercentSignIsLeftAlone)
{
    const std::string plain = "/home/user/Tarnwick";
    std::string text = plain;
    // With no percent sign anywhere, each helper reports that it changed nothing and leaves the
    // text exactly as it was.
    EXPECT_FALSE(ExpandAppDirVariables(text));
    EXPECT_FALSE(ReplaceEnvironmentVariable(text, "%HOME%"));
    EXPECT_FALSE(ReplaceSpecialFolderVariable(text, "%MyDocuments%", CSIDL_PERSONAL, -1));
    EXPECT_EQ(text, plain);
    EXPECT_EQ(Expanded(plain), plain);
    EXPECT_EQ(ExpandPathVariables(plain.c_str()), plain);
    std::string empty;
    EXPECT_FALSE(ExpandAppDirVariables(empty));
}

TEST_F(PathVariables, SpecialFolderTokens)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%MyDocuments%/a;%MyDocuments%/b", docs + "/a;" + docs + "/b"},
        {"%MYDOCUMENTS%/x", docs + "/x"},
        {"%MyPictures%", pics},
        {"%MYPICTURES%/p.png", pics + "/p.png"},
        {"%ProgramFiles%/Tool", "/opt/Tool"},
        {"%ProgramFilesX86%", "/opt"},
        {"%APPDATA%/a", config + "/a"},
        {"%PROFILE%", home},
        {"%COMMONAPPDATA%/Halvane", data + "/Halvane"},
        // Folders that do not exist on this desktop vanish.
        {"%StartMenu%x", "x"},
        {"%Favorites%x", "x"},
        {"%SystemDirectory%x", "x"},
        {"%Drives%x", "x"},
        {"%SystemRoot%x", "x"},
        {"%WinDir%x", "x"},
        // Tokens are compared exactly; an unknown one stops the program-folder step.
        {"%mydocuments%/x", "%mydocuments%/x"},
        {"%Appdata%", "%Appdata%"},
    };
    // For example "%COMMONAPPDATA%/Halvane" becomes data + "/Halvane", because the fixture points
    // XDG_DATA_HOME at data.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Expanded(input), expected) << "input: [" << input << "]";
}

TEST_F(PathVariables, WindowsEnvironmentTokensUseTheEnvironment)
{
    env.Set("SystemRoot", "/sysroot");
    env.Set("WinDir", "/windir");
    EXPECT_EQ(Expanded("%SystemRoot%/a|%WinDir%/b"), "/sysroot/a|/windir/b");
}

TEST_F(PathVariables, ProgramFolderTokens)
{
    // Replacement works left to right: "%APPDIR%/%FOO%" replaces the first token and keeps the
    // unknown one, while "%FOO%/%APPDIR%" and "100%/%APPDIR%" stop at the first unknown or stray
    // percent text and leave everything as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"%APPDIR%/Data", exe + "/Data"},
        {"%APPDIR%%APPDIR%", exe + exe},
        {"%APPDIR%/%FOO%", exe + "/%FOO%"},
        // A program folder here has no drive letter, so the token stays.
        {"%APPDRIVE%Data", "%APPDRIVE%Data"},
        {"%FOO%/%APPDIR%", "%FOO%/%APPDIR%"},
        {"100%/%APPDIR%", "100%/%APPDIR%"},
        {"%APPDIR", "%APPDIR"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Expanded(input), expected) << "input: [" << input << "]";
}

TEST_F(PathVariables, ExpandAppDirVariablesReportsWhetherItReplaced)
{
    std::string text = "%APPDIR%/x";
    EXPECT_TRUE(ExpandAppDirVariables(text));
    EXPECT_EQ(text, exe + "/x");
    text = "%FOO%%APPDIR%";
    // The return value reports whether anything was replaced, so a blocked token gives false and
    // the text is left unchanged.
    EXPECT_FALSE(ExpandAppDirVariables(text));
    EXPECT_EQ(text, "%FOO%%APPDIR%");
    text = "%APPDRIVE%";
    EXPECT_FALSE(ExpandAppDirVariables(text));
    EXPECT_EQ(text, "%APPDRIVE%");
}

TEST_F(PathVariables, ExpandAppDirVariablesMakesAtMost26Replacements)
{
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "%APPDIR%;";
    // Thirty tokens go in; the first 26 become exe and the last 4 stay as written, and the call
    // still returns true.
    EXPECT_TRUE(ExpandAppDirVariables(text));
    std::string expected;
    for (int i = 0; i < 26; ++i)
        expected += exe + ";";
    for (int i = 0; i < 4; ++i)
        expected += "%APPDIR%;";
    EXPECT_EQ(text, expected);
}

TEST_F(PathVariables, SpecialFolderFallback)
{
    std::string text = "%X%/a";
    // StartMenu has no folder here, so the fallback id is used: CSIDL_PERSONAL gives docs, while
    // -1 or CSIDL_DRIVES give an empty folder, leaving "/a". When the first id resolves, as
    // APPDATA does, its folder wins.
    EXPECT_TRUE(ReplaceSpecialFolderVariable(text, "%X%", CSIDL_STARTMENU, CSIDL_PERSONAL));
    EXPECT_EQ(text, docs + "/a");
    text = "%X%/a";
    EXPECT_TRUE(ReplaceSpecialFolderVariable(text, "%X%", CSIDL_STARTMENU, -1));
    EXPECT_EQ(text, "/a");
    text = "%X%/a";
    EXPECT_TRUE(ReplaceSpecialFolderVariable(text, "%X%", CSIDL_STARTMENU, CSIDL_DRIVES));
    EXPECT_EQ(text, "/a");
    text = "%X%/a";
    EXPECT_TRUE(ReplaceSpecialFolderVariable(text, "%X%", CSIDL_APPDATA, CSIDL_PERSONAL));
    EXPECT_EQ(text, config + "/a");
    text = "%Y%";
    EXPECT_FALSE(ReplaceSpecialFolderVariable(text, "%X%", CSIDL_PERSONAL, -1));
    EXPECT_EQ(text, "%Y%");
}

TEST_F(PathVariables, GetShellFolderPath)
{
    // The folder is joined with the suffix. A null suffix gives just the folder, and an id with no
    // folder, or an unknown id such as 12345, gives just the suffix.
    EXPECT_EQ(GetShellFolderPath(CSIDL_PERSONAL, "/x"), docs + "/x");
    EXPECT_EQ(GetShellFolderPath(CSIDL_PERSONAL, nullptr), docs);
    EXPECT_EQ(GetShellFolderPath(CSIDL_DRIVES, "/x"), "/x");
    EXPECT_EQ(GetShellFolderPath(CSIDL_PROFILE, ""), home);
    EXPECT_EQ(GetShellFolderPath(12345, "s"), "s");
}

TEST_F(PathVariables, ReplaceEnvironmentVariable)
{
    env.Set("TW_VALUE", "/v");
    std::string text = "%TW_VALUE%/a:%TW_VALUE%";
    EXPECT_TRUE(ReplaceEnvironmentVariable(text, "%TW_VALUE%"));
    EXPECT_EQ(text, "/v/a:/v");

    text = "a%TW_UNDEFINED%b";
    // An undefined variable's token is removed and still counts as a replacement, whereas the
    // empty name "%%" counts as none.
    EXPECT_TRUE(ReplaceEnvironmentVariable(text, "%TW_UNDEFINED%"));
    EXPECT_EQ(text, "ab");

    text = "x%%y";
    EXPECT_FALSE(ReplaceEnvironmentVariable(text, "%%"));
    EXPECT_EQ(text, "x%%y");

    text = "abc";
    EXPECT_FALSE(ReplaceEnvironmentVariable(text, "%TW_VALUE%"));
    EXPECT_FALSE(ReplaceEnvironmentVariable(text, nullptr));
    EXPECT_FALSE(ReplaceEnvironmentVariable(text, ""));
    EXPECT_EQ(text, "abc");
}

TEST_F(PathVariables, ReplaceEnvironmentVariableComparesNamesExactly)
{
    env.Set("TW_Case", "/v");
    env.Unset("TW_CASE");
    std::string text = "%TW_CASE%x";
    // Only TW_Case is set, so the upper-case lookup finds nothing and the token is removed.
    EXPECT_TRUE(ReplaceEnvironmentVariable(text, "%TW_CASE%"));
    EXPECT_EQ(text, "x");
}

TEST_F(PathVariables, ExpandPathVariablesExpandsTheEnvironmentFirst)
{
    env.Set("TEMP", dir.file("tmp"));
    EXPECT_EQ(ExpandPathVariables("%TEMP%/x"), dir.file("tmp") + "/x");
    // Unlike ReplaceEnvironmentVariable, an unknown variable is kept here, and it then blocks the
    // %APPDIR% step that follows it.
    EXPECT_EQ(ExpandPathVariables("%NOSUCHVAR%/%APPDIR%"), "%NOSUCHVAR%/%APPDIR%");
    env.Set("APPDATA", "/from/environment");
    // The environment step runs before special folders, so an APPDATA variable overrides the
    // config folder.
    EXPECT_EQ(ExpandPathVariables("%APPDATA%/x"), "/from/environment/x");
    EXPECT_EQ(ExpandPathVariables("%MyDocuments%/%APPDIR%"), docs + "/" + exe);
    EXPECT_EQ(ExpandPathVariables(nullptr), "");
    EXPECT_EQ(ExpandPathVariables(""), "");
}

TEST_F(PathVariables, ExpandPathVariablesComparesEnvironmentNamesExactly)
{
    env.Set("TW_Lower", "/x");
    env.Unset("TW_LOWER");
    EXPECT_EQ(ExpandPathVariables("%TW_LOWER%"), "%TW_LOWER%");
    EXPECT_EQ(ExpandPathVariables("%TW_Lower%"), "/x");
}

TEST_F(PathVariables, ExpandPathVariablesHasNoLengthLimit)
{
    const std::string longValue = "/" + std::string(5000, 'v');
    env.Set("TW_LONG", longValue);
    // Each value is 5001 characters, so the result is 10003 characters with nothing cut off.
    EXPECT_EQ(ExpandPathVariables("%TW_LONG%/%TW_LONG%"), longValue + "/" + longValue);
}

TEST_F(PathVariables, DocumentsFallBackToHomeDocumentsWithoutUserDirs)
{
    fs::remove(config + "/user-dirs.dirs");
    // With user-dirs.dirs removed, documents fall back to HOME followed by "/Documents".
    EXPECT_EQ(Expanded("%MyDocuments%"), home + "/Documents");
}

}  // namespace
