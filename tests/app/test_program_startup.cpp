// Starts the built program as a separate process in an empty home whose
// settings enable the daily points, asks it to exit, and looks at what it
// left on disk.
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "DateTimeUtil.h"
#include "DiaryTestFiles.h"
#include "Hnodes.h"
#include "IniFile.h"
#include "RunningProgram.h"
#include "Settings.h"
#include "TestEnvironment.h"

namespace {

namespace sk = settingskeys;

class ProgramStartUp : public RunningProgram {
protected:
    void SetUp() override
    {
        RunningProgram::SetUp();
        // No user-dirs.dirs: the documents folder is $HOME/Documents.
        configFolder = home + "/Documents/Halvane/Tarnwick/";
        QDir().mkpath(QString::fromStdString(configFolder));
        QProcessEnvironment env = program.processEnvironment();
        env.remove("XDG_DOCUMENTS_DIR");
        program.setProcessEnvironment(env);
    }

    // One run: start, wait until the socket answers, ask for the real exit.
    void RunOnce()
    {
        QLocalSocket socket;
        ASSERT_TRUE(StartAndConnect({}, socket)) << program.readAllStandardError().toStdString();
        ASSERT_NO_FATAL_FAILURE(Send(socket, "1024 98 99\n"));
        ExpectCleanExit();
    }

    int CountEntries(const std::string& logPath, const std::string& kind)
    {
        HNodeTreeT tree;
        if (!tree.LoadFromXmlFile(logPath))
            return -1;
        const HNodeT* byDate = tree.root->firstChild;
        int count = 0;
        for (const HNodeT* n = byDate ? byDate->firstChild : nullptr; n; n = n->nextSibling)
            if (n->properties.GetString("TypeStr", "") == kind)
                ++count;
        return count;
    }

    // A FIFO at path: a run starts without waiting on it, answers, ends when
    // asked, and leaves the FIFO as it was.
    void ExpectAFifoThereNeverBlocks(const std::string& path)
    {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        RunOnce();
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }

    std::string configFolder;
};

TEST_F(ProgramStartUp, DailyPointsOnceADayWithLogSettingsAndStatisticsOnDisk)
{
    // Settings as a user leaves them: the daily points on, last credited long ago.
    const std::string settingsPath = configFolder + "Tarnwick.ini";
    Settings settings;
    settings.options.dailyPointsEnabled = true;
    settings.options.dailyPointsAdded = "7";
    settings.options.dailyPointsPercentLost = "0";
    settings.options.dailyPointsLastDate = "01/01/2000";
    ASSERT_TRUE(SaveSettingsFile(settingsPath, settings));

    const std::string dayBefore = FormatDateTime(kDailyDatePattern, NowDateTime());
    RunOnce();
    const std::string dayAfter = FormatDateTime(kDailyDatePattern, NowDateTime());

    // The log got the day's points under the default name.
    const std::string log = configFolder + "mydiarylog.logxml";
    ASSERT_TRUE(testenv::PathExists(log));
    EXPECT_EQ(CountEntries(log, "DailyPoints"), 1);
    EXPECT_NE(testenv::ReadFile(log).find("<Points>7</Points>"), std::string::npos);
    EXPECT_TRUE(testenv::PathExists(configFolder + "mydiarylog.summarystats.txt"));

    // The settings: the day counted, the log remembered, the four sections.
    IniFile ini;
    ASSERT_TRUE(ini.Load(settingsPath));
    EXPECT_EQ(ini.Sections(), std::vector<std::string>({sk::kDataFormSection, sk::kOptionsSection,
                                                        sk::kRecentLogsSection, sk::kRecentItemFilesSection}));
    const std::string credited = ini.Get(sk::kOptionsSection, sk::kDailyPointsLastDate);
    EXPECT_TRUE(credited == dayBefore || credited == dayAfter) << credited;
    EXPECT_EQ(ini.Get(sk::kOptionsSection, sk::kDailyPointsEnabled), "1");
    EXPECT_EQ(ini.Get(sk::kOptionsSection, sk::kDailyPointsAdded), "7");
    EXPECT_EQ(ini.Get(sk::kDataFormSection, sk::kLastLogFileName), log);
    EXPECT_EQ(ini.Get(sk::kRecentLogsSection, "Item0"), log);

    // The first-run copy of the sample items, and the redirect file for the update tool.
    EXPECT_TRUE(testenv::PathExists(configFolder + "UserItemDefs/myitems.itemxml"));
    const std::string redirect = home + "/.local/share/Halvane/GxUpdater/RedirectFiles/Tarnwick.gxupdateredirect";
    EXPECT_EQ(testenv::ReadFile(redirect), QFileInfo(QStringLiteral(TARNWICK_BIN_DIR)).canonicalFilePath().toStdString());

    // A second start on the same day adds nothing.
    RunOnce();
    IniFile again;
    ASSERT_TRUE(again.Load(settingsPath));
    // (Unless the run crossed midnight and the next day was rightly credited.)
    if (again.Get(sk::kOptionsSection, sk::kDailyPointsLastDate) == credited) {
        EXPECT_EQ(CountEntries(log, "DailyPoints"), 1);
    }
}

// A FIFO where the settings file belongs (nobody ever writes into it): the
// program starts without waiting on it, answers, ends when asked, and leaves
// the FIFO as it was.
TEST_F(ProgramStartUp, AFifoInPlaceOfTheSettingsFileNeverBlocks)
{
    ExpectAFifoThereNeverBlocks(configFolder + "Tarnwick.ini");
    EXPECT_TRUE(testenv::TemporaryFilesIn(configFolder).empty());
}

// The folder's writability is tried under a name of its own: a FIFO at the
// name the probe once had is never opened, so the start never waits on it.
TEST_F(ProgramStartUp, AFifoAtTheWritabilityProbesNameNeverBlocks)
{
    ExpectAFifoThereNeverBlocks(configFolder + "testing_configdir_writability.dat");
}

// What saves cut short by a kill left beside the settings file, the log, the
// statistics files and the note of recovered entries goes at the next start;
// files of other names stay.
TEST_F(ProgramStartUp, LeftoversOfKilledSavesGoAtTheNextStart)
{
    const std::string log = configFolder + "mydiarylog.logxml";
    testfiles::LogFile entries;
    entries.Entry({{"Label", "Walk"}, {"Points", "5"}, {"Date", "45364.5"}});
    entries.Write(log);
    const std::vector<std::string> leftovers = {"Tarnwick.ini.tmp.Ab12Cd",
                                                "Tarnwick.ini.tmpbak.Xy34Zw",
                                                "mydiarylog.logxml.tmp.Qw56Er",
                                                "mydiarylog.logxml.tmpbak.Ty78Ui",
                                                "mydiarylog.summarystats.txt.tmp.As12Df",
                                                "last.summarystats.txt.tmp.Zx90Cv",
                                                "Tarnwick-recovered.txt.tmp.Po09Iu"};
    const std::vector<std::string> others = {"Tarnwick.ini.tmp.Ab12C", "mydiarylog.logxml.tmp.notmine",
                                             "other.logxml.tmp.Qw56Er"};
    for (const std::string& name : leftovers)
        testenv::WriteFile(configFolder + name, std::string(4096, 'x'));
    for (const std::string& name : others)
        testenv::WriteFile(configFolder + name, "keep");
    RunOnce();
    for (const std::string& name : leftovers)
        EXPECT_FALSE(testenv::PathExists(configFolder + name)) << name;
    for (const std::string& name : others)
        EXPECT_EQ(testenv::ReadFile(configFolder + name), "keep") << name;
}

}  // namespace
