/*
 * Checks the wildcard matcher and the folder listing that uses it. WildcardMatch takes a name and
 * a mask, where * stands for any run of characters and ? for exactly one, and compares ASCII
 * letters without regard to case. ListDirectory returns each entry with its name and whether it is
 * a folder or a link; when a mask is given, it keeps only the names that match. The Listing
 * fixture builds a folder with files, folders and three kinds of symbolic link for each test.
 */
#include "DirectoryListing.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace {

struct MatchCase {
    const char* name;
    const char* mask;
    bool match;
};

class WildcardTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WildcardTable, Matches)
{
    EXPECT_EQ(WildcardMatch(GetParam().name, GetParam().mask), GetParam().match)
        << GetParam().name << " ~ " << GetParam().mask;
}

// Corner rows: *.* also matches a name with no dot. A mask without wildcards must equal the whole
// name. An empty mask matches only an empty name. Brackets are plain characters. Two names that
// differ only in a byte outside ASCII show that case is folded for ASCII letters alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardTable,
    ::testing::Values(MatchCase{"myitems.itemxml", "*.itemxml", true}, MatchCase{"MyItems.ITEMXML", "*.itemxml", true},
                      MatchCase{"myitems.itemxml.bak", "*.itemxml", false}, MatchCase{"itemxml", "*.itemxml", false},
                      MatchCase{".itemxml", "*.itemxml", true}, MatchCase{"noext", "*.*", true},
                      MatchCase{"a.b", "*.*", true}, MatchCase{"", "*", true}, MatchCase{"anything", "*", true},
                      MatchCase{"abc", "a?c", true}, MatchCase{"ac", "a?c", false}, MatchCase{"abc", "A*C", true},
                      MatchCase{"abc", "abc", true}, MatchCase{"abcd", "abc", false}, MatchCase{"abc", "", false},
                      MatchCase{"", "", true}, MatchCase{"aXbXc", "a*b*c", true}, MatchCase{"aXbX", "a*b*c", false},
                      MatchCase{"\xC3\x89t\xC3\xA9", "\xC3\xA9*", false}, MatchCase{"\xC3\xA9t\xC3\xA9", "\xC3\xA9*", true},
                      MatchCase{"[x]", "[x]", true}, MatchCase{"a", "**", true}));

// No name holds a b, so the answer is false. It is expected without trying every way to spread 200
// letters over twelve stars.
TEST(Wildcard, ManyStarsStayFast)
{
    const std::string name(200, 'a');
    EXPECT_FALSE(WildcardMatch(name, "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
}

class Listing : public ::testing::Test {
protected:
    testenv::TempDir dir;
    void SetUp() override
    {
        testenv::WriteFile(dir.file("one.itemxml"), "1");
        testenv::WriteFile(dir.file("TWO.ITEMXML"), "2");
        testenv::WriteFile(dir.file("notes.txt"), "3");
        // This folder's name fits the item mask, to show that the mask picks folders too.
        fs::create_directories(dir.file("sub.itemxml"));
        fs::create_directories(dir.file("folder"));
        fs::create_directory_symlink(dir.file("folder"), dir.file("folderlink"));
        fs::create_symlink(dir.file("notes.txt"), dir.file("filelink"));
        // The last three links point to a folder, to a file, and to a name that never exists.
        fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    }
    // The result points into the given vector, so it stays valid only while that vector lives. It
    // is null when no entry has the name.
    static const DirectoryEntry* Find(const std::vector<DirectoryEntry>& entries, const std::string& name)
    {
        for (const auto& e : entries)
            if (e.name == name)
                return &e;
        return nullptr;
    }
    // The names are sorted so the tests do not depend on the order the listing gives.
    static std::vector<std::string> Names(const std::vector<DirectoryEntry>& entries)
    {
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Listing, ListsEveryEntryWithItsKind)
{
    const auto entries = ListDirectory(dir.path());
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"TWO.ITEMXML", "dangling", "filelink", "folder", "folderlink",
                                                        "notes.txt", "one.itemxml", "sub.itemxml"}));
    struct Kind {
        const char* name;
        bool isFolder;
        bool isLink;
    };
    // Links take their kind from their target, so folderlink counts as a folder. A dangling link
    // is still listed, as a link that is not a folder.
    for (const Kind& k : {Kind{"one.itemxml", false, false}, Kind{"folder", true, false}, Kind{"sub.itemxml", true, false},
                          Kind{"folderlink", true, true}, Kind{"filelink", false, true}, Kind{"dangling", false, true}}) {
        const DirectoryEntry* e = Find(entries, k.name);
        ASSERT_NE(e, nullptr) << k.name;
        EXPECT_EQ(e->isFolder, k.isFolder) << k.name;
        EXPECT_EQ(e->isLink, k.isLink) << k.name;
    }
}

TEST_F(Listing, MaskIgnoresLetterCase)
{
    EXPECT_EQ(Names(ListDirectory(dir.path(), "*.itemxml")),
              (std::vector<std::string>{"TWO.ITEMXML", "one.itemxml", "sub.itemxml"}));
    // A trailing slash on the folder path is accepted.
    EXPECT_EQ(Names(ListDirectory(dir.path() + "/", "*.TXT")), (std::vector<std::string>{"notes.txt"}));
}

TEST_F(Listing, AFolderThatCannotBeOpenedGivesNothing)
{
    EXPECT_TRUE(ListDirectory(dir.file("missing")).empty());
    EXPECT_TRUE(ListDirectory(dir.file("notes.txt")).empty());
    EXPECT_TRUE(ListDirectory(dir.file("notes.txt/sub")).empty());
    // The last folder exists but is empty, so an empty result cannot tell a failure from an empty
    // folder.
    EXPECT_TRUE(ListDirectory(dir.file("folder")).empty());
}

}  // namespace
