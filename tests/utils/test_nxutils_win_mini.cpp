/*
 * Checks the two path helpers from Nxutils_win_mini.h, AddTrailingBackslash and GetExeFolder,
 * against cases worked out by hand and against the running program's own location.
 * ThisProgramsFolder is the reference value, built without the code under test.
 */
#include "Nxutils_win_mini.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ThisProgramsFolder()
{
    // Resolves the /proc/self/exe link to the program's real path and adds a slash after its
    // folder, which is the form GetExeFolder is expected to return.
    return fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

TEST(AddTrailingBackslash, AppendsOneSlashUnlessThereIsASeparator)
{
    // A slash is appended only when the text is not empty and does not already end in "/" or "\\".
    // "/a//" shows that an existing doubled ending stays as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},           {"/a/", "/a/"},   {"C:/a/", "C:/a/"}, {"C:\\a\\", "C:\\a\\"},
        {"/a", "/a/"},      {"a", "a/"},      {"/", "/"},         {"/a//", "/a//"}};
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        AddTrailingBackslash(text);
        EXPECT_EQ(text, expected) << "input: [" << input << "]";
    }
}

TEST(GetExeFolder, IsTheRunningProgramsFolderWithASlash)
{
    const std::string folder = GetExeFolder();
    EXPECT_EQ(folder, ThisProgramsFolder());
    EXPECT_EQ(folder.front(), '/');
    // A null or empty sub path must give exactly the same text as calling with no argument.
    EXPECT_EQ(GetExeFolder(nullptr), folder);
    EXPECT_EQ(GetExeFolder(""), folder);
}

TEST(GetExeFolder, AppendsASubPath)
{
    const std::string folder = ThisProgramsFolder();
    EXPECT_EQ(GetExeFolder("CoreItemDefs"), folder + "CoreItemDefs/");
    // A sub path that already ends in "/" gets no second slash.
    EXPECT_EQ(GetExeFolder("a/b/"), folder + "a/b/");
}

}  // namespace
