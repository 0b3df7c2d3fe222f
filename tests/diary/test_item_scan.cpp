/*
 * Tests for the scan of item definition files. ScanItemDefinitionFolders fills an
 * NxConfigManager's entries, first from a program folder and then from a user folder.
 * ItemFileListNames and ItemFilesToLoad then turn those entries into the names that are listed and
 * the paths that are loaded. A user entry whose display name is already taken is marked
 * isDuplicate and is neither listed nor loaded. The helpers reduce the entries to their names,
 * full paths or duplicate marks so whole scans can be compared in order, and the last tests check
 * the item files shipped in the data folder.
 */
#include "NxConfigManager.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "DiaryTestFiles.h"
#include "Hnodes.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Names = std::vector<std::string>;

namespace {

// Writes a small item file with one activity. The scan tests only need a file to exist under a
// name, and Touch also creates any missing folders on the way, as the nested paths below rely on.
void Touch(const std::string& path)
{
    testfiles::ItemFile().Activity({{"Label", "x"}}, "Activity").Write(path);
}

Names DisplayNames(const NxConfigManager& manager)
{
    Names names;
    for (const auto& entry : manager.entries)
        names.push_back(entry->displayName);
    return names;
}

Names FullPaths(const NxConfigManager& manager)
{
    Names paths;
    for (const auto& entry : manager.entries)
        paths.push_back(entry->fullPath);
    return paths;
}

std::vector<bool> DuplicateMarks(const NxConfigManager& manager)
{
    std::vector<bool> marks;
    for (const auto& entry : manager.entries)
        marks.push_back(entry->isDuplicate);
    return marks;
}

// A program folder and a user folder in a fresh temporary folder.
class ItemScanTest : public ::testing::Test {
protected:
    // dir must stay declared before core and user, because their initializers call dir.file. Both
    // paths exist only once a Touch creates files under them.
    testenv::TempDir dir;
    const std::string core = dir.file("CoreItemDefs");
    const std::string user = dir.file("config/UserItemDefs");
};

TEST_F(ItemScanTest, ProgramFilesWinOverUserFilesOfTheSameName)
{
    Touch(core + "/a.itemxml");
    Touch(core + "/Sports/b.itemxml");
    Touch(user + "/a.itemxml");
    Touch(user + "/c.itemxml");

    NxConfigManager manager;
    // The trailing slashes make no difference, as a later test shows.
    ScanItemDefinitionFolders(manager, core + "/", user + "/");

    EXPECT_THAT(DisplayNames(manager), ElementsAre("a.itemxml", "Sports/b.itemxml", "a.itemxml", "c.itemxml"));
    // Only the user folder's a.itemxml is a duplicate. The program folder is scanned first, so its
    // entry keeps the name.
    EXPECT_THAT(DuplicateMarks(manager), ElementsAre(false, false, true, false));
    EXPECT_THAT(FullPaths(manager), ElementsAre(core + "/a.itemxml", core + "/Sports/b.itemxml",
                                                user + "/a.itemxml", user + "/c.itemxml"));
    // Duplicates are left out of both the listed names and the load paths, so c.itemxml is the
    // only user file loaded.
    EXPECT_THAT(ItemFileListNames(manager), ElementsAre("a.itemxml", "Sports/b.itemxml", "c.itemxml"));
    EXPECT_THAT(ItemFilesToLoad(manager, {}),
                ElementsAre(core + "/a.itemxml", core + "/Sports/b.itemxml", user + "/c.itemxml"));
    // The scan also sets the file mask and turns on relative names, which is what gives display
    // names like Sports/b.itemxml.
    EXPECT_EQ(manager.fileMask, "*.itemxml");
    EXPECT_TRUE(manager.relativeNames);
}

TEST_F(ItemScanTest, NamesDifferingInCaseAreNoDuplicates)
{
    Touch(core + "/a.itemxml");
    Touch(user + "/A.itemxml");
    NxConfigManager manager;
    ScanItemDefinitionFolders(manager, core, user);
    // Duplicates are found by comparing names byte for byte, so a and A both stay.
    EXPECT_THAT(ItemFileListNames(manager), ElementsAre("a.itemxml", "A.itemxml"));
    EXPECT_EQ(ItemFilesToLoad(manager, {}).size(), 2u);
}

TEST_F(ItemScanTest, FilesComeBeforeSubfoldersAndEachFolderIsSortedByName)
{
    Touch(core + "/zeta.itemxml");
    Touch(core + "/Alpha/deep/inner.itemxml");
    Touch(core + "/Alpha/one.itemxml");
    Touch(core + "/beta/two.itemxml");
    Touch(core + "/alpha.itemxml");
    NxConfigManager manager;
    ScanItemDefinitionFolders(manager, core, user);
    // Within each folder, its files come first, sorted by byte value. Then come its subfolders in
    // the same order, each walked fully before the next. That puts Alpha/one.itemxml before
    // Alpha/deep, and Alpha before beta, because 'A' sorts before 'b'.
    EXPECT_THAT(DisplayNames(manager), ElementsAre("alpha.itemxml", "zeta.itemxml", "Alpha/one.itemxml",
                                                   "Alpha/deep/inner.itemxml", "beta/two.itemxml"));
}

TEST_F(ItemScanTest, OnlyItemFilesAreTakenWhateverTheirLetterCase)
{
    Touch(core + "/readme.txt");
    Touch(core + "/old.itemxml.bak");
    Touch(core + "/UPPER.ITEMXML");
    Touch(core + "/junk.itemxml");  // the skip rules are for folders only
    Touch(core + "/old.itemxml");
    Touch(core + "/.hidden.itemxml");
    NxConfigManager manager;
    ScanItemDefinitionFolders(manager, core, user);
    // The extension test ignores letter case, so UPPER.ITEMXML is taken, while .bak and .txt files
    // are not. A hidden file is taken too. Byte order puts '.' before 'U' before 'j' before 'o'.
    EXPECT_THAT(DisplayNames(manager), ElementsAre(".hidden.itemxml", "UPPER.ITEMXML", "junk.itemxml", "old.itemxml"));
}

TEST(ItemSubfolderSkipRule, Table)
{
    struct Case {
        const char* name;
        bool skipped;
    };
    // From the table: . and .. are always skipped. junk is skipped in any letter case, but only as
    // the whole name. old is skipped only as exactly that lowercase name. Any name that contains
    // disabled or backup in lowercase is skipped.
    const Case cases[] = {
        {".", true}, {"..", true},
        {"junk", true}, {"Junk", true}, {"JUNK", true}, {"jUnK", true}, {"junk2", false}, {"myjunk", false},
        {"old", true}, {"Old", false}, {"OLD", false}, {"older", false},
        {"disabled", true}, {"old-disabled", true}, {"notdisabledyet", true}, {"Disabled", false},
        {"backup", true}, {"backups", true}, {"mybackup", true}, {"Backup", false}, {"BACKUP", false},
        {"Sports", false}, {"x.itemxml", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSkippedItemSubfolder(c.name), c.skipped) << c.name;
}

TEST_F(ItemScanTest, SkippedSubfoldersAreNotWalked)
{
    for (const char* name : {"junk", "Junk", "JUNK", "old", "Old", "older", "disabled", "old-disabled", "backup",
                             "backups", "mybackup", "Disabled", "Backup"})
        Touch(core + "/" + name + "/f.itemxml");
    // The rules hold at every depth, not only right below the scanned folder.
    Touch(core + "/Old/backup/g.itemxml");
    Touch(core + "/Old/Nested/h.itemxml");
    NxConfigManager manager;
    ScanItemDefinitionFolders(manager, core, user);
    // Old itself is walked, but its backup subfolder is not. What is left is sorted by byte value,
    // so the uppercase names come first and Old comes before older.
    EXPECT_THAT(DisplayNames(manager), ElementsAre("Backup/f.itemxml", "Disabled/f.itemxml", "Old/f.itemxml",
                                                   "Old/Nested/h.itemxml", "older/f.itemxml"));
}

TEST_F(ItemScanTest, ScannedFolderItselfIsNeverSkipped)
{
    const std::string junk = dir.file("junk");
    Touch(junk + "/a.itemxml");
    NxConfigManager manager;
    // The skip rules apply only to names below the scanned folder, so a folder named junk that is
    // given directly is walked.
    ScanItemDefinitionFolders(manager, junk, junk);
    EXPECT_THAT(DisplayNames(manager), ElementsAre("a.itemxml"));
}

TEST_F(ItemScanTest, FolderNamedLikeAnItemFileIsWalkedNotTaken)
{
    // A folder whose name matches the mask is walked into, not taken as a file.
    Touch(core + "/x.itemxml/inner.itemxml");
    NxConfigManager manager;
    ScanItemDefinitionFolders(manager, core, user);
    EXPECT_THAT(DisplayNames(manager), ElementsAre("x.itemxml/inner.itemxml"));
}

TEST_F(ItemScanTest, TrailingSlashOfTheFolderMakesNoDifference)
{
    Touch(core + "/a.itemxml");
    Touch(core + "/Sports/b.itemxml");
    NxConfigManager plain, slashed, backslashed;
    ScanItemDefinitionFolders(plain, core, user);
    ScanItemDefinitionFolders(slashed, core + "/", user + "/");
    // A trailing backslash is stripped as well, so the full paths match the plain form with no
    // doubled separator.
    ScanItemDefinitionFolders(backslashed, core + "\\", user + "\\");
    EXPECT_THAT(FullPaths(plain), ElementsAre(core + "/a.itemxml", core + "/Sports/b.itemxml"));
    EXPECT_EQ(FullPaths(slashed), FullPaths(plain));
    EXPECT_EQ(FullPaths(backslashed), FullPaths(plain));
    EXPECT_EQ(DisplayNames(slashed), DisplayNames(plain));
    EXPECT_EQ(DisplayNames(backslashed), DisplayNames(plain));
}

TEST_F(ItemScanTest, SameFolderTwiceIsWalkedOnce)
{
    Touch(core + "/a.itemxml");
    NxConfigManager manager;
    // When the same folder is given as both program and user folder, its file is not listed a
    // second time as its own duplicate.
    ScanItemDefinitionFolders(manager, core + "/", core + "/");
    EXPECT_THAT(DisplayNames(manager), ElementsAre("a.itemxml"));
    EXPECT_THAT(DuplicateMarks(manager), ElementsAre(false));
}

TEST_F(ItemScanTest, MissingOrUnsetFoldersGiveNothing)
{
    NxConfigManager manager;
    // Neither folder exists, and the scan adds nothing without failing.
    ScanItemDefinitionFolders(manager, dir.file("nowhere"), dir.file("nowhere/either"));
    EXPECT_TRUE(manager.entries.empty());
    // An unset folder must not read as the file system's root.
    ScanItemDefinitionFolders(manager, "", "");
    EXPECT_TRUE(manager.entries.empty());
    // A regular file named as the folder.
    Touch(dir.file("plain.itemxml"));
    // A regular file given as the folder adds nothing, even though its own name matches the mask.
    ScanItemDefinitionFolders(manager, dir.file("plain.itemxml"), "");
    EXPECT_TRUE(manager.entries.empty());
}

TEST_F(ItemScanTest, SymbolicLinkLoopsEndAndLinkedFoldersAreWalked)
{
    Touch(core + "/a.itemxml");
    Touch(core + "/Sub/b.itemxml");
    Touch(dir.file("Shared/s.itemxml"));
    fs::create_directory_symlink(core, core + "/Sub/Loop");      // back to the top
    fs::create_directory_symlink("..", core + "/Sub/Up");         // relative, to the parent
    fs::create_directory_symlink(".", core + "/Sub/Self");        // to itself
    fs::create_directory_symlink(dir.file("Shared"), core + "/Linked");  // a folder kept elsewhere
    fs::create_directory_symlink(dir.file("gone"), core + "/Dangling");

    NxConfigManager manager;
    ScanItemDefinitionFolders(manager, core, user);
    // Loop, Up and Self lead back into folders already walked and are cut off, and Dangling leads
    // nowhere. Only Linked reaches new files, which appear under the link's name and sort before
    // Sub.
    EXPECT_THAT(DisplayNames(manager), ElementsAre("a.itemxml", "Linked/s.itemxml", "Sub/b.itemxml"));
}

TEST_F(ItemScanTest, RescanAppendsOrStartsAfresh)
{
    Touch(core + "/a.itemxml");
    Touch(user + "/b.itemxml");
    NxConfigManager manager;
    // These are set by hand here; the other tests show ScanItemDefinitionFolders setting the mask
    // and relative names itself.
    manager.SetFileMask("*.itemxml");
    manager.relativeNames = true;
    manager.SetFolder(core);
    // Rescan(true) empties the entries before walking the folder, while Rescan(false) appends to
    // them.
    manager.Rescan(true);
    manager.SetFolder(user);
    manager.Rescan(false);
    EXPECT_THAT(DisplayNames(manager), ElementsAre("a.itemxml", "b.itemxml"));
    // Starting afresh drops core's entries. Only the folder set last, user, is walked.
    manager.Rescan(true);
    EXPECT_THAT(DisplayNames(manager), ElementsAre("b.itemxml"));
    manager.Rescan(false);  // the same folder again: walked already, nothing more
    EXPECT_THAT(DisplayNames(manager), ElementsAre("b.itemxml"));
    // ClearEntries also forgets which folders were walked, as the next Rescan(false) shows.
    manager.ClearEntries();
    EXPECT_TRUE(manager.entries.empty());
    manager.Rescan(false);  // cleared: the folder is walked again
    EXPECT_THAT(DisplayNames(manager), ElementsAre("b.itemxml"));
}

TEST_F(ItemScanTest, AUserFolderLinkIntoTheProgramFolderListsNothingTwice)
{
    Touch(core + "/Sports/run.itemxml");
    Touch(user + "/mine.itemxml");
    // Sports2 is a different name from Sports, so only recognising the linked folder as one
    // already walked keeps run.itemxml from appearing twice.
    fs::create_directory_symlink(core + "/Sports", user + "/Sports2");
    NxConfigManager manager;
    ScanItemDefinitionFolders(manager, core, user);
    // Under another name the program's file would not count as a duplicate
    // and would be merged a second time.
    EXPECT_THAT(DisplayNames(manager), ElementsAre("Sports/run.itemxml", "mine.itemxml"));
}

TEST_F(ItemScanTest, NamesWithoutRelativePathsAreTheFileNamesUpToTheFirstDot)
{
    Touch(core + "/my.items.itemxml");
    Touch(core + "/Sports/my.itemxml");
    NxConfigManager manager;
    manager.SetFileMask("*.itemxml");
    manager.SetFolder(core);
    manager.Rescan(true);
    // Without relative names, the display name is the file name cut at its first dot. So
    // my.items.itemxml and Sports/my.itemxml both become my, and the second is marked as a
    // duplicate even though both come from one folder tree.
    EXPECT_THAT(DisplayNames(manager), ElementsAre("my", "my"));
    EXPECT_THAT(DuplicateMarks(manager), ElementsAre(false, true));
}

TEST(ConfigEntryDisplayName, Table)
{
    struct Case {
        const char* path;
        bool relative;
        const char* base;
        const char* want;
    };
    // With relative names, the base is stripped from paths that start with it, with or without its
    // trailing slash. A path outside the base, or one that differs from it only in letter case,
    // keeps its full form. Without relative names, the name is the last path part, split at / or
    // \, up to its first dot. A file name that starts with a dot gives back the whole path.
    const Case cases[] = {
        {"/p/Core/myitems.itemxml", true, "/p/Core/", "myitems.itemxml"},
        {"/p/Core/myitems.itemxml", true, "/p/Core", "myitems.itemxml"},
        {"/p/Core/Sports/running.itemxml", true, "/p/Core", "Sports/running.itemxml"},
        {"/q/other.itemxml", true, "/p/Core", "/q/other.itemxml"},
        {"/p/core/a.itemxml", true, "/p/Core", "/p/core/a.itemxml"},  // byte-exact prefix
        {"/p/Core/myitems.itemxml", false, "/p/Core", "myitems"},
        {"/p/Core/my.items.itemxml", false, "", "my"},
        {"C:\\Items\\rewards.itemxml", false, "", "rewards"},
        {"/p/Core/.hidden", false, "", "/p/Core/.hidden"},
        {"plain", false, "", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigEntry::MakeDisplayName(c.path, c.relative, c.base), c.want) << c.path;

    // The constructor takes the same three arguments and applies the same naming rule. A new entry
    // is not marked as a duplicate.
    const ConfigEntry entry("/p/Core/Sports/a.itemxml", true, "/p/Core/");
    EXPECT_EQ(entry.GetDisplayName(), "Sports/a.itemxml");
    EXPECT_EQ(entry.GetFullPath(), "/p/Core/Sports/a.itemxml");
    EXPECT_FALSE(entry.isDuplicate);
}

TEST(ItemFileExclusion, SubstringOfAnyLineCaseSensitive)
{
    const Names items{"items"};
    EXPECT_TRUE(IsItemFileExcluded("myitems.itemxml", items));
    EXPECT_TRUE(IsItemFileExcluded("Sports/items2.itemxml", items));
    EXPECT_FALSE(IsItemFileExcluded("running.itemxml", items));
    // Matching is a case-sensitive substring search in the name. An empty line matches nothing,
    // even though an empty string is a substring of every name.
    EXPECT_FALSE(IsItemFileExcluded("myitems.itemxml", {"MyItems"}));
    EXPECT_FALSE(IsItemFileExcluded("myitems.itemxml", {""}));
    EXPECT_FALSE(IsItemFileExcluded("myitems.itemxml", {}));
    EXPECT_FALSE(IsItemFileExcluded("myitems.itemxml", {"myitems.itemxml "}));  // no trimming
    // Any one matching line is enough, here a folder prefix.
    EXPECT_TRUE(IsItemFileExcluded("Sports/running.itemxml", {"", "nothing", "Sports/"}));
}

TEST_F(ItemScanTest, ExcludedFilesAreListedButNotLoaded)
{
    Touch(core + "/myitems.itemxml");
    Touch(core + "/Sports/items2.itemxml");
    Touch(core + "/running.itemxml");
    NxConfigManager manager;
    ScanItemDefinitionFolders(manager, core, user);
    EXPECT_EQ(ItemFileListNames(manager).size(), 3u);
    // Exclusion only applies to loading. All three files stay listed, while both names that
    // contain "items" are dropped from the paths to load.
    EXPECT_THAT(ItemFilesToLoad(manager, {"items", ""}), ElementsAre(core + "/running.itemxml"));
}

// ---- the program's own item files ----------------------------------------------

const std::string kDataDir = std::string(TARNWICK_FIXTURES_DIR) + "/../../data";

// Running totals for CountItems. Whether an item counts as a reward or an activity depends on
// which top-level node is walked, not on the item's own kind.
struct ItemCounts {
    int activities = 0;
    int rewards = 0;
};

// Walks the tree below node depth-first. A child with a Label is an item and is checked as a
// reward or an activity according to underRewards; any other child must be a Section. Every item
// needs a Name, Description and CategoryPath. An item that allows more than one unit per entry
// must have a UnitsQuestion and is counted in withQuantity.
void CountItems(const HNodeT* node, bool underRewards, ItemCounts& counts, int& withQuantity)
{
    for (const HNodeT* child = node->firstChild; child; child = child->nextSibling) {
        const VarValmapT& p = child->properties;
        const std::string kind = p.GetString("TypeStr", "");
        if (p.Has("Label")) {
            const double perUnit = p.GetDouble("PointsPerUnit", 1.0);
            if (underRewards) {
                ++counts.rewards;
                EXPECT_EQ(kind, "Reward") << p.GetString("Label", "");
                EXPECT_TRUE(p.Has("Cost")) << p.GetString("Label", "");
                EXPECT_FALSE(p.Has("Reward")) << p.GetString("Label", "");
                // Rewards must cost points per unit and activities must earn them. A missing
                // PointsPerUnit reads as 1.0, so a reward without one fails this check.
                EXPECT_LT(perUnit, 0.0) << p.GetString("Label", "");
            } else {
                ++counts.activities;
                EXPECT_EQ(kind, "Activity") << p.GetString("Label", "");
                EXPECT_TRUE(p.Has("Reward")) << p.GetString("Label", "");
                EXPECT_FALSE(p.Has("Cost")) << p.GetString("Label", "");
                EXPECT_GT(perUnit, 0.0) << p.GetString("Label", "");
            }
            for (const char* key : {"Name", "Description", "CategoryPath"})
                EXPECT_FALSE(p.GetString(key, "").empty()) << p.GetString("Label", "") << " " << key;
            if (p.GetInt("MaxUnitsPerEntry", 0) > 1) {
                ++withQuantity;
                EXPECT_FALSE(p.GetString("UnitsQuestion", "").empty()) << p.GetString("Label", "");
            }
        } else {
            EXPECT_EQ(kind, "Section");
        }
        CountItems(child, underRewards, counts, withQuantity);
    }
}

TEST(ProgramItemFiles, AllLoadInTheProgramsLayoutAndHoldActivitiesAndRewards)
{
    NxConfigManager manager;
    // The shipped files are scanned with the core folder as the program folder and the sample
    // folder as the user folder.
    ScanItemDefinitionFolders(manager, kDataDir + "/CoreItemDefs/", kDataDir + "/SampleItemDefs/");
    ASSERT_THAT(ItemFileListNames(manager),
                ElementsAre("everyday_activities.itemxml", "everyday_rewards.itemxml", "myitems.itemxml"));

    HNodeTreeT merged;
    // Each file is loaded twice: alone, to compare its formatted bytes with the file on disk, and
    // into merged, which gathers every file into one tree.
    for (const std::string& path : ItemFilesToLoad(manager, {})) {
        SCOPED_TRACE(path);
        HNodeTreeT alone;
        ASSERT_TRUE(alone.LoadFromXmlFile(path)) << alone.GetErrorText(true);
        // Written exactly as the program writes item files: saving what was
        // loaded gives back the same bytes.
        std::string bytes;
        ASSERT_TRUE(alone.FormatXml(alone.root, false, true, bytes));
        EXPECT_EQ(bytes, testenv::ReadFile(path));
        ASSERT_TRUE(merged.LoadFromXmlFile(path)) << merged.GetErrorText(true);
    }

    const HNodeT* activities = merged.root->FindChildByKeyValue("TypeStr", "Activities", false);
    const HNodeT* rewards = merged.root->FindChildByKeyValue("TypeStr", "Rewards", false);
    ASSERT_NE(activities, nullptr);
    ASSERT_NE(rewards, nullptr);
    // Rewards must follow Activities directly and be the root's last child, so loading several
    // files adds to these nodes rather than adding copies.
    EXPECT_EQ(activities->nextSibling, rewards);
    EXPECT_EQ(rewards->nextSibling, nullptr);

    ItemCounts counts;
    int withQuantity = 0;
    CountItems(activities, false, counts, withQuantity);
    CountItems(rewards, true, counts, withQuantity);
    EXPECT_GE(counts.activities, 20);
    EXPECT_GE(counts.rewards, 10);
    EXPECT_GE(withQuantity, 10);

    Names sections;
    for (const HNodeT* child = activities->firstChild; child; child = child->nextSibling)
        sections.push_back(child->properties.GetString("Category", ""));
    // The Category of each direct child of Activities is compared in order.
    EXPECT_THAT(sections, ElementsAre("Exercise", "Chores", "Study", "Work", "Health", "Social", "My Items"));
    EXPECT_NE(merged.root->FindChildByKeyValue("Label", "Drink a Glass of Water", true), nullptr);
}

TEST(ProgramItemFiles, SampleFileHoldsBothKinds)
{
    HNodeTreeT tree;
    ASSERT_TRUE(tree.LoadFromXmlFile(kDataDir + "/SampleItemDefs/myitems.itemxml")) << tree.GetErrorText(true);
    EXPECT_NE(tree.root->FindChildByKeyValue("TypeStr", "Activities", false), nullptr);
    EXPECT_NE(tree.root->FindChildByKeyValue("TypeStr", "Rewards", false), nullptr);
}

}  // namespace
