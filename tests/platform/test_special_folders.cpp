/*
 * Checks how SpecialFolderPath, XdgUserDir, HomeFolder and the User*Folder functions turn folder
 * codes into paths built from HOME, the XDG variables and a user-dirs.dirs file. The fixture
 * points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME into a temporary folder through ScopedEnv, so
 * each test starts from known values and the previous ones come back afterwards. A parameterised
 * suite feeds many user-dirs.dirs texts and compares the resulting Documents path.
 */
#include "ScopedEnv.h"
#include "SpecialFolders.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

// dir must be declared before home and config, because their initialisers call dir.file.
class SpecialFolders : public ::testing::Test {
protected:
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    std::string home = dir.file("home");
    std::string config = dir.file("config");

    // Tests may call env.Set again on the same names; ScopedEnv records every call and undoes them
    // in reverse, so the original values still come back.
    void SetUp() override
    {
        env.Set("HOME", home);
        env.Set("XDG_CONFIG_HOME", config);
        env.Set("XDG_DATA_HOME", dir.file("data"));
    }
    // The file goes into config, which XDG_CONFIG_HOME names, so this is where the lookup finds
    // it.
    void UserDirs(const std::string& content) { testenv::WriteFile(config + "/user-dirs.dirs", content); }
};

TEST_F(SpecialFolders, FoldersFromTheEnvironment)
{
    // AppData follows XDG_CONFIG_HOME and CommonAppData follows XDG_DATA_HOME, while both
    // program-files codes map to "/opt".
    EXPECT_EQ(SpecialFolderPath(kFolderAppData), config);
    EXPECT_EQ(SpecialFolderPath(kFolderProfile), home);
    EXPECT_EQ(SpecialFolderPath(kFolderCommonAppData), dir.file("data"));
    EXPECT_EQ(SpecialFolderPath(kFolderProgramFiles), "/opt");
    EXPECT_EQ(SpecialFolderPath(kFolderProgramFilesX86), "/opt");
}

TEST_F(SpecialFolders, FoldersWithNoEquivalentAreEmpty)
{
    // 0, -1 and 999 check that codes outside the named set also give an empty string; streaming
    // code labels whichever case fails.
    for (int code : {int(kFolderSystem), int(kFolderStartMenu), int(kFolderFavorites), int(kFolderDrives), 0, -1, 999})
        EXPECT_EQ(SpecialFolderPath(code), "") << code;
}

TEST_F(SpecialFolders, DocumentsAndPicturesDefaultUnderHome)
{
    EXPECT_EQ(SpecialFolderPath(kFolderDocuments), home + "/Documents");
    EXPECT_EQ(SpecialFolderPath(kFolderPictures), home + "/Pictures");
}

struct UserDirCase {
    std::string content;
    std::string expected;  // "~" stands for the home folder; "" for the default
};

// Deriving from the fixture gives every parameter case a fresh environment and temporary folder.
class UserDirsFile : public SpecialFolders, public ::testing::WithParamInterface<UserDirCase> {};

TEST_P(UserDirsFile, NamesTheDocumentsFolder)
{
    // The expected value is expanded here, because the parameter list is built before the fixture
    // knows home; for example "~/Docs" becomes home + "/Docs" and "" becomes home + "/Documents".
    UserDirs(GetParam().content);
    std::string expected = GetParam().expected;
    if (expected.empty())
        expected = home + "/Documents";
    else if (expected[0] == '~')
        expected = home + expected.substr(1);
    EXPECT_EQ(SpecialFolderPath(kFolderDocuments), expected);
}

// Accepted forms: a trailing slash is dropped, a missing final newline, comment lines, a repeated
// key where the last one wins, blanks around "=", backslash-escaped quotes, CR LF endings and
// non-ASCII bytes. Unquoted or relative values, "$HOMEX", an unclosed quote, a longer key, another
// key and an empty file all fall back to the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDirsFile,
    ::testing::Values(UserDirCase{"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "~/Docs"},
                      UserDirCase{"XDG_DOCUMENTS_DIR=\"$HOME/Docs/\"\n", "~/Docs"},
                      UserDirCase{"XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
                      UserDirCase{"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "~"},
                      UserDirCase{"# XDG_DOCUMENTS_DIR=\"$HOME/No\"\nXDG_DOCUMENTS_DIR=\"$HOME/Yes\"\n", "~/Yes"},
                      UserDirCase{"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "~/B"},
                      UserDirCase{"  XDG_DOCUMENTS_DIR = \"$HOME/Spaced\"\n", "~/Spaced"},
                      UserDirCase{"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "~/My \"Docs\""},
                      UserDirCase{"XDG_DOCUMENTS_DIR=\"$HOME/Caf\xC3\xA9\"\r\n", "~/Caf\xC3\xA9"},
                      UserDirCase{"XDG_DOCUMENTS_DIR=$HOME/Unquoted\n", ""},
                      UserDirCase{"XDG_DOCUMENTS_DIR=\"Relative\"\n", ""},
                      UserDirCase{"XDG_DOCUMENTS_DIR=\"$HOMEX/Docs\"\n", ""},
                      UserDirCase{"XDG_DOCUMENTS_DIR=\"$HOME/Unclosed\n", ""},
                      UserDirCase{"XDG_DOCUMENTS_DIRX=\"$HOME/Other\"\n", ""},
                      UserDirCase{"XDG_PICTURES_DIR=\"$HOME/Pics\"\n", ""}, UserDirCase{"", ""}));

TEST_F(SpecialFolders, PicturesFromUserDirs)
{
    UserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(SpecialFolderPath(kFolderPictures), home + "/Bilder");
    // XdgUserDir returns the named entry directly, and a key absent from the file gives "".
    EXPECT_EQ(XdgUserDir("XDG_PICTURES_DIR"), home + "/Bilder");
    EXPECT_EQ(XdgUserDir("XDG_MUSIC_DIR"), "");
}

TEST_F(SpecialFolders, UserDirsIsFoundUnderDotConfigWhenTheVariableIsUnset)
{
    // With XDG_CONFIG_HOME unset, both the user-dirs file and AppData are looked for under
    // HOME/.config.
    env.Unset("XDG_CONFIG_HOME");
    testenv::WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/FromDotConfig\"\n");
    EXPECT_EQ(SpecialFolderPath(kFolderDocuments), home + "/FromDotConfig");
    EXPECT_EQ(SpecialFolderPath(kFolderAppData), home + "/.config");
}

TEST_F(SpecialFolders, EmptyOrRelativeXdgVariablesAreIgnored)
{
    // An empty or relative XDG value counts as unset, so each folder falls back to its default
    // under HOME.
    env.Set("XDG_CONFIG_HOME", "");
    env.Set("XDG_DATA_HOME", "relative/data");
    env.Set("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(SpecialFolderPath(kFolderAppData), home + "/.config");
    EXPECT_EQ(SpecialFolderPath(kFolderCommonAppData), home + "/.local/share");
    EXPECT_EQ(UserConfigFolder(), home + "/.config");
    EXPECT_EQ(UserDataFolder(), home + "/.local/share");
    EXPECT_EQ(UserCacheFolder(), home + "/.cache");
    // An absolute value is used once its trailing slash is removed.
    env.Set("XDG_CACHE_HOME", dir.file("cache") + "/");
    EXPECT_EQ(UserCacheFolder(), dir.file("cache"));
}

// A FIFO would block a plain open for ever; here it is no file at all.
TEST_F(SpecialFolders, AFifoInPlaceOfUserDirsIsNoFile)
{
    testenv::WriteFile(config + "/placeholder", "");
    // The lookup must treat the FIFO as no file at all and not block on opening it, so Documents
    // keeps its default.
    ASSERT_EQ(mkfifo((config + "/user-dirs.dirs").c_str(), 0600), 0);
    testenv::FailIfStuck guard(20);
    EXPECT_EQ(SpecialFolderPath(kFolderDocuments), home + "/Documents");
    EXPECT_EQ(XdgUserDir("XDG_PICTURES_DIR"), "");
}

TEST_F(SpecialFolders, TrailingSlashesAreDropped)
{
    // Several trailing slashes are stripped, and Documents is built on the trimmed home.
    env.Set("HOME", home + "//");
    env.Set("XDG_CONFIG_HOME", config + "/");
    EXPECT_EQ(SpecialFolderPath(kFolderProfile), home);
    EXPECT_EQ(SpecialFolderPath(kFolderAppData), config);
    EXPECT_EQ(SpecialFolderPath(kFolderDocuments), home + "/Documents");
}

TEST_F(SpecialFolders, WithoutHomeTheAccountsHomeIsUsed)
{
    env.Unset("HOME");
    // With HOME unset the home comes from the account database; the test only requires it to be
    // absolute when non-empty and to match the Profile folder.
    const std::string fallback = HomeFolder();
    // The account database names the folder; whatever it is, it is absolute.
    if (!fallback.empty()) {
        EXPECT_EQ(fallback[0], '/');
    }
    EXPECT_EQ(SpecialFolderPath(kFolderProfile), fallback);
}

}  // namespace
