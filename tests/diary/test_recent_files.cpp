#include "RecentFileList.h"

#include <gtest/gtest.h>

#include "IniFile.h"

namespace {

using Lines = std::vector<std::string>;

TEST(RecentFileList, NewestFirstAndMovedToTheTopIgnoringCase)
{
    RecentFileList list;
    list.Add("/logs/a.logxml");
    list.Add("/logs/b.logxml");
    list.Add("/logs/c.logxml");
    EXPECT_EQ(list.Items(), (Lines{"/logs/c.logxml", "/logs/b.logxml", "/logs/a.logxml"}));

    // The moved entry takes the spelling it was added with.
    list.Add("/LOGS/A.logxml");
    EXPECT_EQ(list.Items(), (Lines{"/LOGS/A.logxml", "/logs/c.logxml", "/logs/b.logxml"}));

    list.Add("/logs/c.logxml");
    EXPECT_EQ(list.Items(), (Lines{"/logs/c.logxml", "/LOGS/A.logxml", "/logs/b.logxml"}));

    list.Add("");
    EXPECT_EQ(list.Items().size(), 3u);
}

TEST(RecentFileList, CaseIsIgnoredBeyondAscii)
{
    RecentFileList list;
    list.Add("/home/\xC3\x84rger.logxml");  // Ä
    list.Add("/home/other.logxml");
    list.Add("/home/\xC3\xA4rger.logxml");  // ä
    EXPECT_EQ(list.Items(), (Lines{"/home/\xC3\xA4rger.logxml", "/home/other.logxml"}));
    EXPECT_TRUE(SameTextIgnoringCase("/A/b", "/a/B"));
    EXPECT_FALSE(SameTextIgnoringCase("/a/b", "/a/b "));
}

TEST(RecentFileList, CutToCapacityDroppingTheOldest)
{
    RecentFileList list;
    for (int i = 0; i < 12; ++i)
        list.Add("/f" + std::to_string(i));
    ASSERT_EQ(list.Items().size(), 10u);
    EXPECT_EQ(list.Items().front(), "/f11");
    EXPECT_EQ(list.Items().back(), "/f2");

    // Re-adding an entry of a full list drops nothing else.
    list.Add("/F5");
    ASSERT_EQ(list.Items().size(), 10u);
    EXPECT_EQ(list.Items().front(), "/F5");
    EXPECT_EQ(list.Items().back(), "/f2");
}

TEST(RecentFileList, Remove)
{
    RecentFileList list;
    list.Add("/a");
    list.Add("/b");
    EXPECT_TRUE(list.Remove("/A"));
    EXPECT_FALSE(list.Remove("/a"));
    EXPECT_EQ(list.Items(), (Lines{"/b"}));
    list.Clear();
    EXPECT_TRUE(list.Items().empty());
}

TEST(RecentFileList, SavedAndLoadedInItsSection)
{
    IniFile ini;
    ini.Set("Before", "k", "v");
    ini.Set("MRUFileList", "Item0", "/stale0");
    ini.Set("MRUFileList", "Item1", "/stale1");
    ini.Set("MRUFileList", "Item2", "/stale2");
    ini.Set("After", "k", "v");

    RecentFileList list;
    list.Add("/b.logxml");
    list.Add("/My Logs/a.logxml");
    list.Save(ini, "MRUFileList");
    // Rewritten in place; entries of a longer earlier list are gone.
    EXPECT_EQ(ini.Sections(), (Lines{"Before", "MRUFileList", "After"}));
    EXPECT_EQ(ini.Keys("MRUFileList"), (Lines{"Item0", "Item1"}));

    RecentFileList loaded;
    loaded.Add("/to be replaced");
    loaded.Load(ini, "MRUFileList");
    EXPECT_EQ(loaded.Items(), list.Items());

    RecentFileList empty;
    empty.Save(ini, "MRUFileListItemDefs");
    EXPECT_TRUE(ini.HasSection("MRUFileListItemDefs"));
    loaded.Load(ini, "MRUFileListItemDefs");
    EXPECT_TRUE(loaded.Items().empty());
}

TEST(RecentFileList, LoadSkipsGapsRepeatsAndExtras)
{
    IniFile ini;
    ini.Set("L", "Item0", "/a");
    ini.Set("L", "Item1", "");
    ini.Set("L", "Item3", "/A");  // a repeat, letter case aside
    ini.Set("L", "Item4", "/b");
    ini.Set("L", "Item10", "/beyond the capacity");
    ini.Set("L", "Junk", "/c");
    RecentFileList list;
    list.Load(ini, "L");
    EXPECT_EQ(list.Items(), (Lines{"/a", "/b"}));

    list.Load(ini, "Missing");
    EXPECT_TRUE(list.Items().empty());
}

}  // namespace
