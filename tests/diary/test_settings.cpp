/*
 * Checks how Settings is written to and read from the INI settings file. Save writes four sections
 * in fixed order with a fixed key order in each: booleans as 0 or 1, placements as
 * "x,y,width,height,maximized" and the two recent-file lists. Load changes only the fields whose
 * key is present and readable, so a missing key, a bad value or a cut file leaves that field as it
 * was. Saving drops stale keys of the program's own sections and keeps sections it does not know.
 */
#include "Settings.h"

#include <gtest/gtest.h>

#include "IniFile.h"
#include "TestEnvironment.h"

namespace {

using Lines = std::vector<std::string>;

// The exact keys of each section, in the order they are written, spelled as they appear in the
// file.
const Lines kDataFormKeys = {"LabeledEdit_LastLogFileName.Text", "PageControl.ActivePage", "Lastediteditemfile", "FormPlacement"};
const Lines kOptionsKeys = {"MemoExcludedItemFiles.Lines",
                            "CheckBoxCloseToTray.Checked",
                            "CheckBoxStartWithWindows.Checked",
                            "CheckBoxAllowNegtiveRewardBuying.Checked",
                            "CheckBoxStartMinimized.Checked",
                            "acEdit_DailyPointsAdded.Text",
                            "acEdit_DailyPointsPercentLost.Text",
                            "acEdit_DailyPointsLastDate.Text",
                            "acCheckGroupBox_DailyPoints.Checked",
                            "CheckBoxShowAsCurrency.Checked",
                            "FormPlacement"};

// valid must be set because a default WindowPlacement is not valid, and an invalid placement is
// written as an empty value.
WindowPlacement Place(int x, int y, int w, int h, bool maximized)
{
    WindowPlacement p;
    p.valid = true;
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.maximized = maximized;
    return p;
}

// Every field is moved off its default, using a negative x, spaces, non-ASCII bytes and a comma
// decimal. A round trip that drops, trims or reorders any field will therefore fail.
Settings FullSettings()
{
    Settings s;
    s.lastLogFileName = "/home/u/My Diary/log 2024.logxml";
    s.activePage = "TabSheetDiary";
    s.lastEditedItemFile = "/home/u/.config/Halvane/Tarnwick/UserItemDefs/myitems.itemxml";
    s.mainPlacement = Place(-20, 40, 1024, 700, true);
    s.options.excludedItemFiles = {"core/Fitness.itemxml", " spaced name ", "\xC3\xA4rger.itemxml"};
    s.options.closeToTray = true;
    s.options.startWithWindows = true;
    s.options.allowNegativeRewardBuying = true;
    s.options.startMinimized = true;
    s.options.dailyPointsAdded = "2,5";
    s.options.dailyPointsPercentLost = " 10";
    s.options.dailyPointsLastDate = "03/05/2024";
    s.options.dailyPointsEnabled = true;
    s.options.showAsCurrency = true;
    s.optionsPlacement = Place(300, 200, 382, 343, false);
    s.recentLogs.Add("/logs/old.logxml");
    s.recentLogs.Add("/logs/new.logxml");
    s.recentItemFiles.Add("/items/a.itemxml");
    return s;
}

// The recent lists are compared by their items, newest first.
void ExpectSameSettings(const Settings& a, const Settings& b)
{
    EXPECT_EQ(a.lastLogFileName, b.lastLogFileName);
    EXPECT_EQ(a.activePage, b.activePage);
    EXPECT_EQ(a.lastEditedItemFile, b.lastEditedItemFile);
    EXPECT_EQ(a.mainPlacement, b.mainPlacement);
    EXPECT_EQ(a.options, b.options);
    EXPECT_EQ(a.optionsPlacement, b.optionsPlacement);
    EXPECT_EQ(a.recentLogs.Items(), b.recentLogs.Items());
    EXPECT_EQ(a.recentItemFiles.Items(), b.recentItemFiles.Items());
}

TEST(Settings, DefaultsAreThoseOfAFirstStart)
{
    const Settings s;
    EXPECT_EQ(s.lastLogFileName, "");
    EXPECT_EQ(s.activePage, "TabSheetActivities");
    EXPECT_FALSE(s.mainPlacement.valid);
    // Besides the checked values, the options as a whole equal a default-constructed OptionValues.
    EXPECT_EQ(s.options, OptionValues{});
    EXPECT_EQ(s.options.dailyPointsAdded, "0");
    EXPECT_EQ(s.options.dailyPointsPercentLost, "0");
    EXPECT_FALSE(s.options.dailyPointsEnabled);
    EXPECT_TRUE(s.recentLogs.Items().empty());
}

TEST(Settings, FileHoldsExactlyTheSectionsAndKeysInOrder)
{
    testenv::TempDir dir;
    const std::string path = dir.file("Tarnwick.ini");
    ASSERT_TRUE(SaveSettingsFile(path, FullSettings()));

    IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    // Only the program's four sections exist, in this order, and each holds exactly its keys.
    EXPECT_EQ(ini.Sections(), (Lines{"DataForm.rsPropSaver_DataForm", "OptionsForm.rsPropSaver", "MRUFileList", "MRUFileListItemDefs"}));
    EXPECT_EQ(ini.Keys("DataForm.rsPropSaver_DataForm"), kDataFormKeys);
    EXPECT_EQ(ini.Keys("OptionsForm.rsPropSaver"), kOptionsKeys);
    EXPECT_EQ(ini.Keys("MRUFileList"), (Lines{"Item0", "Item1"}));
    EXPECT_EQ(ini.Keys("MRUFileListItemDefs"), (Lines{"Item0"}));
}

TEST(Settings, DefaultFileText)
{
    IniFile ini;
    Settings().Save(ini);
    // The first-start text: unset booleans as "0", both daily-point amounts as "0", empty
    // placements, empty recent-file sections with only a header, "\n" line ends and a blank line
    // between sections.
    EXPECT_EQ(ini.ToText(),
              "[DataForm.rsPropSaver_DataForm]\n"
              "LabeledEdit_LastLogFileName.Text=\n"
              "PageControl.ActivePage=TabSheetActivities\n"
              "Lastediteditemfile=\n"
              "FormPlacement=\n"
              "\n"
              "[OptionsForm.rsPropSaver]\n"
              "MemoExcludedItemFiles.Lines=\n"
              "CheckBoxCloseToTray.Checked=0\n"
              "CheckBoxStartWithWindows.Checked=0\n"
              "CheckBoxAllowNegtiveRewardBuying.Checked=0\n"
              "CheckBoxStartMinimized.Checked=0\n"
              "acEdit_DailyPointsAdded.Text=0\n"
              "acEdit_DailyPointsPercentLost.Text=0\n"
              "acEdit_DailyPointsLastDate.Text=\n"
              "acCheckGroupBox_DailyPoints.Checked=0\n"
              "CheckBoxShowAsCurrency.Checked=0\n"
              "FormPlacement=\n"
              "\n"
              "[MRUFileList]\n"
              "\n"
              "[MRUFileListItemDefs]\n");
}

TEST(Settings, EverythingReadsBack)
{
    testenv::TempDir dir;
    const std::string path = dir.file("Tarnwick.ini");
    const Settings saved = FullSettings();
    ASSERT_TRUE(SaveSettingsFile(path, saved));
    Settings loaded;
    ASSERT_TRUE(LoadSettingsFile(path, loaded));
    ExpectSameSettings(loaded, saved);

    // Saving what was read gives the same file.
    const std::string first = testenv::ReadFile(path);
    ASSERT_TRUE(SaveSettingsFile(path, loaded));
    // Saving what was loaded gives the same bytes, so every value's text survives a load.
    EXPECT_EQ(testenv::ReadFile(path), first);
}

TEST(Settings, MissingFileKeepsDefaults)
{
    testenv::TempDir dir;
    Settings s;
    // A missing file makes the load return false and leaves every field at its default.
    EXPECT_FALSE(LoadSettingsFile(dir.file("none.ini"), s));
    ExpectSameSettings(s, Settings{});
}

TEST(Settings, MissingKeysKeepWhatIsHeld)
{
    IniFile ini;
    ini.Set("OptionsForm.rsPropSaver", "CheckBoxCloseToTray.Checked", "1");
    Settings s = FullSettings();
    s.options.closeToTray = false;
    // The only key present sets closeToTray. All other fields keep what FullSettings put there.
    s.Load(ini);
    Settings expected = FullSettings();
    expected.options.closeToTray = true;
    ExpectSameSettings(s, expected);
}

TEST(Settings, GarbageValuesKeepDefaults)
{
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each value is tried alone in a fresh file. The booleans reject "maybe", "", "2", "1x",
    // control bytes and "-1". The placements reject three or six fields, non-numbers, a zero size,
    // a maximized flag of 2, a negative height and an empty field.
    const Case cases[] = {
        {"OptionsForm.rsPropSaver", "CheckBoxCloseToTray.Checked", "maybe"},
        {"OptionsForm.rsPropSaver", "CheckBoxStartWithWindows.Checked", ""},
        {"OptionsForm.rsPropSaver", "CheckBoxAllowNegtiveRewardBuying.Checked", "2"},
        {"OptionsForm.rsPropSaver", "CheckBoxStartMinimized.Checked", "1x"},
        {"OptionsForm.rsPropSaver", "acCheckGroupBox_DailyPoints.Checked", "\x01\xff"},
        {"OptionsForm.rsPropSaver", "CheckBoxShowAsCurrency.Checked", "-1"},
        {"OptionsForm.rsPropSaver", "FormPlacement", "1,2,3"},
        {"DataForm.rsPropSaver_DataForm", "FormPlacement", "a,b,c,d,e"},
        {"DataForm.rsPropSaver_DataForm", "FormPlacement", "0,0,0,0,0"},
        {"DataForm.rsPropSaver_DataForm", "FormPlacement", "1,2,3,4,5,6"},
        {"DataForm.rsPropSaver_DataForm", "FormPlacement", "1,2,3,4,2"},
        {"DataForm.rsPropSaver_DataForm", "FormPlacement", "1,2,3,-4,0"},
        {"DataForm.rsPropSaver_DataForm", "FormPlacement", "1,,3,4,0"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.Set(c.section, c.key, c.value);
        Settings s;
        s.Load(ini);
        ExpectSameSettings(s, Settings{});
    }
}

TEST(Settings, TruncatedFileGivesWhatItHolds)
{
    IniFile full;
    FullSettings().Save(full);
    const std::string text = full.ToText();
    const Settings complete = FullSettings();
    // Every prefix of the full text is loaded. For example, "-20,40,1024,700,1" cut inside "700"
    // leaves four fields, and cut just before the last "1" leaves an empty field, so either the
    // whole placement or none of it is taken.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        IniFile ini;
        ini.FromText(text.substr(0, cut));
        Settings s;
        s.Load(ini);
        // Numbers cut short never give a half placement.
        EXPECT_TRUE(!s.mainPlacement.valid || s.mainPlacement == complete.mainPlacement) << cut;
        EXPECT_TRUE(!s.optionsPlacement.valid || s.optionsPlacement == complete.optionsPlacement) << cut;
        // At most the two entries that were saved can come back, whatever the cut.
        EXPECT_LE(s.recentLogs.Items().size(), 2u);
    }
}

TEST(Settings, BooleansAcceptCommonSpellings)
{
    struct Case {
        const char* text;
        bool readable;
        bool value;
    };
    // Letter case does not matter, surrounding spaces are trimmed and on/off and yes/no are
    // accepted. Empty text and "11" are not read.
    const Case cases[] = {
        {"1", true, true}, {"0", true, false}, {"true", true, true}, {"False", true, false},
        {"TRUE", true, true}, {"yes", true, true}, {"no", true, false}, {" 1 ", true, true},
        {"on", true, true}, {"off", true, false}, {"", false, false}, {"11", false, false},
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected value shows whether the parse wrote anything.
        // A failed parse must leave it as it was.
        bool value = !c.value;
        EXPECT_EQ(ParseSettingsBool(c.text, value), c.readable) << c.text;
        if (c.readable)
            EXPECT_EQ(value, c.value) << c.text;
        else
            EXPECT_EQ(value, !c.value) << c.text;
    }
}

TEST(Settings, PlacementText)
{
    // The maximized flag is written as 1 or 0. x and y may be negative.
    EXPECT_EQ(FormatPlacement(Place(10, -20, 800, 600, false)), "10,-20,800,600,0");
    EXPECT_EQ(FormatPlacement(Place(0, 0, 1, 1, true)), "0,0,1,1,1");
    EXPECT_EQ(FormatPlacement(WindowPlacement{}), "");

    WindowPlacement p;
    // Spaces around each number are accepted.
    ASSERT_TRUE(ParsePlacement(" 10, -20 ,800,600,1", p));
    EXPECT_EQ(p, Place(10, -20, 800, 600, true));
    WindowPlacement unchanged = Place(1, 2, 3, 4, false);
    // Empty text is not a placement, and the target keeps its old value.
    EXPECT_FALSE(ParsePlacement("", unchanged));
    EXPECT_EQ(unchanged, Place(1, 2, 3, 4, false));
}

// A damaged or hand-edited file may hold any number: each is brought into a
// range where the window's rectangle cannot overflow, however long it is.
TEST(Settings, PlacementValuesAreClamped)
{
    constexpr int L = kPlacementLimit;
    struct Case {
        const char* text;
        WindowPlacement expected;
    };
    // Numbers too large for int, and values within int but past the limit, are clamped to plus or
    // minus kPlacementLimit. The 1000000 case shows the limit is below one million.
    const Case cases[] = {
        {"2147483647,2147483647,2147483647,2147483647,0", Place(L, L, L, L, false)},
        {"-2147483648,-2147483648,1,1,1", Place(-L, -L, 1, 1, true)},
        {"99999999999999999999999,-99999999999999999999999,99999999999999999999999,5,0", Place(L, -L, L, 5, false)},
        {"1,2,99999999999,4,0", Place(1, 2, L, 4, false)},
        {"1000000,-1000000,1000000,1000000,0", Place(L, -L, L, L, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WindowPlacement p;
        ASSERT_TRUE(ParsePlacement(c.text, p));
        EXPECT_EQ(p, c.expected);
        // The far corner is still a number.
        EXPECT_LE(static_cast<long long>(p.x) + p.width, 2LL * L);
    }
    WindowPlacement unchanged = Place(1, 2, 3, 4, false);
    // These are rejected, not clamped: a huge negative width and a maximized flag other than 0 or
    // 1.
    for (const char* text : {"1,2,-99999999999999999999999,4,0", "1,2,3,4,99999999999999999999999"})
        EXPECT_FALSE(ParsePlacement(text, unchanged)) << text;
    EXPECT_EQ(unchanged, Place(1, 2, 3, 4, false));
}

TEST(Settings, SavingKeepsOtherSectionsAndDropsStaleKeys)
{
    testenv::TempDir dir;
    const std::string path = dir.file("Tarnwick.ini");
    // Written with "\r\n" ends, a stale key, a "true" spelling and a section the program does not
    // own.
    testenv::WriteFile(path,
                       "[OptionsForm.rsPropSaver]\r\n"
                       "OldKey=1\r\n"
                       "CheckBoxCloseToTray.Checked=true\r\n"
                       "[Someone Else]\r\n"
                       "keep=me\r\n");
    Settings s;
    ASSERT_TRUE(LoadSettingsFile(path, s));
    EXPECT_TRUE(s.options.closeToTray);
    ASSERT_TRUE(SaveSettingsFile(path, s));

    IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    // The foreign section now comes first. The program's sections follow it in their fixed order,
    // the old options section included.
    EXPECT_EQ(ini.Sections(),
              (Lines{"Someone Else", "DataForm.rsPropSaver_DataForm", "OptionsForm.rsPropSaver", "MRUFileList", "MRUFileListItemDefs"}));
    EXPECT_EQ(ini.Get("Someone Else", "keep"), "me");
    EXPECT_EQ(ini.Keys("OptionsForm.rsPropSaver"), kOptionsKeys);
    // "true" is read and written back as "1", and "OldKey" is gone.
    EXPECT_EQ(ini.Get("OptionsForm.rsPropSaver", "CheckBoxCloseToTray.Checked"), "1");
}

TEST(Settings, SaveReportsFailure)
{
    testenv::TempDir dir;
    testenv::WriteFile(dir.file("plain-file"), "x");
    // The target folder is a regular file, so the save returns false.
    EXPECT_FALSE(SaveSettingsFile(dir.file("plain-file") + "/Tarnwick.ini", Settings{}));
}

TEST(Settings, ShippedDefaultFileReadsAsDefaults)
{
    // The settings file shipped in the source tree's data folder.
    const std::string path = std::string(TARNWICK_SOURCE_DIR) + "/data/Tarnwick.ini";
    ASSERT_TRUE(testenv::PathExists(path));
    IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    EXPECT_EQ(ini.Sections(), (Lines{"DataForm.rsPropSaver_DataForm", "OptionsForm.rsPropSaver", "MRUFileList", "MRUFileListItemDefs"}));
    EXPECT_EQ(ini.Keys("DataForm.rsPropSaver_DataForm"), kDataFormKeys);
    EXPECT_EQ(ini.Keys("OptionsForm.rsPropSaver"), kOptionsKeys);
    Settings s;
    // The sentinel shows that a key present with an empty value overwrites the field and does not
    // leave it as it was.
    s.lastLogFileName = "sentinel";
    s.Load(ini);
    Settings expected;
    ExpectSameSettings(s, expected);

    // It is exactly what the program writes for a first start.
    IniFile written;
    Settings().Save(written);
    // Byte equality ties the shipped file to what a first start writes.
    EXPECT_EQ(testenv::ReadFile(path), written.ToText());
}

}  // namespace
