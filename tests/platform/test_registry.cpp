/*
 * Tests reading values from an INI-style registry file whose path comes from an environment
 * variable, with a fixed default when the variable is empty or unset. The RegistryRead fixture
 * points the variable at a temporary file with two sections, CRLF and LF line ends, comment lines,
 * padded names and values, and a last line with no line end. Sections and names match regardless
 * of letter case. A value is what follows the first '=', trimmed of surrounding spaces. When
 * nothing is found the call returns false and leaves the value untouched.
 */
#include "Registry.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>

using namespace platform;

namespace {

TEST(RegistryFile, OverriddenByTheEnvironment)
{
    testenv::ScopedEnv env;
    env.Set("TARNWICK_REGISTRY_FILE", "/tmp/some/registry.ini");
    EXPECT_EQ(RegistryFilePath(), "/tmp/some/registry.ini");
    // An empty variable is treated like an unset one.
    env.Set("TARNWICK_REGISTRY_FILE", "");
    EXPECT_EQ(RegistryFilePath(), "/etc/xdg/Halvane/registry.ini");
    env.Unset("TARNWICK_REGISTRY_FILE");
    EXPECT_EQ(RegistryFilePath(), "/etc/xdg/Halvane/registry.ini");
}

class RegistryRead : public ::testing::Test {
protected:
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    // dir is declared before file, so it already exists when file is built from it.
    std::string file = dir.file("registry.ini");
    void SetUp() override
    {
        env.Set("TARNWICK_REGISTRY_FILE", file);
        testenv::WriteFile(file,
                           "; machine-wide values\r\n"
                           "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GxUpdater_is1]\r\n"
                           "InstallLocation=/opt/GxUpdater/\r\n"
                           "  Display Name  =  Gx Updater  \r\n"
                           "Empty=\r\n"
                           "Equals=a=b\r\n"
                           "\r\n"
                           "[SOFTWARE\\Other]\n"
                           "InstallLocation=/elsewhere\n"
                           "# a comment\n"
                           "Last=no line end");
    }
    bool Read(const std::string& key, const std::string& name, std::string& value)
    {
        return ReadRegistryValue(key, name, value);
    }
    const std::string kKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GxUpdater_is1";
};

TEST_F(RegistryRead, ReadsValuesOfTheRightSection)
{
    std::string value;
    ASSERT_TRUE(Read(kKey, "InstallLocation", value));
    EXPECT_EQ(value, "/opt/GxUpdater/");
    ASSERT_TRUE(Read("SOFTWARE\\Other", "InstallLocation", value));
    EXPECT_EQ(value, "/elsewhere");
    ASSERT_TRUE(Read(kKey, "Display Name", value));
    // Spaces around the name and the value are trimmed; the inner space stays.
    EXPECT_EQ(value, "Gx Updater");
    ASSERT_TRUE(Read(kKey, "Empty", value));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(Read(kKey, "Equals", value));
    // Only the first '=' separates name from value.
    EXPECT_EQ(value, "a=b");
    ASSERT_TRUE(Read("SOFTWARE\\Other", "Last", value));
    EXPECT_EQ(value, "no line end");
}

TEST_F(RegistryRead, NamesIgnoreLetterCaseAsRegistryNamesDo)
{
    std::string value;
    ASSERT_TRUE(Read("software\\microsoft\\windows\\currentversion\\uninstall\\gxupdater_IS1", "installlocation", value));
    EXPECT_EQ(value, "/opt/GxUpdater/");
}

TEST_F(RegistryRead, AFifoInPlaceOfTheFileIsNotFound)
{
    env.Set("TARNWICK_REGISTRY_FILE", dir.file("fifo.ini"));
    ASSERT_EQ(mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    // A FIFO at the file's path with no writer could block the read; the guard makes a hang fail
    // the test.
    testenv::FailIfStuck guard(20);
    std::string value = "untouched";
    EXPECT_FALSE(Read(kKey, "InstallLocation", value));
    EXPECT_EQ(value, "untouched");
}

TEST_F(RegistryRead, MissingPiecesAreNotFound)
{
    std::string value = "untouched";
    EXPECT_FALSE(Read("SOFTWARE\\Missing", "InstallLocation", value));
    EXPECT_FALSE(Read(kKey, "Missing", value));
    // Neither a prefix of a section's key nor a key below it matches, and a comment line is not an
    // entry.
    EXPECT_FALSE(Read("SOFTWARE", "InstallLocation", value));
    EXPECT_FALSE(Read(kKey + "\\Sub", "InstallLocation", value));
    EXPECT_FALSE(Read("SOFTWARE\\Other", "# a comment", value));
    env.Set("TARNWICK_REGISTRY_FILE", dir.file("missing.ini"));
    EXPECT_FALSE(Read(kKey, "InstallLocation", value));
    env.Set("TARNWICK_REGISTRY_FILE", dir.path());
    // A folder at the file's path is not found either, and value stays as it was through every
    // failed read.
    EXPECT_FALSE(Read(kKey, "InstallLocation", value));
    EXPECT_EQ(value, "untouched");
}

TEST_F(RegistryRead, ValuesBeforeAnySectionBelongToNoKey)
{
    testenv::WriteFile(file, "InstallLocation=/top\n[K]\nX=1\n");
    std::string value;
    // Entries before the first section header cannot be reached, not even with an empty key.
    EXPECT_FALSE(Read("", "InstallLocation", value));
    EXPECT_TRUE(Read("K", "X", value));
    EXPECT_EQ(value, "1");
}

}  // namespace
