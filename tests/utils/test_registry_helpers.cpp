/*
 * Checks ParentFolder on Windows-style and POSIX paths, and ReadRegistryString against an INI file
 * that the TARNWICK_REGISTRY_FILE variable points to. In that file each key is a section header
 * and each value is a name=value line.
 */
#include "Nxutils_winvsbcb.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(ParentFolder, CutsAtTheLastSeparatorThatIsNotTheLastCharacter)
{
    // Both "/" and "\\" count as separators. A cut that would leave nothing is not made: "/x",
    // "\\x" and "//" come back whole. In "/opt/Tarnwick//" the separators are at 0, 4, 13 and 14;
    // index 14 is the last character, so the cut is made at 13.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\a\\b", "C:\\a"},   {"C:\\a\\b\\", "C:\\a"}, {"C:\\a", "C:"},
        {"C:\\", "C:\\"},         {"abc", "abc"},           {"a", "a"},
        {"", ""},                 {"a/b", "a"},             {"\\x", "\\x"},
        {"/x", "/x"},             {"/", "/"},               {"//", "//"},
        {"/home/user/file", "/home/user"}, {"/home/user/", "/home"},
        {"a/b\\c", "a/b"},        {"a\\b/c/", "a\\b"},      {"/opt/Tarnwick//", "/opt/Tarnwick"}};
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(ParentFolder(path), expected) << "path: [" << path << "]";
}

class RegistryString : public ::testing::Test {
protected:
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    std::string file = dir.file("registry.ini");
    // Set before every test, so each one reads its own temporary file and never the host's.
    void SetUp() override { env.Set("TARNWICK_REGISTRY_FILE", file); }
};

TEST_F(RegistryString, ReadsAValueUnderTheKey)
{
    // CRLF line endings are accepted, and the value is returned with its trailing slash.
    testenv::WriteFile(file,
                       "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GxUpdater_is1]\r\n"
                       "InstallLocation=/opt/GxUpdater/\r\n"
                       "DisplayName=GxUpdater\r\n");
    EXPECT_EQ(ReadRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GxUpdater_is1",
                                 "InstallLocation"),
              "/opt/GxUpdater/");
}

TEST_F(RegistryString, MissingPiecesReadAsEmptyAndCreateNothing)
{
    EXPECT_EQ(ReadRegistryString("SOFTWARE\\Nothing", "Value"), "");
    // A lookup in a file that does not exist gives an empty string and does not create the file.
    EXPECT_FALSE(testenv::PathExists(file));
    testenv::WriteFile(file, "[SOFTWARE\\Key]\nName=v\n");
    EXPECT_EQ(ReadRegistryString("SOFTWARE\\Other", "Name"), "");
    EXPECT_EQ(ReadRegistryString("SOFTWARE\\Key", "Other"), "");
    EXPECT_EQ(testenv::ReadFile(file), "[SOFTWARE\\Key]\nName=v\n");
}

}  // namespace
