/*
 * Checks where desktop autostart entries are placed and how they are written, quoted and removed.
 * XDG_CONFIG_HOME points at a temporary folder before each test, so every entry lands in
 * config/autostart below it and the user's real config is never touched. AddAutostartEntry writes
 * a four-line desktop entry for an absolute program path at the place AutostartEntryPath names,
 * and RemoveAutostartEntry deletes it.
 */
#include "Autostart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "ScopedEnv.h"
#include "TestEnvironment.h"

namespace {

// Names are given in listing order. The error_code form makes a folder that does not exist give an
// empty list instead of throwing.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

class Autostart : public ::testing::Test {
protected:
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    std::string folder;

    // XDG_CONFIG_HOME is set again before every test, so a test that moves it does not change
    // where the next test expects its entry.
    void SetUp() override
    {
        env.Set("XDG_CONFIG_HOME", dir.file("config"));
        folder = dir.file("config") + "/autostart";
    }
};

TEST_F(Autostart, EntryPathFollowsTheConfigFolder)
{
    EXPECT_EQ(platform::AutostartEntryPath("Tarnwick"), folder + "/Tarnwick.desktop");

    // With XDG_CONFIG_HOME unset, the entry goes under HOME, in .config/autostart.
    env.Unset("XDG_CONFIG_HOME");
    env.Set("HOME", dir.file("home"));
    EXPECT_EQ(platform::AutostartEntryPath("Tarnwick"), dir.file("home") + "/.config/autostart/Tarnwick.desktop");

    // A relative config folder is not valid and is passed over.
    env.Set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(platform::AutostartEntryPath("Tarnwick"), dir.file("home") + "/.config/autostart/Tarnwick.desktop");
}

TEST_F(Autostart, AddWritesADesktopEntryAndRemoveDeletesIt)
{
    ASSERT_TRUE(platform::AddAutostartEntry("Tarnwick", "/usr/lib/tarnwick/tarnwick"));
    const std::string path = folder + "/Tarnwick.desktop";
    EXPECT_EQ(testenv::ReadFile(path),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tarnwick\n"
              "Exec=\"/usr/lib/tarnwick/tarnwick\"\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Adding again replaces the entry whole and leaves nothing else behind.
    ASSERT_TRUE(platform::AddAutostartEntry("Tarnwick", "/opt/t"));
    EXPECT_EQ(testenv::ReadFile(path), "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=\"/opt/t\"\n");
    // Only the entry remains, so replacing it leaves no second or scratch file in the folder.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"Tarnwick.desktop"});

    EXPECT_TRUE(platform::RemoveAutostartEntry("Tarnwick"));
    EXPECT_FALSE(testenv::PathExists(path));
    // Nothing to remove counts as done.
    EXPECT_TRUE(platform::RemoveAutostartEntry("Tarnwick"));
}

TEST_F(Autostart, ProgramPathIsQuotedByTheDesktopEntryRules)
{
    struct Case {
        std::string program;
        std::string exec;
    };
    // Inside the quotes, a double quote, backquote, dollar or backslash gets a backslash, and then
    // every backslash is doubled again as desktop string text. A percent becomes %%. So /opt/a"b
    // is written as "/opt/a\\"b". Spaces, single quotes, semicolons, brackets and bytes beyond
    // ASCII pass as they are.
    const Case cases[] = {
        {"/opt/My Apps/tarnwick", "\"/opt/My Apps/tarnwick\""},
        {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
        {"/opt/a`b", "\"/opt/a\\\\`b\""},
        {"/opt/a$b", "\"/opt/a\\\\$b\""},
        {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
        {"/opt/100%/t", "\"/opt/100%%/t\""},
        {"/opt/it's;(x)", "\"/opt/it's;(x)\""},
        {"/opt/\xC3\xBC/t", "\"/opt/\xC3\xBC/t\""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::AddAutostartEntry("Tarnwick", c.program)) << c.program;
        const std::string text = testenv::ReadFile(folder + "/Tarnwick.desktop");
        EXPECT_NE(text.find("\nExec=" + c.exec + "\n"), std::string::npos) << c.program << "\n" << text;
    }
}

TEST_F(Autostart, FailuresAreReported)
{
    // Only an absolute program path is accepted, and a refused one writes no entry.
    EXPECT_FALSE(platform::AddAutostartEntry("Tarnwick", "relative/tarnwick"));
    EXPECT_FALSE(platform::AddAutostartEntry("Tarnwick", ""));
    EXPECT_FALSE(testenv::PathExists(folder + "/Tarnwick.desktop"));

    // A config folder under a regular file cannot be made, not even by root.
    testenv::WriteFile(dir.file("plain-file"), "x");
    // Both calls fail here, because the config folder would lie below a regular file and cannot
    // exist.
    env.Set("XDG_CONFIG_HOME", dir.file("plain-file") + "/config");
    EXPECT_FALSE(platform::AddAutostartEntry("Tarnwick", "/opt/t"));
    EXPECT_FALSE(platform::RemoveAutostartEntry("Tarnwick"));
}

}  // namespace
