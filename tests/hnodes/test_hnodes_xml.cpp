/*
 * Tests the XML save and load of hnode trees. Each test builds a tree with AddChild, writes it
 * with SaveToXmlFile or FormatXml, and compares the bytes with a fixture file or with TinyXmlPrint
 * of the same tree, then reads it back with LoadFromXmlFile and compares DebugDump output. The
 * load tests check which elements become properties, child nodes or sections rebuilt from category
 * paths, and that each refused load leaves DebugDump unchanged and sets an error text. The save
 * tests check the backup and temporary files, permissions, symbolic links, name checks and the
 * nesting limit, each inside its own TempDir.
 */
#include <csignal>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "Hnodes.h"
#include "HnodesTestSupport.h"
#include "TestEnvironment.h"

using namespace hnodestest;
using testenv::PathExists;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

// Fixture folder from the build-time TARNWICK_FIXTURES_DIR macro; the trailing slash lets fixture
// file names be appended directly.
const std::string kFixtures = std::string(TARNWICK_FIXTURES_DIR) + "/hnodes/";
// Tests expect every formatted output to start with this exact line, CRLF included, so whole
// outputs are compared as kDeclaration plus the body.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n";

// The main window's log layout: Root > Logs > ByDate ("By Date").
struct LogTree {
    // Declared first on purpose: default member initializers run in declaration order, and logs
    // and byDate need tree.root to exist already.
    HNodeTreeT tree;
    HNodeT* logs = AddChild(tree.root, {{"TypeStr", "Logs"}});
    // The Category "By Date" holds a blank and would be refused as an element name, but the
    // TypeStr "ByDate" names the element first.
    HNodeT* byDate = AddChild(logs, {{"TypeStr", "ByDate"}, {"Category", "By Date"}});
};

// The entries of the diary log fixture, newest first.
void FillFixtureLog(HNodeT* byDate)
{
    // Comments holds '&', '<', '>' and both quote kinds, so the byte-for-byte fixture comparison
    // covers escaping on save and unescaping on load.
    AddChild(byDate, {{"TypeStr", "LogEntry"},
                      {"Units", "1"},
                      {"Name", "Run"},
                      {"Label", "Run"},
                      {"Points", "5"},
                      {"Date", "45000.5000"},
                      {"HumanDate", "Friday March 17, 2023 at 12:00pm"},
                      {"UnitCount", "1"},
                      {"Comments", "Tom & Jerry <3> \"quoted\" 'single'"}});
    // Label mixes a byte above 127, a literal "&#x41;" that must stay text and a tab; UnitCount is
    // an empty value, which save writes as an open and a close tag.
    AddChild(byDate, {{"TypeStr", "CustomEntry"},
                      {"Units", "-40"},
                      {"Label", "Caf\xE9 &#x41; tab\there"},
                      {"Points", "-40"},
                      {"Date", "44999.2500"},
                      {"HumanDate", "Thursday March 16, 2023 at 6:00am"},
                      {"UnitCount", ""}});
    // A CRLF inside a value; the load test expects it back unchanged.
    AddChild(byDate, {{"TypeStr", "DailyPoints"},
                      {"Units", "10"},
                      {"Label", "Line1\r\nLine2"},
                      {"Points", "10"},
                      {"Date", "44998.0000"},
                      {"HumanDate", "Wednesday March 15, 2023 at 12:00am"},
                      {"UnitCount", ""}});
}

// The item-definition editor's tree of the item fixture, sections and all.
void FillFixtureItems(HNodeTreeT& tree)
{
    // Health and Running are nested sections whose Category values join to Jog's CategoryPath
    // "Health.Running", so a flattened save can have them rebuilt on load.
    HNodeT* activities = AddChild(tree.root, {{"TypeStr", "Activities"}});
    HNodeT* health = AddChild(activities, {{"TypeStr", "Section"}, {"Category", "Health"}});
    HNodeT* running = AddChild(health, {{"TypeStr", "Section"}, {"Category", "Running"}});
    AddChild(running, {{"TypeStr", "Activity"},
                       {"Name", "Jog"},
                       {"CategoryPath", "Health.Running"},
                       {"Description", ""},
                       {"MaxUnitsPerEntry", "10"},
                       {"PointsPerUnit", "2.5"},
                       {"UnitString", "miles"}});
    // Water has no CategoryPath, so after a load it stays directly under Activities.
    AddChild(activities, {{"TypeStr", "Activity"}, {"Name", "Water"}, {"PointsPerUnit", "1"}});
    HNodeT* rewards = AddChild(tree.root, {{"TypeStr", "Rewards"}});
    HNodeT* treats = AddChild(rewards, {{"TypeStr", "Section"}, {"Category", "Treats"}});
    AddChild(treats, {{"TypeStr", "Reward"}, {"Name", "Movie"}, {"CategoryPath", "Treats"}, {"Cost", "50"}, {"PointsPerUnit", "-50"}});
    // FileInfo is not a merge section; each load of this file adds another FileInfo under the
    // root.
    AddChild(tree.root, {{"TypeStr", "FileInfo"}, {"Version", "2"}});
}

// Uses EXPECT_TRUE because ASSERT_ macros only work in void functions; on failure it returns
// whatever FormatXml left in bytes, and the caller's comparison then fails as well.
std::string Bytes(HNodeTreeT& tree, HNodeT* start, bool writeTop, bool flattenSections)
{
    std::string bytes;
    EXPECT_TRUE(tree.FormatXml(start, writeTop, flattenSections, bytes));
    return bytes;
}

}  // namespace

// ---- the file layout --------------------------------------------------------

TEST(HnodesXmlSave, DiaryLogHasTheExactLayout)
{
    testenv::TempDir dir;
    LogTree log;
    FillFixtureLog(log.byDate);
    const std::string file = dir.file("mydiarylog.logxml");
    // writeTop true writes byDate's own element inside the Root document element; flatten false
    // keeps any Section nodes as elements.
    ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false));
    EXPECT_EQ(ReadFile(file), ReadFile(kFixtures + "diarylog.logxml"));
    // A successful save must not leave its temporary file in the folder.
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
    EXPECT_FALSE(PathExists(file + ".bak"));  // a first save keeps no backup
}

TEST(HnodesXmlSave, ItemFileIsWrittenWithoutRootAndWithoutSections)
{
    testenv::TempDir dir;
    HNodeTreeT tree;
    FillFixtureItems(tree);
    const std::string file = dir.file("myitems.itemxml");
    // Starting at the root with writeTop false puts the root's children directly inside <Root>;
    // flatten true leaves out the Section elements, so the item file keeps only items and their
    // CategoryPath.
    ASSERT_TRUE(tree.SaveToXmlFile(tree.root, file, false, true));
    EXPECT_EQ(ReadFile(file), ReadFile(kFixtures + "myitems.itemxml"));
}

// The three forms: an element with children opens and closes on their own lines with four spaces
// of indent per level; an empty value is <Blank></Blank>; a node with no properties and no
// children is <Empty />.
TEST(HnodesXmlSave, ThreeElementForms)
{
    HNodeTreeT tree;
    // Blank is a property of Top and is written before Top's child nodes.
    HNodeT* top = AddChild(tree.root, {{"TypeStr", "Top"}, {"Blank", ""}});
    AddChild(top, {{"TypeStr", "Empty"}});
    EXPECT_EQ(Bytes(tree, top, true, false), kDeclaration +
                                                 "<Root>\r\n"
                                                 "    <Top>\r\n"
                                                 "        <Blank></Blank>\r\n"
                                                 "        <Empty />\r\n"
                                                 "    </Top>\r\n"
                                                 "</Root>\r\n");
    // A root without children, its own element not written: "Root" stays empty.
    HNodeTreeT empty;
    EXPECT_EQ(Bytes(empty, empty.root, false, false), kDeclaration + "<Root />\r\n");
}

TEST(HnodesXmlSave, ElementIsNamedByKindElseCategoryElseName)
{
    HNodeTreeT tree;
    HNodeT* top = AddChild(tree.root, {{"TypeStr", "Top"}});
    // There is no TypeStr here, so Category "Cat" names the element, and Category and Name are
    // still written as property elements inside it.
    AddChild(top, {{"Category", "Cat"}, {"Name", "Nm"}});
    // With no TypeStr and no Category, Name "Nm" names the element.
    AddChild(top, {{"Name", "Nm"}});
    AddChild(top, {{"Label", "nameless"}});  // missing from the file, with its subtree
    EXPECT_EQ(Bytes(tree, top, true, false), kDeclaration +
                                                 "<Root>\r\n"
                                                 "    <Top>\r\n"
                                                 "        <Cat>\r\n"
                                                 "            <Category>Cat</Category>\r\n"
                                                 "            <Name>Nm</Name>\r\n"
                                                 "        </Cat>\r\n"
                                                 "        <Nm>\r\n"
                                                 "            <Name>Nm</Name>\r\n"
                                                 "        </Nm>\r\n"
                                                 "    </Top>\r\n"
                                                 "</Root>\r\n");
}

namespace {

// Random trees with every shape the writer treats apart: sections (flattened
// or not), nodes named by kind, category or name, nameless nodes, empty
// nodes, empty values and values that need escaping.
void AddRandomChildren(HNodeT* parent, std::mt19937& random, int depth)
{
    // Two of the five entries are empty, so about two nodes in five have no TypeStr and are named
    // by Category, by Name or not at all.
    static const std::vector<std::string> kinds = {"Section", "LogEntry", "Activity", "", ""};
    // Values cover empty text, escaping, a byte above 127, leading and inner blanks, CRLF and
    // markup; only formatting is compared, so load-side whitespace rules play no part here.
    static const std::vector<std::string> values = {"", "x", "a & b", "Caf\xE9", "  spaced  ", "l1\r\nl2", "<tag>"};
    static const std::vector<std::string> keys = {"Category", "Name", "Points", "Label", "Comments"};
    // Category and Name draw only from these, either empty or valid element names, so FormatXml at
    // the ASSERT_TRUE below never fails for a bad name.
    static const std::vector<std::string> names = {"", "Food", "Run"};
    // Zero to three children per node; with the depth limit below, trees reach at most five levels
    // under the node passed in.
    const int count = static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        HNodeT* child = AddChild(parent, {});
        const std::string& kind = kinds[random() % kinds.size()];
        if (!kind.empty())
            child->properties.SetString("TypeStr", kind);
        const int properties = static_cast<int>(random() % 4);
        // Keys are drawn with repetition, so a node can set the same key more than once.
        for (int k = 0; k < properties; ++k) {
            const std::string& key = keys[random() % keys.size()];
            const bool usedAsName = key == "Category" || key == "Name";
            child->properties.SetString(key, usedAsName ? names[random() % names.size()] : values[random() % values.size()]);
        }
        if (depth < 4)
            AddRandomChildren(child, random, depth + 1);
    }
}

}  // namespace

// The save writes each line as it comes; the bytes must be those of printing
// the document SaveAddTreeToXmlFile builds.
TEST(HnodesXmlSave, PrintsWhatTheBuiltDocumentPrints)
{
    // The fixture log and all four writeTop and flatten combinations of the item tree are compared
    // first, then 300 random trees.
    LogTree log;
    FillFixtureLog(log.byDate);
    EXPECT_EQ(Bytes(log.tree, log.byDate, true, false), TinyXmlPrint(log.tree, log.byDate, true, false));
    HNodeTreeT items;
    FillFixtureItems(items);
    for (const bool writeTop : {false, true}) {
        for (const bool flatten : {false, true})
            EXPECT_EQ(Bytes(items, items.root, writeTop, flatten), TinyXmlPrint(items, items.root, writeTop, flatten));
    }

    // The fixed seed gives the same 300 trees on every run, so a failing round named by
    // SCOPED_TRACE can be replayed and inspected through the DebugDump printed with the failure.
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HNodeTreeT tree;
        AddRandomChildren(tree.root, random, 0);
        // writeTop and flatten are drawn from the same generator after the tree, so any change to
        // the draws in AddRandomChildren shifts every later round.
        const bool writeTop = random() % 2;
        const bool flatten = random() % 2;
        std::string bytes;
        ASSERT_TRUE(tree.FormatXml(tree.root, writeTop, flatten, bytes));
        ASSERT_EQ(bytes, TinyXmlPrint(tree, tree.root, writeTop, flatten)) << tree.DebugDump();
    }
}

// ---- reading back -------------------------------------------------------------

TEST(HnodesXmlLoad, DiaryLogRoundTripsByteForByte)
{
    testenv::TempDir dir;
    LogTree log;
    // Loading into the Logs node rather than the tree merges the file's <ByDate> into the existing
    // byDate node, which keeps its own Category "By Date".
    ASSERT_TRUE(log.logs->LoadFromXmlFile(kFixtures + "diarylog.logxml")) << log.tree.GetErrorText(false);
    ASSERT_EQ(ChildCount(log.logs), 1);  // merged into the existing by-date node
    ASSERT_EQ(ChildCount(log.byDate), 3);
    EXPECT_EQ(log.byDate->properties.GetString("Category", ""), "By Date");
    HNodeT* custom = ChildAt(log.byDate, 1);
    EXPECT_EQ(custom->properties.GetString("TypeStr", ""), "CustomEntry");
    // The literal "&#x41;" comes back as written, so the save must have escaped its '&' rather
    // than leaving it to be read as a character reference.
    EXPECT_EQ(custom->properties.GetString("Label", ""), "Caf\xE9 &#x41; tab\there");
    // An empty element reads back as an empty value, not as a missing key: the "missing" default
    // is not returned.
    EXPECT_EQ(custom->properties.GetString("UnitCount", "missing"), "");
    EXPECT_EQ(ChildAt(log.byDate, 2)->properties.GetString("Label", ""), "Line1\r\nLine2");
    EXPECT_EQ(ChildAt(log.byDate, 0)->properties.GetString("Comments", ""), "Tom & Jerry <3> \"quoted\" 'single'");

    const std::string file = dir.file("again.logxml");
    // Saving what was loaded must reproduce the fixture bytes, and a fresh LogTree loading the new
    // file must dump the same tree.
    ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false));
    EXPECT_EQ(ReadFile(file), ReadFile(kFixtures + "diarylog.logxml"));

    LogTree again;
    ASSERT_TRUE(again.logs->LoadFromXmlFile(file));
    EXPECT_EQ(again.tree.DebugDump(), log.tree.DebugDump());
}

// An entry that carries a category path (copied from its item) stays where
// it is in the by-date list: loading and saving the log, however often, gives
// the same file and every entry stays counted as a child of the by-date node.
TEST(HnodesXmlLoad, LogEntriesNeverMoveIntoSections)
{
    testenv::TempDir dir;
    const std::string file = dir.file("paths.logxml");
    LogTree log;
    // LogEntry nodes carry CategoryPath values, but sections are built only for items, so no
    // Section may appear under byDate; firstChild is checked to be null for each entry below.
    AddChild(log.byDate, {{"TypeStr", "LogEntry"}, {"Name", "Run"}, {"Points", "5"}, {"CategoryPath", "Health.Running"}});
    AddChild(log.byDate, {{"TypeStr", "LogEntry"}, {"Name", "Walk"}, {"Points", "2"}});
    AddChild(log.byDate, {{"TypeStr", "LogEntry"}, {"Name", "Cake"}, {"Points", "-3"}, {"CategoryPath", "Treats"}});
    ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false));
    const std::string first = ReadFile(file);

    // Each cycle loads the file the previous cycle wrote, so any drift in placement or bytes
    // accumulates, and the ASSERT_EQ against the first file stops at the first cycle where it
    // appears.
    for (int cycle = 0; cycle < 1000; ++cycle) {
        // As the main window loads a log: into a "Logs" node of its tree.
        HNodeTreeT tree;
        // A stack node given &tree and typed "Logs", loaded directly the way the main window loads
        // a log.
        HNodeT logs(&tree);
        logs.properties.SetString("TypeStr", "Logs");
        ASSERT_TRUE(logs.LoadFromXmlFile(file)) << tree.GetErrorText(false);
        HNodeT* byDate = logs.firstChild;
        ASSERT_NE(byDate, nullptr);
        ASSERT_EQ(ChildCount(&logs), 1);
        ASSERT_EQ(ChildCount(byDate), 3) << "cycle " << cycle;
        int points = 0;
        for (HNodeT* entry = byDate->firstChild; entry; entry = entry->nextSibling) {
            ASSERT_EQ(entry->firstChild, nullptr);
            points += std::stoi(entry->properties.GetString("Points", "0"));
        }
        // 5 + 2 - 3 = 4: each of the three entries was loaded exactly once.
        ASSERT_EQ(points, 4);
        EXPECT_EQ(byDate->firstChild->properties.GetString("CategoryPath", ""), "Health.Running");
        ASSERT_TRUE(tree.SaveToXmlFile(byDate, file, true, false)) << tree.GetErrorText(false);
        ASSERT_EQ(ReadFile(file), first) << "cycle " << cycle;
    }
}

// Category paths build sections only for items; a path deep enough to make
// the tree's walks run out of stack refuses the file, which changes nothing.
TEST(HnodesXmlLoad, CategoryPathsBuildSectionsOnlyForItemsAndOnlySoDeep)
{
    testenv::TempDir dir;
    const std::string path = dir.file("paths.itemxml");
    // Builds an item file with one Activity at the given CategoryPath, plus a FileInfo that also
    // carries a CategoryPath ("Top") but is not an item and must not be moved.
    const auto itemFile = [](const std::string& categoryPath) {
        return kDeclaration + "<Root><Activities><Activity><Name>Run</Name><CategoryPath>" + categoryPath +
               "</CategoryPath></Activity></Activities><FileInfo><Kind>x</Kind><CategoryPath>Top</CategoryPath>"
               "</FileInfo></Root>";
    };
    // "a" plus 99999 repeats of ".a" gives 100000 path components, far past the 1000-level limit
    // in the expected message.
    std::string deep = "a";
    for (int i = 1; i < 100000; ++i)
        deep += ".a";

    HNodeTreeT tree;
    WriteFile(path, itemFile(deep));
    EXPECT_FALSE(tree.LoadFromXmlFile(path));
    EXPECT_EQ(tree.GetErrorText(true), "File '" + path +
                                           "' could not be loaded because its category paths nest items more than "
                                           "1000 levels deep.");
    // The refused load added nothing: the root still has no children.
    EXPECT_EQ(tree.root->firstChild, nullptr);

    // The same tree object is reused after the failure, so a later load must still work normally.
    WriteFile(path, itemFile("A.B"));
    ASSERT_TRUE(tree.LoadFromXmlFile(path)) << tree.GetErrorText(false);
    HNodeT* activities = tree.root->FindChildByKeyValue("TypeStr", "Activities", false);
    ASSERT_NE(activities, nullptr);
    // Walks Category "A" and then "B" under Activities; the item must be the first child of the
    // deepest section.
    HNodeT* b = activities->FindOrCreatePath("Category", "A.B", "Section", false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->firstChild->properties.GetString("Name", ""), "Run");
    // Outside the item sections a node stays where the file has it.
    HNodeT* info = tree.root->FindChildByKeyValue("TypeStr", "FileInfo", false);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->parent, tree.root);
    // FileInfo's CategoryPath "Top" created no section under the root.
    EXPECT_EQ(tree.root->FindChildByKeyValue("Category", "Top", false), nullptr);
}

TEST(HnodesXmlLoad, ItemFileRebuildsSectionsAndRoundTrips)
{
    testenv::TempDir dir;
    HNodeTreeT built;
    FillFixtureItems(built);
    HNodeTreeT loaded;
    // The flattened fixture holds no section elements, so matching the built tree's dump shows the
    // Health and Running sections were rebuilt from Jog's CategoryPath.
    ASSERT_TRUE(loaded.LoadFromXmlFile(kFixtures + "myitems.itemxml")) << loaded.GetErrorText(false);
    EXPECT_EQ(loaded.DebugDump(), built.DebugDump());

    const std::string file = dir.file("again.itemxml");
    ASSERT_TRUE(loaded.SaveToXmlFile(loaded.root, file, false, true));
    EXPECT_EQ(ReadFile(file), ReadFile(kFixtures + "myitems.itemxml"));
}

// A second load reuses the existing Activities and Rewards nodes and the Health and Running
// sections, and adds the items again.
TEST(HnodesXmlLoad, LoadingTwiceDoublesItemsUnderTheSameMergeSections)
{
    HNodeTreeT tree;
    ASSERT_TRUE(tree.LoadFromXmlFile(kFixtures + "myitems.itemxml"));
    ASSERT_TRUE(tree.LoadFromXmlFile(kFixtures + "myitems.itemxml"));
    HNodeT* activities = tree.root->FindChildByKeyValue("TypeStr", "Activities", false);
    ASSERT_NE(activities, nullptr);
    // FileInfo is not merged, so each load adds one.
    EXPECT_EQ(ChildCount(tree.root), 4);  // Activities, Rewards, two FileInfo nodes
    EXPECT_EQ(ChildCount(activities), 3);  // one Health section, two Water items
    HNodeT* running = activities->FindOrCreatePath("Category", "Health.Running", "Section", false);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(ChildCount(running), 2);
}

// Only the named kinds directly inside "Root" are read: no other node, no
// property of "Root", nothing merged into a log the tree holds.
TEST(HnodesXmlLoad, LoadingOnlySomeKindsIgnoresTheRest)
{
    testenv::TempDir dir;
    const std::string file = dir.file("odd.itemxml");
    // Root holds a Version value, a FileInfo, an Activities with one Item, a Logs with a LogEntry,
    // a Rewards holding only text, and an Other that nests another Activities.
    WriteFile(file, kDeclaration +
                        "<Root>\r\n    <Version>7</Version>\r\n"
                        "    <FileInfo>\r\n        <Version>2</Version>\r\n    </FileInfo>\r\n"
                        "    <Activities>\r\n        <Item>\r\n            <Label>Walk</Label>\r\n"
                        "            <CategoryPath>Outdoors</CategoryPath>\r\n        </Item>\r\n    </Activities>\r\n"
                        "    <Logs>\r\n        <ByDate>\r\n            <LogEntry>\r\n"
                        "                <Points>100000</Points>\r\n            </LogEntry>\r\n"
                        "        </ByDate>\r\n    </Logs>\r\n"
                        "    <Rewards>text</Rewards>\r\n"
                        "    <Other>\r\n        <Activities>\r\n            <Item>\r\n"
                        "                <Label>Hidden</Label>\r\n            </Item>\r\n"
                        "        </Activities>\r\n    </Other>\r\n</Root>\r\n");
    LogTree log;
    // The Activities node is put first, so the root's children are Activities and then Logs; the
    // load must merge items into this existing node.
    HNodeT* activities = MakeNode(log.tree, {{"TypeStr", "Activities"}});
    log.tree.root->PrependChild(activities);
    ASSERT_TRUE(log.tree.LoadFromXmlFileOnly(file, {"Activities", "Rewards"}));
    // Still two children: FileInfo and Other were skipped and no new node was made.
    EXPECT_EQ(ChildCount(log.tree.root), 2);
    EXPECT_FALSE(log.tree.root->properties.Has("Version"));
    // Rewards held only text; with no node or property made for it, the root gains no "Rewards"
    // key.
    EXPECT_FALSE(log.tree.root->properties.Has("Rewards"));
    // Logs was not named, so the LogEntry with 100000 points was not merged into byDate.
    EXPECT_EQ(ChildCount(log.byDate), 0);
    // Items are placed by their category paths as ever.
    HNodeT* outdoors = activities->FindOrCreatePath("Category", "Outdoors", "Section", false);
    ASSERT_NE(outdoors, nullptr);
    EXPECT_EQ(outdoors->firstChild->properties.GetString("Label", ""), "Walk");
    // The Activities nested inside Other is not directly under Root, so "Hidden" appears nowhere
    // in the tree.
    EXPECT_EQ(log.tree.DebugDump().find("Hidden"), std::string::npos);

    // A file that cannot be read is refused with its reason, as by the whole load.
    EXPECT_FALSE(log.tree.LoadFromXmlFileOnly(dir.file("missing.itemxml"), {"Activities"}));
    EXPECT_NE(log.tree.GetErrorText(true).find("missing.itemxml"), std::string::npos);
}

// No save writes a "TypeStr" element; one in a file must not rename a node:
// a root or an "Activities" renamed to nothing would make the next save fail
// without a reason, or leave the activities out.
TEST(HnodesXmlLoad, KindsComeFromElementNamesOnly)
{
    testenv::TempDir dir;
    const std::string file = dir.file("kinds.itemxml");
    // TypeStr elements appear empty at the root, empty in Activities and with the value "Reward"
    // in Activity; the expectations below show each one is ignored.
    WriteFile(file, kDeclaration + "<Root><TypeStr /><Activities><TypeStr></TypeStr><Activity><TypeStr>Reward</TypeStr>"
                                   "<Name>Run</Name></Activity></Activities></Root>");
    HNodeTreeT tree;
    ASSERT_TRUE(tree.LoadFromXmlFile(file)) << tree.GetErrorText(false);
    // ToString prints each property as "key = value" followed by CRLF; the root holds only its
    // kind.
    EXPECT_EQ(tree.root->properties.ToString(""), "TypeStr = Root\r\n");
    HNodeT* activities = tree.root->firstChild;
    ASSERT_NE(activities, nullptr);
    EXPECT_EQ(activities->properties.ToString(""), "TypeStr = Activities\r\n");
    EXPECT_EQ(activities->firstChild->properties.GetString("TypeStr", ""), "Activity");

    // Saving again writes no TypeStr element anywhere.
    ASSERT_TRUE(tree.SaveToXmlFile(tree.root, file, false, true)) << tree.GetErrorText(false);
    EXPECT_EQ(ReadFile(file), kDeclaration + "<Root>\r\n    <Activities>\r\n        <Activity>\r\n"
                                             "            <Name>Run</Name>\r\n        </Activity>\r\n"
                                             "    </Activities>\r\n</Root>\r\n");
}

TEST(HnodesXmlLoad, ElementShapes)
{
    testenv::TempDir dir;
    const std::string file = dir.file("shapes.itemxml");
    // Uses LF line ends, a comment before the root, an attribute, and unusual element shapes the
    // writer never produces.
    WriteFile(file,
              "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\n"
              "<!-- a comment before the root -->\n"
              "<Root>\n"
              "  <Version>7</Version>\n"
              "  <EmptyElement />\n"
              "  <EmptyText></EmptyText>\n"
              "  <Mixed>text<Child>lost</Child></Mixed>\n"
              "  <CommentsOnly><!-- nothing --></CommentsOnly>\n"
              "  <Spaces>   a   b\tc   </Spaces>\n"
              "  <Escaped>&#x41;&#65;&amp;&lt;</Escaped>\n"
              "  <Twice>1</Twice><Twice>2</Twice>\n"
              "  <Activities attr=\"ignored\">\n"
              "    <Activity><Name>Deep</Name><CategoryPath>A.B</CategoryPath></Activity>\n"
              "    <Activity><Name>Deep2</Name><CategoryPath>A.B</CategoryPath></Activity>\n"
              "  </Activities>\n"
              "</Root>\n");
    HNodeTreeT tree;
    ASSERT_TRUE(tree.LoadFromXmlFile(file)) << tree.GetErrorText(false);
    const VarValmapT& root = tree.root->properties;
    // An element holding only text, or nothing at all, becomes a property of the node it sits in.
    EXPECT_EQ(root.GetString("Version", ""), "7");
    EXPECT_EQ(root.GetString("EmptyElement", "missing"), "");
    EXPECT_EQ(root.GetString("EmptyText", "missing"), "");
    // Mixed content keeps only the text; the Child element and its "lost" are dropped.
    EXPECT_EQ(root.GetString("Mixed", ""), "text");
    // Runs of whitespace, tab included, become single blanks and ends are trimmed.
    EXPECT_EQ(root.GetString("Spaces", ""), "a b c");
    // Both hex and decimal character references are decoded when read from a file.
    EXPECT_EQ(root.GetString("Escaped", ""), "AA&<");
    // A key repeated in one element keeps the later value.
    EXPECT_EQ(root.GetString("Twice", ""), "2");
    ASSERT_EQ(ChildCount(tree.root), 2);
    HNodeT* commentsOnly = ChildAt(tree.root, 0);
    // An element holding only a comment becomes a child node with just its kind, unlike
    // EmptyElement, which became a property.
    EXPECT_EQ(commentsOnly->properties.ToString(""), "TypeStr = CommentsOnly\r\n");
    HNodeT* b = ChildAt(tree.root, 1)->FindOrCreatePath("Category", "A.B", "Section", false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->properties.GetString("TypeStr", ""), "Section");
    EXPECT_EQ(ChildCount(b), 2);
    EXPECT_EQ(b->firstChild->properties.GetString("CategoryPath", ""), "A.B");  // items keep their path

    // A value the root got from a file survives a clear.
    tree.Clear();
    EXPECT_EQ(tree.root->properties.GetString("Version", ""), "7");
}

TEST(HnodesXmlLoad, ValuesRoundTrip)
{
    // Each case saves value as a LogEntry's Comments, loads the file into a fresh LogTree and
    // expects readBack.
    struct Case {
        const char* name;
        std::string value;
        std::string readBack;
    };
    const std::vector<Case> cases = {
        {"character reference stays literal", "&#x41;", "&#x41;"},
        {"unterminated reference", "a&#x41", "a&#x41"},
        {"markup characters", "<a href=\"x\">'&'</a>", "<a href=\"x\">'&'</a>"},
        {"CR LF", "one\r\ntwo", "one\r\ntwo"},
        {"tab", "a\tb", "a\tb"},
        {"8-bit byte", "\xE9t\xE9", "\xE9t\xE9"},
        {"leading and inner blanks", "  a   b ", "a b"},
        {"only blanks", "   ", ""},
        {"empty", "", ""},
    };
    testenv::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogTree log;
        AddChild(log.byDate, {{"TypeStr", "LogEntry"}, {"Comments", c.value}});
        // Every case reuses one file name, so from the second case on the save replaces an
        // existing file.
        const std::string file = dir.file("values.logxml");
        ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false));
        LogTree again;
        ASSERT_TRUE(again.logs->LoadFromXmlFile(file)) << again.tree.GetErrorText(false);
        ASSERT_EQ(ChildCount(again.byDate), 1);
        EXPECT_EQ(again.byDate->firstChild->properties.GetString("Comments", "missing"), c.readBack);
    }
}

TEST(HnodesXmlLoad, FlattenedSectionsComeBackFromCategoryPaths)
{
    HNodeTreeT tree;
    HNodeT* activities = AddChild(tree.root, {{"TypeStr", "Activities"}});
    // The extra Note property has no place in a flattened file and is lost, as the ToString check
    // below shows.
    HNodeT* section = AddChild(activities, {{"TypeStr", "Section"}, {"Category", "Named"}, {"Note", "dropped"}});
    AddChild(section, {{"TypeStr", "Activity"}, {"Name", "InPath"}, {"CategoryPath", "Named"}});
    // Without a CategoryPath, NoPath loses its section and reloads directly under Activities;
    // Loose, from section "Unused", does the same.
    AddChild(section, {{"TypeStr", "Activity"}, {"Name", "NoPath"}});
    HNodeT* unnamed = AddChild(activities, {{"TypeStr", "Section"}, {"Category", "Unused"}});
    AddChild(unnamed, {{"TypeStr", "Activity"}, {"Name", "Loose"}});

    testenv::TempDir dir;
    const std::string file = dir.file("flat.itemxml");
    ASSERT_TRUE(tree.SaveToXmlFile(tree.root, file, false, true));
    HNodeTreeT loaded;
    ASSERT_TRUE(loaded.LoadFromXmlFile(file));
    HNodeT* loadedActivities = loaded.root->firstChild;
    ASSERT_EQ(ChildCount(loadedActivities), 3);  // section Named, NoPath, Loose
    HNodeT* named = ChildAt(loadedActivities, 0);
    // Only Category and TypeStr remain on the rebuilt section, printed in that order.
    EXPECT_EQ(named->properties.ToString(""), "Category = Named\r\nTypeStr = Section\r\n");
    EXPECT_EQ(ChildCount(named), 1);
    EXPECT_EQ(ChildAt(loadedActivities, 1)->properties.GetString("Name", ""), "NoPath");
    EXPECT_EQ(ChildAt(loadedActivities, 2)->properties.GetString("Name", ""), "Loose");
}

TEST(HnodesXmlLoad, EmptyRootFileAddsNothing)
{
    testenv::TempDir dir;
    HNodeTreeT empty;
    const std::string file = dir.file("empty.itemxml");
    // An empty tree saves as <Root /> only, so loading it must leave the new tree's dump as it
    // was.
    ASSERT_TRUE(empty.SaveToXmlFile(empty.root, file, false, false));
    HNodeTreeT tree;
    const std::string before = tree.DebugDump();
    EXPECT_TRUE(tree.LoadFromXmlFile(file));
    EXPECT_EQ(tree.DebugDump(), before);
}

TEST(HnodesXmlLoad, FromADocument)
{
    TiXmlDocument document;
    // Root sits inside another element; the test expects LoadFromXmlDocument to find it by name
    // below the document element.
    document.Parse("<Other><Root><Activities><Activity><Name>x</Name></Activity></Activities></Root></Other>");
    HNodeTreeT tree;
    ASSERT_TRUE(tree.LoadFromXmlDocument(document, "Root"));
    EXPECT_EQ(ChildCount(tree.root), 1);
    EXPECT_FALSE(tree.LoadFromXmlDocument(document, "Missing"));
    // This message carries no file name, unlike the file-load errors.
    EXPECT_EQ(tree.GetErrorText(true), "Could not find starting node in xml file labeled: Missing");

    HNodeT* node = tree.root->firstChild;
    TiXmlElement* activity = document.FirstChildElement()->FirstChildElement()->FirstChildElement()->FirstChildElement();
    // Loading the Activity element into the Activities node turns its Name child into a property
    // of that node; the node keeps its one existing child.
    EXPECT_TRUE(node->LoadAddTreeFromXmlFile(activity));
    EXPECT_EQ(ChildCount(node), 1);  // the Activity's Name became a property of the node
    EXPECT_EQ(node->properties.GetString("Name", ""), "x");
    EXPECT_FALSE(tree.LoadAddTreeFromXmlFile(nullptr, tree.root));
    // An element holding only child elements has no text of its own and gives "".
    EXPECT_EQ(HNodeTreeT::GetXmlElementText(activity), "");
    EXPECT_EQ(HNodeTreeT::GetXmlElementText(activity->FirstChildElement()), "x");
    // The search checks the node it is given first, returning it when its value matches; a null
    // start gives null.
    EXPECT_EQ(HNodeTreeT::FindXmlNodeByValue(&document, ""), &document);
    EXPECT_EQ(HNodeTreeT::FindXmlNodeByValue(nullptr, "Root"), nullptr);

    // A document built in memory is measured before it is loaded.
    TiXmlDocument deep;
    // Root plus MaxXmlNesting nested elements plus a text node puts the text past the limit.
    TiXmlNode* level = deep.LinkEndChild(new TiXmlElement("Root"));
    for (int i = 1; i <= HNodeTreeT::MaxXmlNesting; ++i)
        level = level->LinkEndChild(new TiXmlElement("a"));
    level->LinkEndChild(new TiXmlText("x"));
    const std::string before = tree.DebugDump();
    EXPECT_FALSE(tree.LoadFromXmlDocument(deep, "Root"));
    // The file name is empty because the document was built in memory.
    EXPECT_EQ(tree.GetErrorText(true), "File '' could not be loaded because its elements are nested more than 1000 levels deep.");
    EXPECT_EQ(tree.DebugDump(), before);

    // Merge names match exactly: lower case, a trailing blank, "Section", "Root" and the empty
    // string are all rejected.
    for (const char* name : {"Activities", "Rewards", "Logs", "ByDate"})
        EXPECT_TRUE(HNodeTreeT::IsMergeSectionName(name)) << name;
    for (const char* name : {"activities", "Section", "Root", "ByDate ", ""})
        EXPECT_FALSE(HNodeTreeT::IsMergeSectionName(name)) << name;
}

// ---- loads that fail ----------------------------------------------------------

namespace {

// Root plus levels - 1 nested <a> elements, the innermost holding "x": Nested(3) is
// "<Root><a><a>x</a></a></Root>", three element levels.
std::string Nested(int levels)
{
    std::string text = "<Root>";
    for (int i = 1; i < levels; ++i)
        text += "<a>";
    text += "x";
    for (int i = 1; i < levels; ++i)
        text += "</a>";
    return text + "</Root>";
}

// Each "<a>&#x</a>x;" opens one level to TinyXML, which reads the character
// reference from "&#x" to the ';' straight over the end tag.
std::string NestedBehindReferences(int levels)
{
    // No closing tags follow, so the text is also unterminated; the test still expects the nesting
    // error, not a parse error.
    std::string text = kDeclaration + "<Root>";
    for (int i = 0; i < levels; ++i)
        text += "<a>&#x</a>x;";
    return text;
}

}  // namespace

TEST(HnodesXmlLoad, FailuresLeaveTheTreeAsItWasAndSayWhy)
{
    testenv::TempDir dir;
    const std::string folder = dir.file("folder.logxml");
    // A folder and a FIFO bearing the file's name; the test expects both to fail as "Failed to
    // open file".
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string fifo = dir.file("fifo.logxml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    struct Case {
        const char* name;
        std::string content;  // written to the file unless path is given
        std::string path;
        std::string error;  // after "File '<path>' "
    };
    // Prefix of every TinyXML failure; TinyXML's own error description follows the dash.
    const std::string tiny = "could not be loaded by TinyXml lib - ";
    const std::string tooDeep = "could not be loaded because its elements are nested more than 1000 levels deep.";
    const std::vector<Case> cases = {
        {"missing file", "", dir.file("missing.logxml"), tiny + "Failed to open file"},
        {"folder", "", folder, tiny + "Failed to open file"},
        {"FIFO", "", fifo, tiny + "Failed to open file"},
        {"empty file", "", "", tiny + "Error document empty."},
        {"only blanks", " \r\n\t", "", tiny + "Error document empty."},
        {"not well-formed", "<Root><a>1</b></Root>", "", tiny + "Error reading end tag."},
        {"unclosed", "<Root><a>1</a>", "", tiny + "Error reading Element value."},
        {"one level too deep", Nested(1001), "", tooDeep},
        {"deep enough to crash the parser", Nested(100000), "", tooDeep},
        {"levels hidden behind character references", NestedBehindReferences(40000), "", tooDeep},
        {"no Root", "<Other><a>1</a></Other>", "", ""},
    };
    // Each case is loaded into the tree and into the Logs node; both must fail with the same
    // message and leave the existing LogEntry and the rest of the tree unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.path;
        if (path.empty()) {
            path = dir.file("case.logxml");
            WriteFile(path, c.content);
        }
        LogTree log;
        AddChild(log.byDate, {{"TypeStr", "LogEntry"}, {"Points", "1"}});
        const std::string before = log.tree.DebugDump();
        const std::string expected = c.error.empty() ? "Could not find starting node in xml file labeled: Root"
                                                     : "File '" + path + "' " + c.error;

        EXPECT_FALSE(log.tree.LoadFromXmlFile(path));
        EXPECT_EQ(log.tree.GetErrorText(true), expected);
        EXPECT_FALSE(log.logs->LoadFromXmlFile(path));
        EXPECT_EQ(log.tree.GetErrorText(true), expected);
        EXPECT_EQ(log.tree.DebugDump(), before);
    }
}

TEST(HnodesXmlLoad, NestingUpToTheLimitLoads)
{
    testenv::TempDir dir;
    const std::string path = dir.file("deep.itemxml");
    // Exactly MaxXmlNesting levels (Root plus 999 <a>) loads.
    WriteFile(path, Nested(HNodeTreeT::MaxXmlNesting));
    HNodeTreeT tree;
    ASSERT_TRUE(tree.LoadFromXmlFile(path)) << tree.GetErrorText(false);
    int depth = 0;
    for (HNodeT* node = tree.root->firstChild; node; node = node->firstChild)
        ++depth;
    // With the limit of 1000: Root plus 999 <a>, the innermost <a> becoming a property of the
    // 998th, leaves 998 nodes.
    EXPECT_EQ(depth, HNodeTreeT::MaxXmlNesting - 2);  // the innermost <a> holds text: a property
}

TEST(HnodesXmlLoad, NodeWithoutTreeLoadsAndFailsQuietly)
{
    // A node with no tree has nowhere to keep error text, so a failure only returns false.
    HNodeT loose(nullptr);
    EXPECT_FALSE(loose.LoadFromXmlFile(kFixtures + "missing.logxml"));
    ASSERT_TRUE(loose.LoadFromXmlFile(kFixtures + "myitems.itemxml"));
    // Activities, Rewards and FileInfo become children of the loose node, and the test expects
    // them to carry a null tree as well.
    EXPECT_EQ(ChildCount(&loose), 3);
    EXPECT_EQ(loose.firstChild->tree, nullptr);
}

TEST(HnodesXmlLoad, TreeWithoutRootRefusesTheLoad)
{
    HNodeTreeT tree;
    HNodeT* root = tree.root;
    // The test expects Unlink to leave tree.root null; the node is then the test's to delete at
    // the end.
    root->Unlink();
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_FALSE(tree.LoadFromXmlFile("x.logxml"));
    EXPECT_EQ(tree.GetErrorText(true), "File 'x.logxml' could not be loaded because no root tree node has been created.");
    delete root;
}

// ---- the safe save ------------------------------------------------------------

TEST(HnodesXmlSave, SecondSaveKeepsThePreviousFileAsBackup)
{
    testenv::TempDir dir;
    const std::string file = dir.file("log.logxml");
    LogTree log;
    AddChild(log.byDate, {{"TypeStr", "LogEntry"}, {"Points", "1"}});
    ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false));
    const std::string first = ReadFile(file);
    AddChild(log.byDate, {{"TypeStr", "LogEntry"}, {"Points", "2"}});
    ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false));
    // The second save moves the first file's bytes to ".bak" and writes new ones.
    EXPECT_EQ(ReadFile(file + ".bak"), first);
    EXPECT_NE(ReadFile(file), first);
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
    struct stat a {}, b {};
    ASSERT_EQ(stat(file.c_str(), &a), 0);
    ASSERT_EQ(stat((file + ".bak").c_str(), &b), 0);
    // Different inode numbers show the backup and the current file are separate files, not two
    // links to one.
    EXPECT_NE(a.st_ino, b.st_ino);

    // A third save replaces the old backup and leaves a file of the name an
    // older save used for its temporary file alone: it may be another's.
    WriteFile(file + ".tmp", "stale");
    const std::string second = ReadFile(file);
    ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false));
    EXPECT_EQ(ReadFile(file + ".bak"), second);
    EXPECT_EQ(ReadFile(file + ".tmp"), "stale");
    EXPECT_EQ(testenv::TemporaryFilesIn(dir.path()), std::vector<std::string>{"log.logxml.tmp"});
}

TEST(HnodesXmlSave, SavingThroughALinkWritesTheLinksTarget)
{
    testenv::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    const std::string target = dir.file("real/log.logxml");
    const std::string link = dir.file("link.logxml");
    WriteFile(target, "old");
    // The link's relative target resolves against the link's own folder.
    ASSERT_EQ(symlink("real/log.logxml", link.c_str()), 0);  // relative, as ln -s makes it
    LogTree log;
    AddChild(log.byDate, {{"TypeStr", "LogEntry"}, {"Points", "1"}});
    ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, link, true, false));
    struct stat status {};
    // lstat shows the link is still a link, so the new bytes went to the target and the backup
    // sits beside the target.
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadFile(target), Bytes(log.tree, log.byDate, true, false));
    EXPECT_EQ(ReadFile(target + ".bak"), "old");
    EXPECT_FALSE(PathExists(link + ".bak"));
}

TEST(HnodesXmlSave, SaveKeepsTheFilesPermissions)
{
    testenv::TempDir dir;
    const std::string file = dir.file("private.logxml");
    WriteFile(file, "old");
    // 0600 must survive the save, even though the save replaces the file with a newly written one.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    LogTree log;
    ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false));
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(HnodesXmlSave, UnwritablePlaceFailsAndTouchesNothing)
{
    testenv::TempDir dir;
    const std::string blocker = dir.file("plain-file");
    WriteFile(blocker, "x");
    LogTree log;
    // Part of the path is a regular file; the test expects the failure at the folder check, with
    // the system's "Not a directory" text.
    EXPECT_FALSE(log.tree.SaveToXmlFile(log.byDate, blocker + "/log.logxml", true, false));
    EXPECT_EQ(log.tree.GetErrorText(true),
              "Could not save '" + blocker + "/log.logxml': its folder cannot be reached (Not a directory).");
    const std::string nowhere = dir.file("no/such/folder/log.logxml");
    // A missing folder fails when the temporary file is created; the message names that step and
    // the system's reason.
    EXPECT_FALSE(log.tree.SaveToXmlFile(log.byDate, nowhere, true, false));
    EXPECT_EQ(log.tree.GetErrorText(true),
              "Could not save '" + nowhere + "': a temporary file cannot be created beside it (No such file or directory).");
    EXPECT_EQ(ReadFile(blocker), "x");
}

// A log larger than the writer's buffer that the system refuses half-way
// (here: the file-size limit): the save says why, the log and its backup stay
// as they were, and no temporary file is left.
TEST(HnodesXmlSave, FailedWriteHalfWayChangesNothing)
{
    testenv::TempDir dir;
    const std::string file = dir.file("log.logxml");
    WriteFile(file, "old");
    WriteFile(file + ".bak", "older");
    LogTree log;
    // 12000 entries make the output more than two write buffers long, as the ASSERT_GT checks, so
    // the failure comes after data has already been written.
    for (int i = 0; i < 12000; ++i)
        AddChild(log.byDate, {{"TypeStr", "LogEntry"}, {"Label", "entry " + std::to_string(i)}, {"Points", "1"}});
    ASSERT_GT(Bytes(log.tree, log.byDate, true, false).size(), 2 * HNodeTreeT::kXmlWriteBufferBytes);
    // An older error text, set so the checks below show the failed save puts its own message in
    // its place.
    log.tree.SetErrorText("an earlier error");

    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, passing the file-size limit makes the write fail with "File too large"
    // instead of ending the process.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = HNodeTreeT::kXmlWriteBufferBytes * 3 / 2;  // the second piece fails
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = log.tree.SaveToXmlFile(log.byDate, file, true, false);
    // Limit and handler are restored before any check can stop the test, so later tests run with
    // the normal limits.
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    const std::string error = log.tree.GetErrorText(true);
    // rfind with position 0 is a prefix test; the temporary file's name is not known here, so only
    // the message's start and end are checked.
    EXPECT_EQ(error.rfind("Could not save '" + file + "': writing the temporary file '", 0), 0u) << error;
    EXPECT_NE(error.find("' failed (File too large)."), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(ReadFile(file + ".bak"), "older");
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
}

TEST(HnodesXmlSave, NamesTinyXmlCouldNotReadBackAreRefused)
{
    struct Case {
        const char* name;
        hnodestest::Properties node;
        std::string badName;
    };
    const std::vector<Case> cases = {
        {"kind with a blank", {{"TypeStr", "Log Entry"}}, "Log Entry"},
        {"category used as name", {{"Category", "By Date"}}, "By Date"},
        {"name used as name", {{"Name", "9 Lives"}}, "9 Lives"},
        {"empty key", {{"TypeStr", "LogEntry"}, {"", "x"}}, ""},
        {"key with a blank", {{"TypeStr", "LogEntry"}, {"Unit Count", "1"}}, "Unit Count"},
        {"key starting with a digit", {{"TypeStr", "LogEntry"}, {"1st", "1"}}, "1st"},
        {"key with markup", {{"TypeStr", "LogEntry"}, {"a<b", "1"}}, "a<b"},
        {"kind with a slash", {{"TypeStr", "a/b"}}, "a/b"},
    };
    testenv::TempDir dir;
    const std::string file = dir.file("log.logxml");
    WriteFile(file, "previous");
    // Each case gives byDate one entry with a bad name and a valid child; the save must fail
    // before touching the file, leaving "previous", no temporary file and no backup.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogTree log;
        HNodeT* entry = MakeNode(log.tree, c.node);
        log.byDate->AppendChild(entry);
        AddChild(entry, {{"TypeStr", "Fine"}, {"Key", "v"}});
        EXPECT_FALSE(log.tree.SaveToXmlFile(log.byDate, file, true, false));
        EXPECT_EQ(log.tree.GetErrorText(true), "Xml save error: '" + c.badName + "' cannot be used as an xml element name.");
        EXPECT_EQ(ReadFile(file), "previous");
        EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
        EXPECT_FALSE(PathExists(file + ".bak"));
    }

    // Names TinyXML does read back are written.
    LogTree log;
    // An underscore, hyphen, dot, colon and bytes above 127 in names are accepted and must load
    // back into the same tree.
    AddChild(log.byDate, {{"TypeStr", "_x-1.y:z\xE9"}, {"k\xC3\xA9y", "v"}});
    ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false)) << log.tree.GetErrorText(false);
    LogTree again;
    ASSERT_TRUE(again.logs->LoadFromXmlFile(file));
    EXPECT_EQ(again.tree.DebugDump(), log.tree.DebugDump());
}

TEST(HnodesXmlSave, FlattenedSectionsAndNamelessNodesAreNotChecked)
{
    HNodeTreeT tree;
    HNodeT* activities = AddChild(tree.root, {{"TypeStr", "Activities"}});
    HNodeT* section = AddChild(activities, {{"TypeStr", "Section"}, {"Category", "Has Blanks"}, {"odd key", "x"}});
    AddChild(section, {{"TypeStr", "Activity"}, {"Name", "Jog"}});
    AddChild(activities, {{"Label", "no name"}});
    std::string bytes;
    // With flatten true, the section's element and its "odd key" are not written, and the nameless
    // node is left out, so the format succeeds.
    EXPECT_TRUE(tree.FormatXml(tree.root, false, true, bytes)) << tree.GetErrorText(false);
    EXPECT_FALSE(tree.FormatXml(tree.root, false, false, bytes));
    EXPECT_EQ(tree.GetErrorText(true), "Xml save error: 'odd key' cannot be used as an xml element name.");

    // Building a document element by element leaves such a node out.
    TiXmlDocument document;
    auto* root = new TiXmlElement("Root");
    document.LinkEndChild(root);
    // Built element by element, the call still returns true but sets the error and leaves out the
    // bad section, so Activities ends up with no child element.
    EXPECT_TRUE(tree.SaveAddTreeToXmlFile(activities, root, true, false));
    EXPECT_EQ(tree.GetErrorText(true), "Xml save error: 'odd key' cannot be used as an xml element name.");
    const TiXmlElement* written = root->FirstChildElement("Activities");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->FirstChildElement(), nullptr);
}

TEST(HnodesXmlSave, StartNodeWithoutAnyNameIsNotSaved)
{
    testenv::TempDir dir;
    HNodeTreeT tree;
    HNodeT* nameless = AddChild(tree.root, {{"Label", "x"}});
    AddChild(nameless, {{"TypeStr", "Child"}});
    const std::string file = dir.file("none.logxml");
    // A start node with no name fails under both writeTop values, and so does a null start,
    // without creating the file or setting any error text.
    EXPECT_FALSE(tree.SaveToXmlFile(nameless, file, true, false));
    EXPECT_FALSE(tree.SaveToXmlFile(nameless, file, false, false));
    EXPECT_FALSE(tree.SaveToXmlFile(nullptr, file, true, false));
    EXPECT_FALSE(PathExists(file));
    EXPECT_EQ(tree.GetErrorText(false), "");
}

TEST(HnodesXmlSave, TreesTooDeepToLoadAreNotSaved)
{
    testenv::TempDir dir;
    const std::string file = dir.file("deep.itemxml");
    HNodeTreeT tree;
    HNodeT* node = tree.root;
    // "Root" + 998 nested nodes + their property elements: 1000 levels.
    for (int i = 0; i < HNodeTreeT::MaxXmlNesting - 2; ++i)
        node = AddChild(node, {{"TypeStr", "N"}});
    node->properties.SetString("Leaf", "x");
    ASSERT_TRUE(tree.SaveToXmlFile(tree.root->firstChild, file, true, false)) << tree.GetErrorText(false);
    HNodeTreeT loaded;
    EXPECT_TRUE(loaded.LoadFromXmlFile(file)) << loaded.GetErrorText(false);

    // A changed value, so a save that went through would change the file; the added child puts its
    // property at level 1001.
    node->properties.SetString("Leaf", "changed");
    AddChild(node, {{"TypeStr", "N"}, {"Key", "v"}});  // its property one level too deep
    EXPECT_FALSE(tree.SaveToXmlFile(tree.root->firstChild, file, true, false));
    EXPECT_EQ(tree.GetErrorText(true), "Xml save error: the nodes are nested more than 1000 levels deep.");
    // The earlier file is still there and still loads.
    EXPECT_TRUE(loaded.LoadFromXmlFile(file));  // the file is the earlier one still
}
