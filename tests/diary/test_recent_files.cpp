/*
 * Checks the list of recently opened files. Add puts a name at the front, moves a name already
 * present to the front and cuts the list to ten entries. Names match only when they are
 * byte-for-byte equal. Save and Load store the list in one section of an IniFile under the keys
 * Item0, Item1, and so on, newest first.
 */
#include "RecentFileList.h"

#include <gtest/gtest.h>

#include "IniFile.h"

namespace {

using Lines = std::vector<std::string>;

TEST(RecentFileList, NewestFirstAndMovedToTheTop)
{
    RecentFileList list;
    list.Add("/logs/a.logxml");
    list.Add("/logs/b.logxml");
    list.Add("/logs/c.logxml");
    EXPECT_EQ(list.Items(), (Lines{"/logs/c.logxml", "/logs/b.logxml", "/logs/a.logxml"}));

    // Re-adding a present name moves it to the front instead of adding a second copy.
    list.Add("/logs/a.logxml");
    EXPECT_EQ(list.Items(), (Lines{"/logs/a.logxml", "/logs/c.logxml", "/logs/b.logxml"}));

    list.Add("/logs/c.logxml");
    EXPECT_EQ(list.Items(), (Lines{"/logs/c.logxml", "/logs/a.logxml", "/logs/b.logxml"}));

    // An empty name is ignored and the list keeps its three entries.
    list.Add("");
    EXPECT_EQ(list.Items().size(), 3u);
}

// Names are bytes: two names that differ in letter case, or in bytes that
// are not UTF-8, are two files.
TEST(RecentFileList, NamesCompareByteByByte)
{
    RecentFileList list;
    list.Add("/logs/Log.logxml");
    list.Add("/logs/log.logxml");
    list.Add("/home/\xC3\x84rger.logxml");  // "Ä" in UTF-8
    list.Add("/home/\xC3\xA4rger.logxml");  // "ä"
    list.Add("/home/caf\xE9.logxml");        // Latin-1, not UTF-8
    list.Add("/home/caf\xC9.logxml");
    // Six distinct names: neither letter case nor the bytes of a name's encoding make two names
    // equal.
    EXPECT_EQ(list.Items(), (Lines{"/home/caf\xC9.logxml", "/home/caf\xE9.logxml", "/home/\xC3\xA4rger.logxml",
                                   "/home/\xC3\x84rger.logxml", "/logs/log.logxml", "/logs/Log.logxml"}));
    list.Add("/logs/Log.logxml");
    EXPECT_EQ(list.Items().size(), 6u);
    EXPECT_EQ(list.Items().front(), "/logs/Log.logxml");
    // Remove matches names exactly, so a name in other letter case removes nothing and returns
    // false.
    EXPECT_FALSE(list.Remove("/LOGS/LOG.LOGXML"));
    EXPECT_TRUE(list.Remove("/home/caf\xE9.logxml"));
    EXPECT_EQ(list.Items().size(), 5u);

    // The same through the settings file.
    IniFile ini;
    list.Save(ini, "MRUFileList");
    RecentFileList loaded;
    loaded.Load(ini, "MRUFileList");
    // The list order survives the round trip, the non-UTF-8 bytes included.
    EXPECT_EQ(loaded.Items(), list.Items());
}

TEST(RecentFileList, CutToCapacityDroppingTheOldest)
{
    RecentFileList list;
    // Twelve adds into ten slots: "/f0" and "/f1", the two oldest, fall off, which leaves "/f11"
    // down to "/f2".
    for (int i = 0; i < 12; ++i)
        list.Add("/f" + std::to_string(i));
    ASSERT_EQ(list.Items().size(), 10u);
    EXPECT_EQ(list.Items().front(), "/f11");
    EXPECT_EQ(list.Items().back(), "/f2");

    // Re-adding an entry of a full list drops nothing else.
    list.Add("/f5");
    ASSERT_EQ(list.Items().size(), 10u);
    EXPECT_EQ(list.Items().front(), "/f5");
    EXPECT_EQ(list.Items().back(), "/f2");
}

TEST(RecentFileList, Remove)
{
    RecentFileList list;
    list.Add("/a");
    list.Add("/b");
    EXPECT_FALSE(list.Remove("/A"));
    EXPECT_TRUE(list.Remove("/a"));
    // Remove returns true only when it found the name, so a second removal of "/a" returns false.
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
    // The section keeps its place between "Before" and "After", and Item2 from the longer stale
    // list is removed.
    list.Save(ini, "MRUFileList");
    // Rewritten in place; entries of a longer earlier list are gone.
    EXPECT_EQ(ini.Sections(), (Lines{"Before", "MRUFileList", "After"}));
    EXPECT_EQ(ini.Keys("MRUFileList"), (Lines{"Item0", "Item1"}));

    RecentFileList loaded;
    // Load replaces what the list held instead of adding to it.
    loaded.Add("/to be replaced");
    loaded.Load(ini, "MRUFileList");
    EXPECT_EQ(loaded.Items(), list.Items());

    RecentFileList empty;
    empty.Save(ini, "MRUFileListItemDefs");
    // An empty list still writes its section, with no keys.
    EXPECT_TRUE(ini.HasSection("MRUFileListItemDefs"));
    loaded.Load(ini, "MRUFileListItemDefs");
    EXPECT_TRUE(loaded.Items().empty());
}

TEST(RecentFileList, LoadSkipsGapsRepeatsAndExtras)
{
    IniFile ini;
    ini.Set("L", "Item0", "/a");
    ini.Set("L", "Item1", "");
    ini.Set("L", "Item3", "/a");  // a repeat
    ini.Set("L", "Item4", "/b");
    ini.Set("L", "Item5", "/B");  // another file
    ini.Set("L", "Item10", "/beyond the capacity");
    ini.Set("L", "Junk", "/c");
    RecentFileList list;
    list.Load(ini, "L");
    // Load keeps the section's order and skips the empty Item1, the repeated "/a" and the
    // non-numbered "Junk". It reads past the gap at Item2, and Item10, beyond the ten slots, is
    // not read. "/B" stays because it differs from "/b" in case.
    EXPECT_EQ(list.Items(), (Lines{"/a", "/b", "/B"}));

    // A missing section leaves the list empty, not as it was before.
    list.Load(ini, "Missing");
    EXPECT_TRUE(list.Items().empty());
}

}  // namespace
