// The main window's options, daily points, start-up sequence and settings,
// run in-process with a program folder and a configuration folder of the
// test's own.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Autostart.h"
#include "DataFormFixture.h"
#include "DiaryTestFiles.h"
#include "Datepointer.h"
#include "FormPlacement.h"
#include "Hnodes.h"
#include "Hnodes_devexpress_bridge.h"
#include "IniFile.h"
#include "ItemDefinitionFormUnit.h"
#include "Nxutils_gxu.h"
#include "Nxutils_win.h"
#include "ProgramPath.h"
#include "QtText.h"
#include "Settings.h"
#include "ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
namespace sk = settingskeys;

using Lines = std::vector<std::string>;

const std::string kSourceData = std::string(TARNWICK_SOURCE_DIR) + "/data/";

// A diary log as the program writes it: (kind, label, points), newest first.
struct EntrySpec {
    std::string kind;
    std::string label;
    int points = 0;

    bool operator==(const EntrySpec&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EntrySpec& e)
{
    return out << e.kind << " '" << e.label << "' " << e.points;
}

std::string LogText(const std::vector<EntrySpec>& entries)
{
    testfiles::LogFile log;
    double date = 45000.5;
    for (const EntrySpec& e : entries) {
        const std::string points = std::to_string(e.points);
        log.Entry({{"Date", std::to_string(static_cast<int>(date)) + ".5000"},
                   {"HumanDate", "x"},
                   {"Label", e.label},
                   {"Points", points},
                   {"UnitCount", ""},
                   {"Units", points}},
                  e.kind);
        date -= 1.0;
    }
    return log.Bytes();
}

std::vector<EntrySpec> EntriesOf(const HNodeT* byDate)
{
    std::vector<EntrySpec> entries;
    if (!byDate)
        return entries;
    for (const HNodeT* n = byDate->firstChild; n; n = n->nextSibling)
        entries.push_back(EntrySpec{n->properties.GetString("TypeStr", ""), n->properties.GetString("Label", ""),
                                    n->properties.GetInt("Points", 0)});
    return entries;
}

std::string DocumentsConfigFolder()
{
    std::string folder = ExpandPathVariables("%MYDOCUMENTS%");
    return folder + "/Halvane/Tarnwick/";
}

// The main window with its dialogs, in a program folder that holds what the
// program brings (the default settings, the sample items) and a ConfigDir.ini
// that names the test's configuration folder.
class StartUpTest : public DataFormFixture {
protected:
    void SetUp() override
    {
        DataFormFixture::SetUp();
        testenv::WriteFile(appFolder + "Tarnwick.ini", testenv::ReadFile(kSourceData + "Tarnwick.ini"));
        testenv::WriteFile(appFolder + "SampleItemDefs/myitems.itemxml",
                           testenv::ReadFile(kSourceData + "SampleItemDefs/myitems.itemxml"));
        WriteFolderFile("CONFIGDIR=" + configFolder + "\n");
        form->ProgramFolder = appFolder;
        SetNowOverride(EncodeDateTime(2024, 3, 5, 10, 0));
    }

    void WriteFolderFile(const std::string& text) { testenv::WriteFile(appFolder + "ConfigDir.ini", text); }

    std::string SettingsPath() const { return configFolder + "Tarnwick.ini"; }

    void WriteSettings(const Settings& settings) { ASSERT_TRUE(SaveSettingsFile(SettingsPath(), settings)); }

    Settings ReadSettings() const
    {
        Settings settings;
        LoadSettingsFile(SettingsPath(), settings);
        return settings;
    }

    // A new run of the program in the same folders: a fresh window and dialogs.
    void Restart()
    {
        forms.reset();
        ResetProcessOnceFlags();
        forms = std::make_unique<ProgramForms>();
        form = &forms->Main();
        form->ProgramFolder = appFolder;
    }

    std::string Today() const { return FormatDateTime(kDailyDatePattern, NowDateTime()); }
};

// ---- folders and first-run copies ------------------------------------------------

TEST_F(StartUpTest, FirstStartMakesTheCopiesAndLaterStartsKeepTheUsersFiles)
{
    fs::remove_all(configFolder);
    const std::string redirect = UpdaterRedirectFilePath("Tarnwick");
    fs::remove(redirect);

    form->StartUp();
    EXPECT_EQ(form->AppFolder, appFolder);
    EXPECT_EQ(form->ConfigFolder, configFolder);
    EXPECT_FALSE(form->PortableMode);
    EXPECT_EQ(form->CoreItemDefsFolder, appFolder + "CoreItemDefs");
    EXPECT_EQ(form->UserItemDefsFolder, configFolder + "UserItemDefs");
    EXPECT_EQ(form->SettingsFileName, configFolder + "Tarnwick.ini");

    const std::string sample = configFolder + "UserItemDefs/myitems.itemxml";
    EXPECT_EQ(testenv::ReadFile(SettingsPath()), testenv::ReadFile(appFolder + "Tarnwick.ini"));
    EXPECT_EQ(testenv::ReadFile(sample), testenv::ReadFile(appFolder + "SampleItemDefs/myitems.itemxml"));
    // The update tool learns where the program lies: its folder, no trailing '/'.
    EXPECT_EQ(testenv::ReadFile(redirect), appFolder.substr(0, appFolder.size() - 1));
    EXPECT_EQ(form->ConfigFolderProblem, "");
    EXPECT_EQ(form->SettingsProblem, "");

    // The user's own files are never replaced by what the program brings.
    form->SaveSettings();
    const std::string ownSettings = testenv::ReadFile(SettingsPath());
    testenv::WriteFile(sample, "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Root>\r\n</Root>\r\n");
    const std::string ownItems = testenv::ReadFile(sample);
    testenv::WriteFile(appFolder + "Tarnwick.ini", "[Other]\nnew=1\n");
    Restart();
    form->StartUp();
    EXPECT_EQ(testenv::ReadFile(sample), ownItems);
    EXPECT_EQ(testenv::ReadFile(SettingsPath()), ownSettings);

    // A sample file the user deleted comes back.
    fs::remove(sample);
    Restart();
    form->StartUp();
    EXPECT_EQ(testenv::ReadFile(sample), testenv::ReadFile(appFolder + "SampleItemDefs/myitems.itemxml"));
}

TEST_F(StartUpTest, PortableStartKeepsEverythingInTheProgramFolder)
{
    const std::string redirect = UpdaterRedirectFilePath("Tarnwick");
    fs::remove(redirect);
    WriteFolderFile("PORTABLE\n");

    form->StartUp();
    EXPECT_TRUE(form->PortableMode);
    EXPECT_EQ(form->ConfigFolder, appFolder);
    EXPECT_EQ(form->SettingsFileName, appFolder + "Tarnwick.ini");
    EXPECT_TRUE(testenv::PathExists(appFolder + "UserItemDefs/myitems.itemxml"));
    EXPECT_FALSE(testenv::PathExists(redirect));
}

TEST_F(StartUpTest, ConfiguredFolderThatCannotBeMadeFallsBackToTheDefault)
{
    // A folder below a regular file cannot be made, not even by root.
    testenv::WriteFile(dir.file("blocker"), "x");
    WriteFolderFile("CONFIGDIR=" + dir.file("blocker") + "/cfg\n");
    const std::string fallback = DocumentsConfigFolder();
    fs::remove_all(fallback);

    form->StartUp();
    EXPECT_EQ(form->ConfigFolder, fallback);
    EXPECT_TRUE(testenv::PathExists(fallback + "Tarnwick.ini"));
    EXPECT_TRUE(testenv::PathExists(fallback + "UserItemDefs/myitems.itemxml"));
    EXPECT_FALSE(testenv::PathExists(dir.file("blocker") + "/cfg"));
    fs::remove_all(fallback);
}

// Failures of the folders and of the settings file do not stop the start;
// each says so in its result and leaves its reason with the window.
TEST_F(StartUpTest, FolderAndSettingsFailuresAreReportedInTheirResults)
{
    // Neither the configured folder nor the documents folder can be made.
    testenv::WriteFile(dir.file("blocker"), "x");
    WriteFolderFile("CONFIGDIR=" + dir.file("blocker") + "/cfg\n");
    {
        testenv::ScopedEnv env;
        env.Set("HOME", dir.file("blocker") + "/home");
        env.Set("XDG_CONFIG_HOME", dir.file("blocker") + "/home/.config");
        EXPECT_FALSE(form->SetupFolders());
        EXPECT_EQ(form->ConfigFolderProblem.rfind("The configuration folder ", 0), 0u) << form->ConfigFolderProblem;
    }
    WriteFolderFile("CONFIGDIR=" + configFolder + "\n");
    EXPECT_TRUE(form->SetupFolders());
    EXPECT_EQ(form->ConfigFolderProblem, "");

    // No settings file is a first start; one that cannot be read or written is a failure.
    fs::remove(SettingsPath());
    EXPECT_TRUE(form->LoadSettings());
    fs::create_directories(SettingsPath());
    EXPECT_FALSE(form->LoadSettings());
    EXPECT_EQ(form->SettingsProblem, "Could not read the settings file " + SettingsPath());
    EXPECT_FALSE(form->SaveSettings());
    EXPECT_EQ(form->SettingsProblem, "Could not write the settings file " + SettingsPath() + ": it is not a regular file.");
    EXPECT_EQ(FromQString(form->StatusLine->text()), form->SettingsProblem);
    fs::remove(SettingsPath());
    EXPECT_TRUE(form->SaveSettings());
    EXPECT_EQ(form->SettingsProblem, "");
    EXPECT_TRUE(form->LoadSettings());
}

// ---- the settings file ---------------------------------------------------------

TEST_F(StartUpTest, SettingsFileHoldsItsSectionsAndKeysAndReadsBack)
{
    form->StartUp();
    const std::string items = configFolder + "UserItemDefs/myitems.itemxml";
    form->PageControl->setCurrentWidget(form->TabSheetStats);
    form->SetLastEditedItemFile(items);
    form->LabeledEdit_LastLogFileName->setText(QString::fromStdString(configFolder + "diary one.logxml"));
    form->MRUFiles.Add(configFolder + "old.logxml");
    form->MRUFiles.Add(configFolder + "new.logxml");
    ItemDefinitionForm->MRUFiles.Add(items);
    form->setGeometry(40, 50, 700, 500);
    form->show();
    form->Options.closeToTray = true;
    form->Options.allowNegativeRewardBuying = true;
    form->Options.showAsCurrency = true;
    form->Options.dailyPointsAdded = "5";
    form->Options.dailyPointsPercentLost = "2,5";
    form->Options.dailyPointsLastDate = "03/04/2024";
    form->Options.excludedItemFiles = {"CoreItemDefs/everyday_rewards.itemxml", "other.itemxml"};
    const OptionValues options = form->Options;
    const WindowPlacement placement = GetFormPlacement(*form);
    EXPECT_TRUE(form->SaveSettings());

    IniFile ini;
    ASSERT_TRUE(ini.Load(SettingsPath()));
    EXPECT_EQ(ini.Sections(), Lines({"DataForm.rsPropSaver_DataForm", "OptionsForm.rsPropSaver", "MRUFileList",
                                     "MRUFileListItemDefs"}));
    EXPECT_EQ(ini.Keys("DataForm.rsPropSaver_DataForm"),
              Lines({"LabeledEdit_LastLogFileName.Text", "PageControl.ActivePage", "Lastediteditemfile", "FormPlacement"}));
    EXPECT_EQ(ini.Keys("OptionsForm.rsPropSaver"),
              Lines({"MemoExcludedItemFiles.Lines", "CheckBoxCloseToTray.Checked", "CheckBoxStartWithWindows.Checked",
                     "CheckBoxAllowNegtiveRewardBuying.Checked", "CheckBoxStartMinimized.Checked",
                     "acEdit_DailyPointsAdded.Text", "acEdit_DailyPointsPercentLost.Text",
                     "acEdit_DailyPointsLastDate.Text", "acCheckGroupBox_DailyPoints.Checked",
                     "CheckBoxShowAsCurrency.Checked", "FormPlacement"}));
    EXPECT_EQ(ini.Get(sk::kDataFormSection, sk::kLastLogFileName), configFolder + "diary one.logxml");
    EXPECT_EQ(ini.Get(sk::kDataFormSection, sk::kActivePage), "TabSheetStats");
    EXPECT_EQ(ini.Get(sk::kDataFormSection, sk::kLastEditedItemFile), items);
    EXPECT_EQ(ini.Get(sk::kOptionsSection, sk::kDailyPointsPercentLost), "2,5");
    EXPECT_EQ(ini.Get(sk::kRecentLogsSection, "Item0"), configFolder + "new.logxml");
    EXPECT_EQ(ini.Get(sk::kRecentItemFilesSection, "Item0"), items);

    // The next run reads it all back.
    Restart();
    form->SetupFolders();
    EXPECT_TRUE(form->LoadSettings());
    EXPECT_EQ(form->LabeledEdit_LastLogFileName->text().toStdString(), configFolder + "diary one.logxml");
    EXPECT_EQ(form->PageControl->currentWidget(), form->TabSheetStats);
    EXPECT_EQ(form->LastEditedItemFile, items);
    EXPECT_EQ(GetFormPlacement(*form), placement);
    EXPECT_EQ(form->Options, options);
    EXPECT_EQ(form->MRUFiles.Items(), Lines({configFolder + "new.logxml", configFolder + "old.logxml"}));
    EXPECT_EQ(ItemDefinitionForm->MRUFiles.Items(), Lines({items}));
}

TEST_F(StartUpTest, WindowNeverShownKeepsItsStoredPlace)
{
    Settings settings;
    settings.mainPlacement = WindowPlacement{true, 10, 20, 640, 480, true};
    settings.optionsPlacement = WindowPlacement{true, 30, 40, 560, 460, false};
    WriteSettings(settings);
    form->SetupFolders();
    form->LoadSettings();
    form->SaveSettings();
    EXPECT_EQ(ReadSettings().mainPlacement, settings.mainPlacement);
    EXPECT_EQ(ReadSettings().optionsPlacement, settings.optionsPlacement);
}

struct DamagedCase {
    const char* name;
    std::optional<std::string> content;  // nullopt: no settings file at all
    const char* page;                    // the page after loading
    const char* lastEdited;
    bool showAsCurrency;
    bool keepsForeignSection;
};

TEST_F(StartUpTest, DamagedSettingsFileGivesDefaultsForWhatItCannotGive)
{
    const DamagedCase cases[] = {
        {"missing", std::nullopt, "TabSheetActivities", "", false, false},
        {"empty", std::string(), "TabSheetActivities", "", false, false},
        {"truncated",
         std::string("[Other]\nkeep=1\n[DataForm.rsPropSaver_DataForm]\nLastediteditemfile=/x/items.itemxml\n"
                     "PageControl.ActivePage=TabSheetRew"),
         "TabSheetActivities", "/x/items.itemxml", false, true},
        {"garbage",
         std::string("\x01\xff[[[\n=\nno equals here\n[OptionsForm.rsPropSaver]\nCheckBoxCloseToTray.Checked=banana\n"
                     "CheckBoxShowAsCurrency.Checked=1\nacEdit_DailyPointsAdded.Text=\xff\xfe\n"
                     "FormPlacement=1,2,-5,x\n[DataForm.rsPropSaver_DataForm]\nPageControl.ActivePage=TabSheetDebug\n"
                     "FormPlacement=a,b,c,d,e\n[Other]\nkeep=1\n"),
         "TabSheetActivities", "", true, true},
        {"hidden page", std::string("[DataForm.rsPropSaver_DataForm]\nPageControl.ActivePage=TabSheet1\n"),
         "TabSheetActivities", "", false, false},
        {"good page", std::string("[DataForm.rsPropSaver_DataForm]\nPageControl.ActivePage=TabSheetDiary\n"),
         "TabSheetDiary", "", false, false},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        fs::remove(SettingsPath());
        fs::remove(appFolder + "Tarnwick.ini");  // no default copy either
        if (c.content)
            testenv::WriteFile(SettingsPath(), *c.content);

        form->StartUp();
        EXPECT_EQ(form->PageControl->currentWidget()->objectName().toStdString(), c.page);
        EXPECT_EQ(form->LastEditedItemFile, c.lastEdited);
        EXPECT_EQ(form->ShowAsCurrency, c.showAsCurrency);
        EXPECT_FALSE(form->Options.closeToTray);
        EXPECT_FALSE(form->Options.dailyPointsEnabled);
        EXPECT_EQ(form->LabeledEdit_LastLogFileName->text().toStdString(), configFolder + "mydiarylog.logxml");

        // Saving writes the whole settings and keeps what the program does not own.
        EXPECT_TRUE(form->SaveSettings());
        IniFile ini;
        ASSERT_TRUE(ini.Load(SettingsPath()));
        for (const char* section : {sk::kDataFormSection, sk::kOptionsSection})
            EXPECT_TRUE(ini.HasSection(section)) << section;
        EXPECT_EQ(ini.Get("Other", "keep"), c.keepsForeignSection ? "1" : "");
        EXPECT_EQ(ini.Get(sk::kOptionsSection, sk::kCloseToTray), "0");
    }
}

// A settings file kept elsewhere through a symbolic link stays a link: the
// file it names is written and keeps its permission bits.
TEST_F(StartUpTest, ALinkedSettingsFileStaysALink)
{
    const std::string target = dir.file("elsewhere/Tarnwick.ini");
    testenv::WriteFile(target, testenv::ReadFile(kSourceData + "Tarnwick.ini"));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    fs::create_symlink(target, SettingsPath());
    form->StartUp();
    form->Options.closeToTray = true;
    EXPECT_TRUE(form->SaveSettings()) << form->SettingsProblem;
    EXPECT_TRUE(fs::is_symlink(SettingsPath()));
    Settings read;
    ASSERT_TRUE(LoadSettingsFile(target, read));
    EXPECT_TRUE(read.options.closeToTray);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.file("elsewhere")).empty());
    EXPECT_TRUE(testenv::TemporaryFilesIn(configFolder).empty());
}

// In a configuration folder others can write, a settings file that is their
// link is never followed: the file it names stays as it is, and the status
// line says why the settings were not written.
TEST_F(StartUpTest, ASettingsFileThatIsAnotherUsersLinkIsNotWritten)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    const std::string victim = dir.file("victim.txt");
    testenv::WriteFile(victim, "precious");
    ASSERT_TRUE(testenv::PlantOthersLink(victim, SettingsPath()));
    form->StartUp();
    EXPECT_FALSE(form->SaveSettings());
    const std::string expected =
        "Could not write the settings file " + SettingsPath() + ": " + testenv::RefusedLinkText(SettingsPath());
    EXPECT_EQ(form->SettingsProblem, expected);
    EXPECT_EQ(FromQString(form->StatusLine->text()), expected);
    EXPECT_EQ(testenv::ReadFile(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(SettingsPath()));
}

// The messages that hold text, however many times it was told.
std::size_t TimesTold(const std::vector<std::string>& messages, const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&text](const std::string& m) {
        return m.find(text) != std::string::npos;
    }));
}

// In a configuration folder others can write (as on a shared stick), another
// user made the settings file and the sample item file links to names of
// their choosing that are not there yet. The first-run copies make neither,
// and the status line says which link.
TEST_F(StartUpTest, TheFirstRunCopiesFollowNoLinkOfAnotherUser)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(chmod(configFolder.c_str(), 01777), 0);
    const std::string theirs = dir.file("theirs/");
    fs::create_directories(theirs);
    const std::string sample = configFolder + "UserItemDefs/myitems.itemxml";
    fs::create_directories(configFolder + "UserItemDefs");
    ASSERT_TRUE(testenv::PlantOthersLink(theirs + "settings.ini", SettingsPath()));
    ASSERT_TRUE(testenv::PlantOthersLink(theirs + "items.itemxml", sample));

    form->StartUp();
    EXPECT_TRUE(fs::is_empty(theirs));
    EXPECT_EQ(form->ConfigFolderProblem,
              "Could not copy the default settings file into " + configFolder + ": " +
                  testenv::RefusedLinkText(SettingsPath()));
    EXPECT_EQ(FromQString(form->StatusLine->text()), form->ConfigFolderProblem);

    // The settings file the user's own: the sample's link is told.
    fs::remove(SettingsPath());
    Restart();
    form->StartUp();
    EXPECT_TRUE(fs::is_empty(theirs));
    EXPECT_EQ(form->ConfigFolderProblem,
              "Could not copy the sample item file to " + sample + ": " + testenv::RefusedLinkText(sample));
    EXPECT_TRUE(fs::is_symlink(sample));
}

// The configured folder is reached through a folder that another user
// replaced with their link: it is not used. The user is told which link,
// and the configuration folder in the documents folder takes its place.
TEST_F(StartUpTest, AConfigurationFolderReachedThroughAnotherUsersLinkIsNotUsed)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    // The documents folder is replaced with another user's link below: one
    // of the test's own, so that the program's other tests keep theirs.
    testenv::ScopedEnv env;
    env.Set("HOME", dir.file("home"));
    env.Set("XDG_CONFIG_HOME", dir.file("home/.config"));
    fs::create_directories(dir.file("home/.config"));
    fs::create_directories(dir.file("home/Documents"));
    fs::create_directories(dir.file("theirs/cfg"));
    ASSERT_TRUE(testenv::PlantOthersLink(dir.file("theirs"), dir.file("shared")));
    WriteFolderFile("CONFIGDIR=" + dir.file("shared/cfg") + "\n");
    form->StartUp();
    EXPECT_EQ(form->ConfigFolder, DocumentsConfigFolder());
    EXPECT_EQ(TimesTold(prompts.messages,
                        "The configuration folder " + dir.file("shared/cfg/") + " is not used: " +
                            testenv::RefusedLinkOnTheWayText(fs::canonical(dir.path()).string() + "/shared") +
                            " Tarnwick uses the configuration folder " + DocumentsConfigFolder() + " in its place."),
              1u);
    EXPECT_TRUE(form->SaveSettings()) << form->SettingsProblem;
    EXPECT_TRUE(testenv::PathExists(DocumentsConfigFolder() + "Tarnwick.ini"));
    EXPECT_TRUE(testenv::PathExists(DocumentsConfigFolder() + "UserItemDefs/myitems.itemxml"));
    EXPECT_TRUE(fs::is_empty(dir.file("theirs/cfg")));

    // The folder that would take its place is theirs too: nothing is written there.
    const std::string halvane = fs::path(DocumentsConfigFolder()).parent_path().parent_path().string();
    fs::remove_all(halvane);
    ASSERT_TRUE(testenv::PlantOthersLink(dir.file("theirs"), halvane));
    Restart();
    prompts.messages.clear();
    form->StartUp();
    EXPECT_EQ(form->ConfigFolder, DocumentsConfigFolder());
    const std::vector<std::string> told = {
        "The configuration folder " + dir.file("shared/cfg/") + " is not used: " +
            testenv::RefusedLinkOnTheWayText(fs::canonical(dir.path()).string() + "/shared"),
        "Nothing is written in the configuration folder " + DocumentsConfigFolder() + ": " +
            testenv::RefusedLinkOnTheWayText(fs::canonical(fs::path(halvane).parent_path()).string() + "/Halvane")};
    // Its item folder is told of by the scan of the item files, before.
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(TimesTold(prompts.messages, "The item definition folder " + DocumentsConfigFolder() + "UserItemDefs"),
              1u);
    EXPECT_EQ(prompts.messages[1], told[0] + "\r\n\r\n" + told[1]);
    EXPECT_FALSE(form->SaveSettings());
    EXPECT_TRUE(fs::is_empty(dir.file("theirs/cfg")));
    EXPECT_FALSE(testenv::PathExists(dir.file("theirs/Tarnwick")));
}

// The user's item folder is another user's link: its item files are not
// loaded, the sample is not copied there, and the user is told which link,
// once in a start-up (which reads the item files twice) and at each reload.
TEST_F(StartUpTest, AnItemFolderReachedThroughAnotherUsersLinkIsNotUsed)
{
    if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty())
        GTEST_SKIP() << why;
    testfiles::ItemFile().Activity({{"Label", "Planted"}, {"Reward", "5"}}).Write(dir.file("theirs/planted.itemxml"));
    const std::string userItems = configFolder + "UserItemDefs";
    ASSERT_TRUE(testenv::PlantOthersLink(dir.file("theirs"), userItems));
    const std::string told = "The item definition folder " + userItems + " is not used: " +
                             testenv::RefusedLinkOnTheWayText(fs::canonical(configFolder).string() + "/UserItemDefs") +
                             " Its item files are not loaded, and nothing is written there.";
    form->StartUp();
    EXPECT_EQ(TimesTold(prompts.messages, told), 1u);
    EXPECT_THAT(ItemFileListNames(form->ItemFileList), ::testing::Not(::testing::Contains("planted.itemxml")));
    EXPECT_FALSE(testenv::PathExists(dir.file("theirs/myitems.itemxml")));

    prompts.messages.clear();
    form->ActionReloadItemDefsExecute(nullptr);
    EXPECT_EQ(TimesTold(prompts.messages, told), 1u);
    EXPECT_THAT(ItemFileListNames(form->ItemFileList), ::testing::Not(::testing::Contains("planted.itemxml")));
}

// A configuration folder that others can write is told at the first start
// in it, and not again while it stays so; made private and opened again, it
// is told again.
TEST_F(StartUpTest, AFolderOthersCanWriteIsToldOnce)
{
    const auto toldAtStart = [this](mode_t mode) {
        EXPECT_EQ(chmod(configFolder.c_str(), mode), 0);
        Restart();
        prompts.messages.clear();
        form->StartUp();
        // The exit saves the settings.
        EXPECT_TRUE(form->SaveSettings()) << form->SettingsProblem;
        for (const std::string& message : prompts.messages)
            if (message.find("The configuration folder " + configFolder + " can be changed by other users: every "
                             "user may write it.") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_FALSE(toldAtStart(0755));
    EXPECT_TRUE(toldAtStart(0777));
    EXPECT_FALSE(toldAtStart(0777));
    EXPECT_FALSE(toldAtStart(0755));
    IniFile ini;
    ASSERT_TRUE(ini.Load(SettingsPath()));
    EXPECT_FALSE(ini.HasKey(sk::kDataFormSection, sk::kSharedConfigFolderTold));
    EXPECT_TRUE(toldAtStart(0777));
}

// Placements from a damaged or hand-edited file, however large, leave the
// window on a screen and no larger than it.
TEST_F(StartUpTest, AnOversizedPlacementStillPutsTheWindowOnAScreen)
{
    for (const char* placement : {"2147483647,2147483647,2147483647,2147483647,0",
                                  "-99999999999999999999,-2147483648,99999999999999999999,2147483647,1"}) {
        SCOPED_TRACE(placement);
        Restart();
        IniFile ini;
        for (const char* section : {sk::kDataFormSection, sk::kOptionsSection})
            ini.Set(section, sk::kFormPlacement, placement);
        ASSERT_TRUE(ini.Save(SettingsPath()));
        form->SetupFolders();
        form->LoadSettings();
        const QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QRect available = screen->availableGeometry();
        for (const QWidget* window : {static_cast<const QWidget*>(form), static_cast<const QWidget*>(OptionsForm)}) {
            const QRect shown = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
            EXPECT_TRUE(available.intersects(shown)) << window->objectName().toStdString();
            EXPECT_LE(shown.width(), available.width());
            EXPECT_LE(shown.height(), available.height());
        }
    }
}

// A settings file that cannot be written is told on the status line, with
// the reason; and the day's points, whose date could not be kept, are not
// added again by the next start on the same day: the log holds them.
TEST_F(StartUpTest, ASettingsFileThatCannotBeWrittenIsToldAndTheDayIsCreditedOnce)
{
    Settings settings;
    settings.options.dailyPointsEnabled = true;
    settings.options.dailyPointsAdded = "5";
    settings.options.dailyPointsLastDate = "03/04/2024";
    WriteSettings(settings);
    // Larger than the file size the starts below may write: it can be read,
    // but not written again (by root neither).
    IniFile padded;
    ASSERT_TRUE(padded.Load(SettingsPath()));
    padded.Set("Someone Else", "padding", std::string(20000, 'x'));
    ASSERT_TRUE(padded.Save(SettingsPath()));
    const std::string kept = testenv::ReadFile(SettingsPath());
    const std::string log = configFolder + "mydiarylog.logxml";
    const std::vector<EntrySpec> credited = {{"DailyPoints", "Daily Points", 5}};

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        Restart();
        {
            testenv::FileSizeLimit limit(8192);
            form->StartUp();
        }
        EXPECT_EQ(testenv::ReadFile(SettingsPath()), kept);
        const std::string status = FromQString(form->StatusLine->text());
        EXPECT_EQ(status.rfind("Could not write the settings file " + SettingsPath() + ": writing the temporary file", 0),
                  0u)
            << status;
        EXPECT_NE(status.find("(File too large)."), std::string::npos) << status;
        EXPECT_EQ(form->SettingsProblem, status);
        EXPECT_TRUE(prompts.messages.empty());
        EXPECT_EQ(form->CurrentLogFile, log);
        EXPECT_EQ(EntriesOf(form->ByDateNode), credited);
        HNodeTreeT onDisk;
        ASSERT_TRUE(onDisk.LoadFromXmlFile(log));
        EXPECT_EQ(EntriesOf(onDisk.root->firstChild), credited);
        EXPECT_EQ(form->Options.dailyPointsLastDate, Today());
        EXPECT_TRUE(testenv::TemporaryFilesIn(configFolder).empty());
    }
}

// ---- which log opens ------------------------------------------------------------

struct LogCase {
    const char* name;
    bool commandLine;       // the command line names log A
    const char* lastLog;    // in the settings: "A", "B", "missing", "broken" or ""
    bool defaultLogExists;  // mydiarylog.logxml holds an entry
    bool dailyPoints;       // enabled, last credited on an earlier day
    const char* current;    // "A", "B", "default" or "" (CurrentLogFile)
    std::vector<EntrySpec> entries;
};

TEST_F(StartUpTest, WhichLogOpens)
{
    const std::vector<EntrySpec> logA = {{"CustomEntry", "from A", 10}};
    const std::vector<EntrySpec> logB = {{"CustomEntry", "from B", 20}, {"CustomEntry", "older B", 1}};
    const std::vector<EntrySpec> logDefault = {{"CustomEntry", "from default", 30}};
    const EntrySpec daily{"DailyPoints", "Daily Points", 5};
    const LogCase cases[] = {
        {"command line first", true, "B", false, false, "A", logA},
        {"last log", false, "B", false, false, "B", logB},
        {"last log gets the day's points", false, "B", false, true, "B", {daily, logB[0], logB[1]}},
        {"last log missing", false, "missing", false, false, "default", {}},
        {"last log missing, default there", false, "missing", true, false, "default", logDefault},
        {"first start", false, "", false, false, "default", {}},
        {"broken last log", false, "broken", false, true, "", {}},
    };
    const std::string pathA = dir.file("logs/a.logxml");
    const std::string pathB = dir.file("logs/b.logxml");
    const std::string broken = dir.file("logs/broken.logxml");
    const std::string brokenBytes = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n    <ByDate>\r\n        <LogEn";
    const std::string defaultLog = configFolder + "mydiarylog.logxml";

    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        testenv::WriteFile(pathA, LogText(logA));
        testenv::WriteFile(pathB, LogText(logB));
        testenv::WriteFile(broken, brokenBytes);
        fs::remove(defaultLog);
        if (c.defaultLogExists)
            testenv::WriteFile(defaultLog, LogText(logDefault));

        Settings settings;
        const std::string last = c.lastLog;
        settings.lastLogFileName = last == "A" ? pathA : last == "B" ? pathB : last == "broken" ? broken
                                 : last == "missing" ? dir.file("logs/gone.logxml") : "";
        settings.options.dailyPointsEnabled = c.dailyPoints;
        settings.options.dailyPointsAdded = "5";
        settings.options.dailyPointsLastDate = "03/04/2024";
        WriteSettings(settings);
        if (c.commandLine)
            form->StartLogFile = pathA;

        form->StartUp();
        const std::string current = c.current;
        const std::string expected = current == "A" ? pathA : current == "B" ? pathB
                                   : current == "default" ? defaultLog : "";
        EXPECT_EQ(form->CurrentLogFile, expected);
        EXPECT_EQ(EntriesOf(form->ByDateNode), c.entries);
        EXPECT_FALSE(form->LogModified);
        if (current.empty()) {
            // A log that could not be read is left as it is: no day's points,
            // the day not counted as done, nothing written over it.
            EXPECT_TRUE(form->StartLogLoadFailed);
            EXPECT_EQ(form->Options.dailyPointsLastDate, "03/04/2024");
            EXPECT_EQ(ReadSettings().options.dailyPointsLastDate, "03/04/2024");
            EXPECT_EQ(testenv::ReadFile(broken), brokenBytes);
            // It stays the last log, so the next start tries it again.
            form->SaveSettings();
            EXPECT_EQ(ReadSettings().lastLogFileName, broken);
            EXPECT_TRUE(prompts.saveRequests.empty());
        } else {
            EXPECT_FALSE(form->StartLogLoadFailed);
            // A missing last log stays the one remembered (see below).
            if (last != "missing") {
                EXPECT_EQ(form->LabeledEdit_LastLogFileName->text().toStdString(), expected);
            }
        }
        if (c.dailyPoints && !current.empty()) {
            EXPECT_EQ(ReadSettings().options.dailyPointsLastDate, Today());
            HNodeTreeT onDisk;
            ASSERT_TRUE(onDisk.LoadFromXmlFile(expected));
            const HNodeT* byDate = onDisk.root->firstChild;
            EXPECT_EQ(EntriesOf(byDate), c.entries);
        }
    }
}

// The default log is there but cannot be read: it is never written over,
// neither by the day's points nor by the next entry.
TEST_F(StartUpTest, AnUnreadableDefaultLogIsNeverWrittenOver)
{
    const std::string defaultLog = configFolder + "mydiarylog.logxml";
    const std::string brokenBytes = "this is not xml";
    testenv::WriteFile(defaultLog, brokenBytes);
    Settings settings;
    settings.options.dailyPointsEnabled = true;
    settings.options.dailyPointsAdded = "5";
    settings.options.dailyPointsLastDate = "03/04/2024";
    WriteSettings(settings);

    form->StartUp();
    EXPECT_EQ(form->CurrentLogFile, defaultLog);
    EXPECT_TRUE(form->LogFileUnread());
    EXPECT_EQ(form->ByDateNode->firstChild, nullptr);
    EXPECT_EQ(form->Options.dailyPointsLastDate, "03/04/2024");
    EXPECT_EQ(testenv::ReadFile(defaultLog), brokenBytes);

    // The next entry asks for a name instead of saving over the file.
    form->PageControl->setCurrentWidget(form->TabSheetActivities);
    prompts.onDialog = [](QDialog* dialog) {
        if (auto* quantity = qobject_cast<TQuantityForm*>(dialog))
            quantity->EditQuantityInput->setText("4");
        return QDialog::Accepted;
    };
    form->ActionQuickAdd->trigger();
    ASSERT_NE(form->ByDateNode->firstChild, nullptr);
    EXPECT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_TRUE(form->LogModified);
    EXPECT_EQ(testenv::ReadFile(defaultLog), brokenBytes);
}

// Prompts that keep the order of what the user was told and asked.
class OrderedPrompts : public ScriptedPrompts {
public:
    std::vector<std::string> sequence;

    void ShowMessage(const std::string& text) override
    {
        sequence.push_back("message: " + text);
        ScriptedPrompts::ShowMessage(text);
    }
    bool PromptSaveFile(const FileRequest& request, std::string& chosen) override
    {
        sequence.push_back("save dialog");
        return ScriptedPrompts::PromptSaveFile(request, chosen);
    }
};

// After the start-up log failed to load, the first entry asks for a file of
// its own, saying why first; the balance follows the currency option.
TEST_F(StartUpTest, AfterTheStartLogFailedTheFirstEntrySaysWhyItNeedsAFile)
{
    OrderedPrompts ordered;
    SetPrompts(&ordered);
    const std::string broken = dir.file("logs/broken.logxml");
    const std::string brokenBytes = "<?xml version=\"1.0\" ?>\r\n<Root>\r\n    <ByDate>\r\n";
    testenv::WriteFile(broken, brokenBytes);
    Settings settings;
    settings.lastLogFileName = broken;
    settings.options.showAsCurrency = true;
    WriteSettings(settings);

    form->StartUp();
    ASSERT_TRUE(form->StartLogLoadFailed);
    EXPECT_EQ(FromQString(form->LabelPoints->text()), "$0.00");
    ASSERT_EQ(ordered.sequence.size(), 1u);  // the load's own failure, at start
    ordered.sequence.clear();

    const std::string fresh = dir.file("logs/fresh.logxml");
    ordered.saveAnswers.push_back(std::nullopt);  // first cancelled,
    ordered.saveAnswers.push_back(fresh);         // then a name given
    ordered.onDialog = [](QDialog* dialog) {
        if (auto* quantity = qobject_cast<TQuantityForm*>(dialog))
            quantity->EditQuantityInput->setText("250");
        return QDialog::Accepted;
    };
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        ordered.sequence.clear();
        form->ActionQuickAdd->trigger();
        ASSERT_EQ(ordered.sequence.size(), 2u);
        EXPECT_EQ(ordered.sequence[0].rfind("message: The Diary Log File " + broken + " could not be read", 0), 0u)
            << ordered.sequence[0];
        EXPECT_NE(ordered.sequence[0].find("need a file of their own"), std::string::npos);
        EXPECT_EQ(ordered.sequence[1], "save dialog");
    }
    EXPECT_EQ(form->CurrentLogFile, fresh);
    EXPECT_EQ(FromQString(form->LabelPoints->text()), "$5.00");
    EXPECT_EQ(testenv::ReadFile(broken), brokenBytes);

    // The entries have their file now: the next one is saved without a word.
    ordered.sequence.clear();
    form->ActionQuickAdd->trigger();
    EXPECT_TRUE(ordered.sequence.empty());
    SetPrompts(&prompts);
}

TEST_F(StartUpTest, LastLogWrittenWithoutAFolderIsTakenFromTheConfigurationFolder)
{
    const std::vector<EntrySpec> entries = {{"CustomEntry", "kept", 3}};
    testenv::WriteFile(configFolder + "kept.logxml", LogText(entries));
    Settings settings;
    settings.lastLogFileName = "kept.logxml";
    WriteSettings(settings);
    form->StartUp();
    EXPECT_EQ(form->CurrentLogFile, configFolder + "kept.logxml");
    EXPECT_EQ(EntriesOf(form->ByDateNode), entries);
}

// The last log is missing (on a stick that is not plugged in): the user is
// told which log is missing and which is used; the missing one stays the
// remembered log, and the day's points wait, until the user works in another.
TEST_F(StartUpTest, AMissingLastLogIsToldAndStaysRememberedUntilTheUserWorksInAnother)
{
    const std::string stick = dir.file("stick/diary.logxml");
    const std::string defaultLog = configFolder + "mydiarylog.logxml";
    const std::vector<EntrySpec> onStick = {{"CustomEntry", "on the stick", 40}};
    const std::vector<EntrySpec> inDefault = {{"CustomEntry", "in the default log", 3}};
    for (const bool defaultExists : {false, true}) {
        SCOPED_TRACE(defaultExists);
        Restart();
        prompts.messages.clear();
        fs::remove_all(dir.file("stick"));
        fs::remove(defaultLog);
        if (defaultExists)
            testenv::WriteFile(defaultLog, LogText(inDefault));
        Settings settings;
        settings.lastLogFileName = stick;
        settings.options.dailyPointsEnabled = true;
        settings.options.dailyPointsAdded = "5";
        settings.options.dailyPointsLastDate = "03/04/2024";
        WriteSettings(settings);

        form->StartUp();
        ASSERT_EQ(prompts.messages.size(), 1u);
        const std::string& told = prompts.messages[0];
        EXPECT_EQ(told.rfind("The Diary Log File " + stick + " could not be found", 0), 0u) << told;
        EXPECT_NE(told.find("The Diary Log File " + defaultLog + " is used in its place"), std::string::npos) << told;
        EXPECT_EQ(form->CurrentLogFile, defaultLog);
        EXPECT_EQ(EntriesOf(form->ByDateNode), defaultExists ? inDefault : std::vector<EntrySpec>{});
        // No day's points in the log standing in, and no new file for them.
        EXPECT_EQ(form->Options.dailyPointsLastDate, "03/04/2024");
        EXPECT_EQ(testenv::PathExists(defaultLog), defaultExists);
        EXPECT_EQ(form->LastLogFileName(), stick);
        form->show();  // the window's showing checks the day too
        EXPECT_EQ(EntriesOf(form->ByDateNode), defaultExists ? inDefault : std::vector<EntrySpec>{});
        EXPECT_TRUE(form->SaveSettings());
        EXPECT_EQ(ReadSettings().lastLogFileName, stick);
        EXPECT_EQ(ReadSettings().options.dailyPointsLastDate, "03/04/2024");
        form->hide();
    }

    // The stick is back: its log opens and gets the day's points.
    testenv::WriteFile(stick, LogText(onStick));
    Restart();
    prompts.messages.clear();
    form->StartUp();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(form->CurrentLogFile, stick);
    std::vector<EntrySpec> credited = {{"DailyPoints", "Daily Points", 5}, onStick[0]};
    EXPECT_EQ(EntriesOf(form->ByDateNode), credited);
    EXPECT_EQ(ReadSettings().options.dailyPointsLastDate, Today());

    // Gone again; this time the user adds an entry to the log standing in,
    // which then becomes the remembered log (and gets the next day's points).
    fs::remove(stick);
    SetNowOverride(EncodeDateTime(2024, 3, 6, 10, 0));
    Restart();
    form->StartUp();
    ASSERT_EQ(form->LastLogFileName(), stick);
    form->PageControl->setCurrentWidget(form->TabSheetActivities);
    prompts.onDialog = [](QDialog* dialog) {
        if (auto* quantity = qobject_cast<TQuantityForm*>(dialog))
            quantity->EditQuantityInput->setText("2");
        return QDialog::Accepted;
    };
    form->ActionQuickAdd->trigger();
    EXPECT_EQ(form->LastLogFileName(), defaultLog);
    EXPECT_TRUE(form->MissingLastLog.empty());
    EXPECT_TRUE(form->SaveSettings());
    EXPECT_EQ(ReadSettings().lastLogFileName, defaultLog);
    form->CheckDailyPoints();
    ASSERT_NE(form->ByDateNode->firstChild, nullptr);
    EXPECT_EQ(form->ByDateNode->firstChild->properties.GetString("TypeStr", ""), "DailyPoints");
    EXPECT_EQ(ReadSettings().options.dailyPointsLastDate, Today());
}

// Opening or creating another log also ends the wait for the missing one.
TEST_F(StartUpTest, OpeningAnotherLogForgetsTheMissingOne)
{
    const std::string other = dir.file("logs/other.logxml");
    testenv::WriteFile(other, LogText({{"CustomEntry", "other", 1}}));
    Settings settings;
    settings.lastLogFileName = dir.file("stick/diary.logxml");
    WriteSettings(settings);
    form->StartUp();
    prompts.openAnswers = {other};
    form->ActionOpenLogFile->trigger();
    EXPECT_EQ(form->CurrentLogFile, other);
    EXPECT_EQ(form->LastLogFileName(), other);
    form->SaveSettings();
    EXPECT_EQ(ReadSettings().lastLogFileName, other);

    Restart();
    settings.lastLogFileName = dir.file("stick/diary.logxml");
    WriteSettings(settings);
    form->StartUp();
    const std::string fresh = dir.file("logs/fresh.logxml");
    prompts.saveAnswers = {fresh};
    form->ActionNewLogFile->trigger();
    EXPECT_EQ(form->LastLogFileName(), fresh);
}

// ---- file names are bytes ----------------------------------------------------------

// The labels of the activities the window loaded.
Lines ActivityLabels(TDataForm& form)
{
    Lines labels;
    for (const auto& row : form.ActivitiesSource->Source.Rows)
        if (row->Node->properties.Has("Label"))
            labels.push_back(row->Node->properties.GetString("Label", ""));
    return labels;
}

// The command line as main hands it over, for the life of the object.
class ScopedCommandLine {
public:
    explicit ScopedCommandLine(const std::vector<std::string>& arguments)
    {
        std::vector<const char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(a.c_str());
        SetCommandLineArguments(static_cast<int>(argv.size()), argv.data());
    }
    ~ScopedCommandLine() { SetCommandLineArguments(0, nullptr); }
    ScopedCommandLine(const ScopedCommandLine&) = delete;
    ScopedCommandLine& operator=(const ScopedCommandLine&) = delete;
};

// Names that are not UTF-8 (Latin-1 here) survive the settings file and a
// restart byte for byte: the last log, the recent logs, an excluded item file.
TEST_F(StartUpTest, FileNamesThatAreNotUtf8KeepTheirBytesAcrossARestart)
{
    const std::string log = dir.file("journal d'\xE9t\xE9.logxml");
    const std::vector<EntrySpec> entries = {{"CustomEntry", "kept", 7}};
    testenv::WriteFile(log, LogText(entries));
    const std::string items = configFolder + "UserItemDefs/";
    const std::string latin = "caf\xE9.itemxml";
    testfiles::ItemFile().Activity({{"Label", "Espresso"}, {"Reward", "1"}}).Write(items + latin);
    testfiles::ItemFile().Activity({{"Label", "Walk"}, {"Reward", "2"}}).Write(items + "walk.itemxml");

    {
        // The log named on the command line, with its bytes.
        ScopedCommandLine commandLine({"tarnwick", log});
        Restart();
    }
    form->StartUp();
    ASSERT_EQ(form->CurrentLogFile, log);
    EXPECT_EQ(EntriesOf(form->ByDateNode), entries);
    EXPECT_THAT(ActivityLabels(*form), ::testing::IsSupersetOf({"Espresso", "Walk"}));

    // The user unticks the file in the options: it is no longer loaded.
    prompts.onDialog = [&](QDialog*) {
        for (int i = 0; i < OptionsForm->CheckListBoxExcludeItemFiles->count(); ++i)
            if (OptionsForm->ItemFileEntries()[static_cast<std::size_t>(i)].name == latin)
                OptionsForm->CheckListBoxExcludeItemFiles->item(i)->setCheckState(Qt::Unchecked);
        return QDialog::Accepted;
    };
    form->ActionOptions->trigger();
    EXPECT_EQ(form->Options.excludedItemFiles, Lines{latin});
    EXPECT_THAT(ActivityLabels(*form), ::testing::Not(::testing::Contains("Espresso")));
    EXPECT_THAT(ActivityLabels(*form), ::testing::Contains("Walk"));
    form->ActionExit->trigger();
    EXPECT_EQ(ReadSettings().lastLogFileName, log);

    Restart();
    form->StartUp();
    EXPECT_EQ(form->CurrentLogFile, log);
    EXPECT_EQ(EntriesOf(form->ByDateNode), entries);
    EXPECT_EQ(form->MRUFiles.Items().front(), log);
    EXPECT_EQ(form->Options.excludedItemFiles, Lines{latin});
    EXPECT_THAT(ActivityLabels(*form), ::testing::Not(::testing::Contains("Espresso")));
    // The options list shows the file unticked, and a second use of the
    // dialog keeps it so.
    prompts.onDialog = [&](QDialog*) {
        bool found = false;
        for (const ItemFileCheck& entry : OptionsForm->ItemFileEntries()) {
            if (entry.name == latin) {
                found = true;
                EXPECT_FALSE(entry.ticked);
            }
        }
        EXPECT_TRUE(found);
        return QDialog::Accepted;
    };
    form->ActionOptions->trigger();
    EXPECT_EQ(form->Options.excludedItemFiles, Lines{latin});
    EXPECT_THAT(ActivityLabels(*form), ::testing::Not(::testing::Contains("Espresso")));
}

// A log named on the command line that is a folder or a FIFO is told, and the
// last log opens instead; a name of nothing falls back without a word.
TEST_F(StartUpTest, ALogArgumentThatIsNoFileIsTold)
{
    const std::vector<EntrySpec> entries = {{"CustomEntry", "last", 2}};
    const std::string last = dir.file("logs/last.logxml");
    testenv::WriteFile(last, LogText(entries));
    const std::string folder = dir.file("logs/folder.logxml");
    fs::create_directories(folder);
    const std::string fifo = dir.file("logs/fifo.logxml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string argument;
        std::string told;  // empty: nothing
    };
    const Case cases[] = {
        {folder, "The Diary Log File " + folder + " named on the command line is a folder, not a file, so it was not opened."},
        {fifo, "The Diary Log File " + fifo + " named on the command line is not a regular file (it is a pipe or a "
               "device), so it was not opened."},
        {dir.file("logs/nothing.logxml"), ""},
    };
    testenv::FailIfStuck guard(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Settings settings;
        settings.lastLogFileName = last;
        WriteSettings(settings);
        {
            ScopedCommandLine commandLine({"tarnwick", c.argument});
            Restart();
        }
        prompts.messages.clear();
        form->StartUp();
        EXPECT_EQ(prompts.messages, c.told.empty() ? Lines{} : Lines{c.told});
        EXPECT_EQ(form->CurrentLogFile, last);
        EXPECT_EQ(EntriesOf(form->ByDateNode), entries);
    }
}

// Start-up reads the item files twice (its own read, then the reload of the
// options): each broken file is told once; a reload the user asks for later
// tells it again.
TEST_F(StartUpTest, ABrokenItemFileIsToldOncePerStart)
{
    testenv::WriteFile(configFolder + "UserItemDefs/broken.itemxml", "<?xml version=\"1.0\" ?>\r\n<Root>\r\n");
    form->StartUp();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("broken.itemxml"), std::string::npos) << prompts.messages[0];
    form->ActionReloadItemDefs->trigger();
    EXPECT_EQ(prompts.messages.size(), 2u);
    Restart();
    form->StartUp();
    EXPECT_EQ(prompts.messages.size(), 3u);
}

// ---- daily points ----------------------------------------------------------------

// The window with a log of one opening entry worth the balance, its settings
// file named, and the daily-points options as the user left them.
class DailyPointsTest : public StartUpTest {
protected:
    void Prepare(int balance, const std::string& points, const std::string& percent)
    {
        Restart();
        form->SetupFolders();
        form->LoadSettings();
        logPath = configFolder + "daily.logxml";
        testenv::WriteFile(logPath, LogText({{"CustomEntry", "Opening", balance}}));
        ASSERT_TRUE(form->LoadLogFile(logPath, false));
        form->BindTreeLists();
        form->Options.dailyPointsEnabled = true;
        form->Options.dailyPointsAdded = points;
        form->Options.dailyPointsPercentLost = percent;
        form->Options.dailyPointsLastDate = "03/04/2024";
    }

    std::string logPath;
};

struct DailyCase {
    int balance;
    const char* points;
    const char* percent;
    std::vector<EntrySpec> added;  // newest first
};

TEST_F(DailyPointsTest, EntriesOfANewDayGoIntoTheLogAndTheSettings)
{
    const auto loss = [](const std::string& percent, int points) {
        return EntrySpec{"DailyLoss", "Daily Loss (" + percent + "%)", points};
    };
    const auto gain = [](int points) { return EntrySpec{"DailyPoints", "Daily Points", points}; };
    const DailyCase cases[] = {
        {1000, "5", "10", {gain(5), loss("10", -100)}},
        {999, "0", "10", {loss("10", -99)}},
        {100, "0", "1", {loss("1", 0)}},
        {100, "0", "3", {loss("3", -2)}},
        {100, "0", "7", {loss("7", -7)}},
        {100, "", "150", {loss("150", -100)}},
        {100, "0", "-5", {loss("-5", 5)}},
        {1000, "0", "0.05", {}},
        {1000, "0", "0.1", {loss("0.1", -1)}},
        {0, "2,5", "10", {gain(2)}},
        {-50, "-3.9", "10", {gain(-3)}},
        {1000, "abc", "nan", {}},
        {1000, "inf", "1e300", {loss("1e300", -1000)}},
        {1000, "1e30", "0", {gain(2147483647)}},
    };
    for (const DailyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.balance) + " '" + c.points + "' '" + c.percent + "'");
        Prepare(c.balance, c.points, c.percent);
        ASSERT_EQ(form->LastTotalPoints, c.balance);

        form->CheckDailyPoints();
        std::vector<EntrySpec> expected = c.added;
        expected.push_back(EntrySpec{"CustomEntry", "Opening", c.balance});
        EXPECT_EQ(EntriesOf(form->ByDateNode), expected);
        int64_t balance = 0;
        for (const EntrySpec& e : expected)
            balance += e.points;
        if (balance <= 2147483647) {
            EXPECT_EQ(form->LastTotalPoints, balance);
        }

        // The day is done and stored at once; the log on disk holds the entries.
        EXPECT_EQ(form->Options.dailyPointsLastDate, Today());
        EXPECT_EQ(ReadSettings().options.dailyPointsLastDate, Today());
        EXPECT_FALSE(form->LogModified);
        HNodeTreeT onDisk;
        ASSERT_TRUE(onDisk.LoadFromXmlFile(logPath));
        EXPECT_EQ(EntriesOf(onDisk.root->firstChild), expected);

        // The same day again adds nothing.
        form->CheckDailyPoints();
        EXPECT_EQ(EntriesOf(form->ByDateNode), expected);
    }
}

// A log that cannot be saved leaves the day open: every later check tries the
// save again, none makes a second set of entries, and the day is done once
// they are on disk.
TEST_F(DailyPointsTest, ALogThatCannotBeSavedLeavesTheDayOpenWithOneSetOfEntries)
{
    Prepare(1000, "5", "10");
    // A regular file where the log's folder should be: no save succeeds, not even as root.
    const std::string blocker = dir.file("stick");
    testenv::WriteFile(blocker, "x");
    const std::string unsaved = blocker + "/daily.logxml";
    form->SetCurrentLogFile(unsaved);
    const std::vector<EntrySpec> expected = {
        {"DailyPoints", "Daily Points", 5}, {"DailyLoss", "Daily Loss (10%)", -100}, {"CustomEntry", "Opening", 1000}};

    form->CheckDailyPoints();
    EXPECT_EQ(EntriesOf(form->ByDateNode), expected);
    EXPECT_TRUE(form->LogModified);
    EXPECT_EQ(form->Options.dailyPointsLastDate, "03/04/2024");
    EXPECT_EQ(ReadSettings().options.dailyPointsLastDate, "");
    // Not even its lock can be made there.
    EXPECT_EQ(FromQString(form->StatusLine->text()),
              "Could not save Diary Log File " + unsaved + ": The lock file '" + unsaved +
                  ".lock' cannot be made or opened (Not a directory). Without its lock the Diary Log File " + unsaved +
                  " counts as open in another copy of Tarnwick, so it is left as it is.");

    form->CheckDailyPoints();
    form->show();
    form->hide();
    EXPECT_EQ(EntriesOf(form->ByDateNode), expected);
    EXPECT_EQ(form->Options.dailyPointsLastDate, "03/04/2024");

    // The folder is there now: the next check saves the entries and ends the day.
    fs::remove(blocker);
    fs::create_directories(blocker);
    form->CheckDailyPoints();
    EXPECT_EQ(EntriesOf(form->ByDateNode), expected);
    EXPECT_FALSE(form->LogModified);
    EXPECT_EQ(form->Options.dailyPointsLastDate, Today());
    EXPECT_EQ(ReadSettings().options.dailyPointsLastDate, Today());
    HNodeTreeT onDisk;
    ASSERT_TRUE(onDisk.LoadFromXmlFile(unsaved));
    EXPECT_EQ(EntriesOf(onDisk.root->firstChild), expected);
}

TEST_F(DailyPointsTest, NothingHappensWithTheFeatureOff)
{
    Prepare(1000, "5", "10");
    form->Options.dailyPointsEnabled = false;
    form->CheckDailyPoints();
    EXPECT_EQ(EntriesOf(form->ByDateNode).size(), 1u);
    EXPECT_EQ(form->Options.dailyPointsLastDate, "03/04/2024");
    EXPECT_EQ(ReadSettings().options.dailyPointsLastDate, "");
}

// An edited date starts a new day, on any page; but one day's entries are
// never made twice: the day whose entries the log holds is done.
TEST_F(DailyPointsTest, AnEditedDateStartsANewDayOnAnyPageButNeverTheSameDayTwice)
{
    Prepare(1000, "5", "0");
    form->PageControl->setCurrentWidget(form->TabSheetStats);
    form->CheckDailyPoints();
    EXPECT_EQ(EntriesOf(form->ByDateNode).size(), 2u);
    form->Options.dailyPointsLastDate = "";
    form->CheckDailyPoints();
    EXPECT_EQ(EntriesOf(form->ByDateNode).size(), 2u);
    EXPECT_EQ(form->Options.dailyPointsLastDate, Today());

    // The next day is credited.
    SetNowOverride(EncodeDateTime(2024, 3, 6, 9, 0));
    form->CheckDailyPoints();
    EXPECT_EQ(EntriesOf(form->ByDateNode).size(), 3u);
    EXPECT_EQ(form->Options.dailyPointsLastDate, Today());
}

TEST_F(DailyPointsTest, ShowingTheWindowChecksTheDay)
{
    Prepare(1000, "5", "0");
    form->show();
    EXPECT_EQ(EntriesOf(form->ByDateNode).size(), 2u);
}

// ---- options -------------------------------------------------------------------

TEST_F(StartUpTest, OptionsDialogAppliesWhicheverWayItCloses)
{
    EXPECT_TRUE(form->ActionOptions->isEnabled());
    for (const int result : {int(QDialog::Accepted), int(QDialog::Rejected)}) {
        SCOPED_TRACE(result);
        const bool before = form->ShowAsCurrency;
        QDialog* shown = nullptr;
        prompts.onDialog = [&](QDialog* dialog) {
            shown = dialog;
            // The dialog shows the window's options and edits a copy of them.
            EXPECT_EQ(OptionsForm->GetOptionValues(), form->Options);
            OptionsForm->CheckBoxShowAsCurrency->setChecked(!before);
            EXPECT_EQ(form->Options.showAsCurrency, before);
            return result;
        };
        const int dialogs = prompts.dialogsShown;
        form->ActionOptions->trigger();
        EXPECT_EQ(prompts.dialogsShown, dialogs + 1);
        EXPECT_EQ(shown, OptionsForm);
        EXPECT_EQ(form->ShowAsCurrency, !before);
    }
}

TEST_F(StartUpTest, StartWithTheSessionMakesAndRemovesTheAutostartEntry)
{
    testenv::ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", dir.file("xdgconfig"));
    const std::string entry = platform::AutostartEntryPath("Tarnwick");
    ASSERT_EQ(entry, dir.file("xdgconfig") + "/autostart/Tarnwick.desktop");

    form->Options.startWithWindows = true;
    form->ApplyStartWithWindows();
    ASSERT_TRUE(testenv::PathExists(entry));
    const std::string text = testenv::ReadFile(entry);
    EXPECT_NE(text.find("Exec=\"" + platform::ProgramPath() + "\""), std::string::npos) << text;

    form->Options.startWithWindows = false;
    form->ApplyStartWithWindows();
    EXPECT_FALSE(testenv::PathExists(entry));

    // The start-up applies it too, and a failure is silent.
    Settings settings;
    settings.options.startWithWindows = true;
    WriteSettings(settings);
    form->StartUp();
    EXPECT_TRUE(testenv::PathExists(entry));
    fs::remove(entry);
    testenv::WriteFile(dir.file("xdgfile"), "x");
    env.Set("XDG_CONFIG_HOME", dir.file("xdgfile"));
    form->ApplyStartWithWindows();
}

TEST_F(StartUpTest, CloseToTrayFollowsTheOptionWithOrWithoutTheDialog)
{
    bool canClose = true;
    form->Options.closeToTray = true;
    form->FormCloseQuery(form, canClose);
    EXPECT_FALSE(canClose);

    // The options are the window's own values: the dialog only edits a copy.
    delete OptionsForm;
    OptionsForm = nullptr;
    canClose = true;
    form->FormCloseQuery(form, canClose);
    EXPECT_FALSE(canClose);
    form->Options.closeToTray = false;
    form->FormCloseQuery(form, canClose);
    EXPECT_TRUE(canClose);
    // Nothing that reads the options needs the dialog.
    form->ApplyOptions();
    form->CheckDailyPoints();
    form->ActionOptionsExecute(form);
    EXPECT_EQ(prompts.dialogsShown, 0);
}

TEST_F(StartUpTest, StartInTheTrayLeavesTheWindowReachable)
{
    Settings settings;
    settings.options.startMinimized = true;
    WriteSettings(settings);
    QSignalSpy balloons(form, &TDataForm::BalloonShown);
    form->StartUp();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(form->TrayIcon->isVisible());
    } else {
        // No tray to wait in: minimised, never invisible.
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->isMinimized());
    }
    EXPECT_EQ(balloons.count(), 0);
}

TEST_F(StartUpTest, StartOutsideTheTrayLeavesTheWindowToTheCaller)
{
    form->StartUp();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->TrayIcon->isVisible());
}

// ---- the item-definition file last edited ------------------------------------------

TEST_F(StartUpTest, LastEditedItemFileFallsBackToTheSampleFile)
{
    form->StartUp();
    const std::string sample = configFolder + "UserItemDefs/myitems.itemxml";
    const std::string own = configFolder + "UserItemDefs/own.itemxml";
    testenv::WriteFile(own, "x");

    form->SetLastEditedItemFile(own);
    EXPECT_EQ(form->GetLastEditedItemFile(), own);
    form->SetLastEditedItemFile(configFolder + "UserItemDefs/gone.itemxml");
    EXPECT_EQ(form->GetLastEditedItemFile(), sample);
    form->SetLastEditedItemFile(configFolder + "UserItemDefs");  // a folder is no file
    EXPECT_EQ(form->GetLastEditedItemFile(), sample);
    fs::remove(sample);
    EXPECT_EQ(form->GetLastEditedItemFile(), "");
}

TEST_F(StartUpTest, UserPropertyIsTheLastEditedItemFileUnderItsExactName)
{
    form->rsPropSaver_DataFormSetUserProperty(form, "Lastediteditemfile", "/a.itemxml");
    form->rsPropSaver_DataFormSetUserProperty(form, "LastEditedItemFile", "/b.itemxml");
    EXPECT_EQ(form->LastEditedItemFile, "/a.itemxml");
    std::string value = "untouched";
    form->rsPropSaver_DataFormGetUserProperty(form, "lastediteditemfile", value);
    EXPECT_EQ(value, "untouched");
    form->rsPropSaver_DataFormGetUserProperty(form, "Lastediteditemfile", value);
    EXPECT_EQ(value, "/a.itemxml");
}

}  // namespace
