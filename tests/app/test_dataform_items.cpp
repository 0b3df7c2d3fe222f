// Item definitions in the main window and adding diary entries through it:
// the scan and merge of the item files, the reload, the ADD button, the
// balance check, quick add and what follows every addition.
#include <QAction>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <functional>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "DataFormFixture.h"
#include "ScriptedDesktop.h"
#include "DiaryTestFiles.h"
#include "FileSystem.h"
#include "HNodeItemModel.h"
#include "Hnodes.h"
#include "Hnodes_devexpress_bridge.h"
#include "ItemDefinitionFormUnit.h"
#include "ListModelCheck.h"
#include "LogEntries.h"
#include "QtText.h"
#include "PointsFormat.h"
#include "Nxutils_mini.h"
#include "Statistics.h"
#include "StatisticsCompare.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Props = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

namespace {

// The refusal shown when a reward would take the balance below zero. The checks compare the whole
// list of shown messages against it, so its CRLF line breaks are part of what is expected.
const char* const kWouldPutInDebt =
    "Sorry Charlie!\r\n\r\nYou can't purchase this reward since it would put you in point debt,\r\n"
    "and in today's economy that's just not a good idea.\r\n\r\n"
    "Change program options if you wish to be able to purchase rewards on credit.";
// The refusal shown when the balance is already negative and buying on credit is off. In
// RewardBalanceCheck it is the balance of -5 with credit false that selects this text instead of
// kWouldPutInDebt.
const char* const kInDebtAlready =
    "Sorry Charlie!\r\n\r\nYou can't purchase this reward since you are in point debt already,\r\n"
    "and I want to see you work off your debt first, for your own good.\r\n\r\n"
    "Change program options if you wish to be able to purchase rewards on credit.";
// The single message expected when a reload is refused because the diary log could not be saved
// first. ReloadIsRefusedWhileTheLogHasChangesThatCannotBeSaved compares the whole message list
// with it.
const char* const kReloadRefused =
    "The diary log has changes that could not be saved, so the item definitions were not reloaded.\r\n\r\n"
    "Save the diary log under another name first (File menu).";

// The fixed clock: 15 March 2024, 6:05pm.
TDateTime Now()
{
    // 18:05 is 1085 of the 1440 minutes of a day, about 0.7535 of a day. That is the fraction the
    // new entries' Date values are expected to end in, as in "45366.7535".
    return EncodeDateTime(2024, 3, 15, 18, 5);
}

// Builds the bytes of one item file. Activities are added first and rewards after, each in the
// order given. The label checks expect rows in that order, so tests list items in the order they
// should appear.
std::string ItemFile(const std::vector<Props>& activities, const std::vector<Props>& rewards = {})
{
    testfiles::ItemFile file;
    for (const Props& item : activities)
        file.Activity({item.begin(), item.end()});
    for (const Props& item : rewards)
        file.Reward({item.begin(), item.end()});
    return file.Bytes();
}

// A minimal activity whose Name and Reward text follow from its arguments. For example,
// Activity("Swim", "9") gives Name "Swim-name", Reward "9 points" and PointsPerUnit "9".
Props Activity(const std::string& label, const std::string& perUnit = "5")
{
    return {{"Label", label}, {"Name", label + "-name"}, {"Reward", perUnit + " points"}, {"PointsPerUnit", perUnit}};
}

// Asks for the property with "<missing>" as the fallback. A check that a key is empty then fails
// when the key is absent, which the section-row checks rely on.
std::string Prop(const HNodeT* node, const std::string& key)
{
    return node->properties.GetString(key, "<missing>");
}

// Counts only direct children, by following nextSibling from firstChild. Grandchildren are not
// counted, and a node without children gives 0.
int ChildCount(const HNodeT* node)
{
    int count = 0;
    for (const HNodeT* child = node->firstChild; child; child = child->nextSibling)
        ++count;
    return count;
}

// The item files most tests use: activities in the program folder, rewards
// in the user's folder.
class ItemsFixture : public DataFormFixture {
protected:
    // The base SetUp has to run first, because everything below reads the form it provides. The
    // clock is fixed so that Date and HumanDate values can be written out in full in the
    // expectations.
    void SetUp() override
    {
        DataFormFixture::SetUp();
        core = form->CoreItemDefsFolder;
        user = form->UserItemDefsFolder;
        // Every reload and addition in these tests reads and saves this file. AddedThenSaved
        // builds its expected save text from CurrentLogFile.
        form->SetCurrentLogFile(configFolder + "mydiarylog.logxml");
        SetNowOverride(Now());
        // Each status text is appended to statuses as it changes. The list is only emptied by
        // TakeStatuses or an explicit clear, so tests clear it before the action they check.
        QObject::connect(form, &TDataForm::StatusTextChanged,
                         [this](const QString& text) { statuses.push_back(FromQString(text)); });
    }

    // Creates the parent folders first, so nested paths such as core + "/Sports/running.itemxml"
    // can be written in one call. The bytes are written as given, which lets tests write empty or
    // broken files.
    void Write(const std::string& path, const std::string& bytes)
    {
        fs::create_directories(fs::path(path).parent_path());
        testenv::WriteFile(path, bytes);
    }

    // The program folder gets Walk (5 per lap, at most 10, 2 by default, counted in laps) and Swim
    // (9 per unit). The user folder gets the rewards Treat (-20 per unit, at most 5) and Free
    // Lunch (-10, with an empty Cost and no Name). Many expectations, such as the labels Walk then
    // Swim, rest on these files.
    void WriteStandardFiles()
    {
        Write(core + "/everyday.itemxml",
              ItemFile({{{"Label", "Walk"}, {"Name", "walk"}, {"Reward", "5 points a lap"}, {"PointsPerUnit", "5"},
                         {"MaxUnitsPerEntry", "10"}, {"DefaultUnits", "2"}, {"UnitString", "laps"}},
                        Activity("Swim", "9")}));
        Write(user + "/treats.itemxml",
              ItemFile({}, {{{"Label", "Treat"}, {"Name", "treat"}, {"Cost", "20 points each"},
                             {"PointsPerUnit", "-20"}, {"MaxUnitsPerEntry", "5"}},
                            {{"Label", "Free Lunch"}, {"Cost", ""}, {"PointsPerUnit", "-10"}}}));
    }

    // Goes through the menu action, the same way a user reloads, so the refusal and log handling
    // around the reload are exercised too.
    void Reload() { form->ActionReloadItemDefs->trigger(); }

    // Rows without a Label property, such as section rows, are skipped. The result is therefore
    // the item labels in row order.
    static Names Labels(const HNodeDevXCDataSource* source)
    {
        Names labels;
        for (const auto& row : source->Source.Rows)
            if (row->Node->properties.Has("Label"))
                labels.push_back(row->Node->properties.GetString("Label", ""));
        return labels;
    }

    // Returns the index of the first row whose Label matches, or -1 when none does. PressAdd
    // asserts on that -1.
    static int RowOf(const HNodeDevXCDataSource* source, const std::string& label)
    {
        for (const auto& row : source->Source.Rows)
            if (row->Node->properties.GetString("Label", "") == label)
                return row->Index;
        return -1;
    }

    // The quantity dialog is answered with these texts (nullptr leaves a
    // field as the dialog set it up); every use is recorded.
    void AnswerQuantity(const char* quantity, const char* comments = "", const char* label = nullptr,
                        int result = QDialog::Accepted)
    {
        // The lambda captures the char pointers by value, so the texts they point to must live
        // until the dialog is shown. In the random test the quantity string lives through the
        // PressAdd call that opens the dialog. A dialog other than QuantityForm fails the check
        // and is answered with Rejected.
        prompts.onDialog = [=, this](QDialog* dialog) {
            auto* quantityForm = dynamic_cast<TQuantityForm*>(dialog);
            EXPECT_EQ(quantityForm, QuantityForm);
            if (!quantityForm)
                return int(QDialog::Rejected);
            // Caption and label are recorded before any field is filled in. labelsOffered
            // therefore holds the label the dialog offered, not the one typed.
            captions.push_back(FromQString(quantityForm->windowTitle()));
            labelsOffered.push_back(FromQString(quantityForm->EditItemLabel->text()));
            if (quantity)
                quantityForm->EditQuantityInput->setText(QString::fromUtf8(quantity));
            // The comments are always overwritten, empty by default, so text typed in an earlier
            // dialog never carries over into the next entry.
            quantityForm->MemoComments->setPlainText(QString::fromUtf8(comments));
            if (label)
                quantityForm->EditItemLabel->setText(QString::fromUtf8(label));
            // Returning Rejected is how the tests cancel; the cancel cases expect no entry, no
            // status text and an unmodified log.
            return result;
        };
    }

    // Presses ADD on the row of the item, on the item's page.
    void PressAdd(HNodeDevXCDataSource* source, const std::string& label)
    {
        // Turns to the page that holds the list first. The form only adds from a page with a list,
        // as the quick-add test shows by switching to the statistics page.
        form->PageControl->setCurrentWidget(source == form->RewardsSource ? form->TabSheetRewards
                                                                           : form->TabSheetActivities);
        const int row = RowOf(source, label);
        ASSERT_GE(row, 0) << label;
        // Sends the signal the ADD column emits, without mouse geometry.
        // AddButtonAddsAnEntryForTheClickedRow covers a real click on the cell.
        emit source->AddButtonClicked(source, row);
    }

    // Swapping leaves statuses empty, so the next TakeStatuses returns only texts shown after this
    // call.
    Names TakeStatuses()
    {
        Names taken;
        taken.swap(statuses);
        return taken;
    }

    // What the status line shows after an addition: the addition, then the
    // save of the whole log.
    Names AddedThenSaved(const std::string& added) const
    {
        // An addition is followed at once by a save of the whole log. The status line therefore
        // shows two texts in this order, the second naming the current log file.
        return {added, "Saved Diary Log File " + form->CurrentLogFile};
    }

    // The debug page as the tree dump reads it (the page keeps line feeds only).
    std::string DebugPage() const
    {
        // The tree dump has CR LF line ends while the debug page keeps only line feeds, so the
        // carriage returns are erased before comparing. Because the comparison runs inside, a bare
        // call to DebugPage is itself a check.
        std::string dump = form->MainTree.DebugDump();
        std::erase(dump, '\r');
        EXPECT_EQ(FromQString(form->MemoDebug->toPlainText()), dump);
        return dump;
    }

    // The entries of a saved log file, newest first, as property maps.
    static std::vector<Props> SavedEntries(const std::string& path)
    {
        // Reads the file into a tree of its own, so the result reflects what was written to disk,
        // not the form's memory. A file that fails to load, or whose root has no ByDate child,
        // gives an empty list.
        std::vector<Props> entries;
        HNodeTreeT tree;
        if (!tree.LoadFromXmlFile(path))
            return entries;
        HNodeT* byDate = tree.root->FindChildByKeyValue("TypeStr", "ByDate", false);
        for (HNodeT* entry = byDate ? byDate->firstChild : nullptr; entry; entry = entry->nextSibling) {
            Props props;
            // Each property becomes a string, so whole entries can be compared with Props maps
            // written out in the tests.
            for (const auto& [key, value] : entry->properties)
                props[key] = value.GetString("");
            entries.push_back(props);
        }
        return entries;
    }

    // The in-memory counterpart of SavedEntries: one node's properties as strings, for comparing a
    // new entry with an expected map.
    static Props PropsOf(const HNodeT* node)
    {
        Props props;
        for (const auto& [key, value] : node->properties)
            props[key] = value.GetString("");
        return props;
    }

    // Set in SetUp from the form's program and user item folders. Item files are written under
    // these paths.
    std::string core;
    std::string user;
    // The window titles of every quantity dialog AnswerQuantity answered. The fixture never clears
    // this list, so tests clear it where they count.
    Names captions;
    // The label each quantity dialog showed when it opened. Quick add uses this to see that the
    // previous label is offered again.
    Names labelsOffered;
    // Every text the status line showed, in order.
    Names statuses;
};

// ---- finding and merging the item files ----------------------------------------

TEST_F(ItemsFixture, ReloadMergesEveryLiveFileOnceAndFillsTheOptionsList)
{
    Write(core + "/everyday.itemxml", ItemFile({Activity("Walk"), Activity("Swim")}));
    Write(core + "/Sports/running.itemxml", ItemFile({Activity("Run")}));
    // Only files ending in .itemxml are item files; this one holds a valid item, yet its label
    // must not show.
    Write(core + "/Sports/notes.txt", ItemFile({Activity("Not An Item File")}));
    // "Old" with a capital letter is loaded, while the folders "old", "junk", "backups" and
    // "disabled" below are skipped. The exact match of the folder name, with its letter case, is
    // what decides.
    Write(core + "/Old/kept.itemxml", ItemFile({Activity("Kept")}));
    Write(core + "/old/stale.itemxml", ItemFile({Activity("Stale old")}));
    Write(core + "/junk/stale.itemxml", ItemFile({Activity("Stale junk")}));
    Write(core + "/backups/stale.itemxml", ItemFile({Activity("Stale backups")}));
    // A user file with the name of a program file is not loaded as a second file: "Repeats a
    // program file" never shows, and everyday.itemxml is listed once.
    Write(user + "/everyday.itemxml", ItemFile({Activity("Repeats a program file")}));
    Write(user + "/treats.itemxml", ItemFile({}, {{{"Label", "Cinema"}, {"Cost", "100"}, {"PointsPerUnit", "-100"}}}));
    Write(user + "/More/disabled/stale.itemxml", ItemFile({Activity("Stale disabled")}));

    Reload();

    EXPECT_TRUE(prompts.messages.empty());
    // Files directly in the program folder come before its subfolders, "Old" before "Sports", and
    // the user folder's rewards come after. "Cinema" is a reward because its PointsPerUnit is
    // negative and it has a Cost.
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk", "Swim", "Kept", "Run"));
    EXPECT_THAT(Labels(form->RewardsSource), ElementsAre("Cinema"));
    ASSERT_NE(form->cxvtlActivities->model(), nullptr);
    EXPECT_GT(form->cxvtlActivities->model()->rowCount(), 0);

    Names listed;
    for (const ItemFileCheck& entry : OptionsForm->ItemFileEntries()) {
        listed.push_back(entry.name);
        // Every file found starts ticked, that is, in use, in the options list.
        EXPECT_TRUE(entry.ticked) << entry.name;
    }
    EXPECT_THAT(listed, ElementsAre("everyday.itemxml", "Old/kept.itemxml", "Sports/running.itemxml", "treats.itemxml"));
    // The debug page shows the tree after the last file that loaded.
    DebugPage();

    // A memo line excludes every name it occurs in, with its letter case; an
    // empty line excludes nothing. Excluded files stay in the list.
    form->Options.excludedItemFiles = {"Sports", "", "TREATS.itemxml"};
    Reload();
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk", "Swim", "Kept"));
    EXPECT_THAT(Labels(form->RewardsSource), ElementsAre("Cinema"));
    EXPECT_EQ(OptionsForm->ItemFileEntries().size(), 4u);
}

TEST_F(ItemsFixture, SameFolderForProgramAndUserIsWalkedOnce)
{
    Write(core + "/everyday.itemxml", ItemFile({Activity("Walk")}));
    // With both folders the same, a walk of each would find the file twice. One list entry and one
    // Walk show that the folder is scanned once.
    form->UserItemDefsFolder = core;
    Reload();
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk"));
    EXPECT_EQ(OptionsForm->ItemFileEntries().size(), 1u);
}

TEST_F(ItemsFixture, LinkBackUpTheFolderTreeEndsTheScan)
{
    Write(core + "/Sports/running.itemxml", ItemFile({Activity("Run")}));
    // The link makes core/Sports/Loop lead back to core, so a scan that followed it would never
    // end. Run must still be found exactly once.
    fs::create_directory_symlink(core, core + "/Sports/Loop");
    Reload();
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Run"));
}

TEST_F(ItemsFixture, BrokenFilesShowTheLoadersTextAndTheOthersStillLoad)
{
    Write(core + "/a_good.itemxml", ItemFile({Activity("Walk")}));
    // Four broken files, each of a different kind: unclosed, not XML, empty and a wrong root
    // element. The files are named a_ to f_ so their order is fixed.
    Write(core + "/b_unclosed.itemxml", "<?xml version=\"1.0\" ?>\r\n<Root>\r\n    <Activities>\r\n");
    Write(core + "/c_not_xml.itemxml", "just some words\r\n");
    Write(core + "/d_empty.itemxml", "");
    Write(core + "/e_good.itemxml", ItemFile({}, {{{"Label", "Cinema"}, {"Cost", "100"}}}));
    Write(core + "/f_no_root.itemxml", "<?xml version=\"1.0\" ?>\r\n<Other>\r\n</Other>\r\n");

    Reload();

    Names expected;
    for (const char* name : {"b_unclosed", "c_not_xml", "d_empty", "f_no_root"}) {
        // Each expected message is the error text of a separate tree loading the same file. The
        // form must show the loader's own text, once per broken file and in file order.
        HNodeTreeT reference;
        EXPECT_FALSE(reference.LoadFromXmlFile(core + "/" + name + ".itemxml"));
        expected.push_back(reference.GetErrorText(true));
        EXPECT_FALSE(expected.back().empty()) << name;
    }
    EXPECT_EQ(prompts.messages, expected);
    // The errors of the broken files do not stay on the main tree once the good files have loaded.
    EXPECT_EQ(form->MainTree.GetErrorText(false), "");
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk"));
    EXPECT_THAT(Labels(form->RewardsSource), ElementsAre("Cinema"));
    DebugPage();
}

TEST_F(ItemsFixture, LoadingOneFileReportsItsResult)
{
    const std::string good = core + "/good.itemxml";
    Write(good, ItemFile({Activity("Walk")}));
    // The true argument asks for fresh roots, per the comment. Loading the same file again
    // therefore still leaves Walk once.
    EXPECT_TRUE(form->LoadItemDefinitionFile(good, false));
    EXPECT_TRUE(form->LoadItemDefinitionFile(good, true));  // fresh roots: loaded once, not twice
    // The lists are bound explicitly here, because this test loads through LoadItemDefinitionFile
    // instead of the reload action.
    form->BindTreeLists();
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk"));
    EXPECT_NE(FromQString(form->MemoDebug->toPlainText()).find("Walk"), std::string::npos);

    // A missing file returns false and shows one message that names the file.
    EXPECT_FALSE(form->LoadItemDefinitionFile(core + "/missing.itemxml", false));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("missing.itemxml"), std::string::npos);
}

// An item file gives items only. What else it holds - a diary log's "Logs" or
// "ByDate" with an entry, a "FileInfo", a property of its "Root" - never
// reaches the user's diary or the top of the main tree.
TEST_F(ItemsFixture, AnItemFileAddsItemsOnly)
{
    // The user's log has one entry of 10 points. Every later check of 10 or 15 points shows that
    // the 100000 points in the item file never counted.
    const std::string logPath = configFolder + "mydiarylog.logxml";
    testfiles::LogFile log;
    log.Entry({{"Label", "Mine"}, {"Points", "10"}, {"Date", "45366.5"}});
    log.Write(logPath);
    // The smuggled ByDate block is used twice: once inside Logs, and once, through substr(4), with
    // the first line's indent cut by four spaces so that it sits directly under Root.
    const std::string smuggled = "        <ByDate>\r\n"
                                 "            <LogEntry>\r\n"
                                 "                <Date>45366.7</Date>\r\n"
                                 "                <Label>Smuggled</Label>\r\n"
                                 "                <Points>100000</Points>\r\n"
                                 "            </LogEntry>\r\n"
                                 "        </ByDate>\r\n";
    Write(core + "/odd.itemxml", "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Root>\r\n"
                                 "    <Version>7</Version>\r\n"
                                 "    <FileInfo>\r\n        <Version>2</Version>\r\n    </FileInfo>\r\n"
                                 "    <Activities>\r\n        <Item>\r\n            <Label>Walk</Label>\r\n"
                                 "            <PointsPerUnit>5</PointsPerUnit>\r\n            <Reward>5</Reward>\r\n"
                                 "        </Item>\r\n    </Activities>\r\n"
                                 "    <Logs>\r\n" + smuggled + "    </Logs>\r\n" +
                                 smuggled.substr(4) + "</Root>\r\n");
    // The log is loaded before the reload, so the reload has a real diary to keep while it merges
    // the odd item file.
    ASSERT_TRUE(form->LoadLogFile(logPath, true));

    Reload();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk"));
    ASSERT_NE(form->ByDateNode, nullptr);
    EXPECT_EQ(ChildCount(form->ByDateNode), 1);
    EXPECT_EQ(form->LastTotalPoints, 10);
    Names top;
    for (const HNodeT* node = form->MainTree.root->firstChild; node; node = node->nextSibling)
        top.push_back(Prop(node, "TypeStr"));
    // Only these three nodes may sit at the top of the main tree, in this order. A FileInfo, Logs
    // or ByDate from the item file would add to the list.
    EXPECT_EQ(top, Names({"Activities", "Rewards", "Logs"}));
    EXPECT_FALSE(form->MainTree.root->properties.Has("Version"));
    EXPECT_EQ(form->MainTree.DebugDump().find("Smuggled"), std::string::npos);
    EXPECT_EQ(form->MainTree.DebugDump().find("FileInfo"), std::string::npos);

    // The next entry saves the user's log without it.
    AnswerQuantity("1");
    // Activity("Walk") is worth 5, so one unit takes the balance from 10 to 15. The save writes
    // two entries, the original and the new one, and nothing from the item file.
    PressAdd(form->ActivitiesSource, "Walk");
    EXPECT_EQ(SavedEntries(logPath).size(), 2u);
    EXPECT_EQ(testenv::ReadFile(logPath).find("Smuggled"), std::string::npos);
    EXPECT_EQ(form->LastTotalPoints, 15);
}

// ---- the reload and the diary log ----------------------------------------------------

TEST_F(ItemsFixture, ReloadIsRefusedWhileTheLogHasChangesThatCannotBeSaved)
{
    WriteStandardFiles();
    Reload();
    // The log path now runs through a regular file, so no folder can be created there and any save
    // fails.
    testenv::WriteFile(dir.file("blocker"), "a file, so no folder can be made here");
    form->SetCurrentLogFile(dir.file("blocker") + "/mydiarylog.logxml");
    // The unsaved entry of 7 points is added directly and the log marked modified. The reload must
    // either save it or keep it, and saving is impossible here.
    HNodeT* unsaved = AddLogEntryNode(form->ByDateNode, "CustomEntry", "Custom Entry", 7, "", "");
    form->SetLogModified(true, false);
    Write(core + "/later.itemxml", ItemFile({Activity("Added Later")}));

    Reload();

    EXPECT_EQ(prompts.messages, Names{kReloadRefused});
    EXPECT_TRUE(form->LogModified);
    ASSERT_NE(form->ByDateNode, nullptr);
    EXPECT_EQ(form->ByDateNode->firstChild, unsaved);
    EXPECT_EQ(Prop(unsaved, "Points"), "7");
    // The refused reload also leaves the item lists alone: later.itemxml is not loaded.
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk", "Swim"));
}

TEST_F(ItemsFixture, ReloadReadsTheSavedLogBackUnderTheNewRoots)
{
    WriteStandardFiles();
    Reload();
    AnswerQuantity("12", "", "Bike repair");
    // Quick add with the label "Bike repair" and 12 points, saved at once. The assertion below
    // makes sure of the save, because the reload reads the entry back from the file.
    form->ActionQuickAdd->trigger();
    ASSERT_NE(form->ByDateNode->firstChild, nullptr);
    ASSERT_FALSE(form->LogModified) << "the addition was not saved";

    Write(core + "/later.itemxml", ItemFile({Activity("Added Later")}));
    Reload();

    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk", "Swim", "Added Later"));
    ASSERT_NE(form->ByDateNode, nullptr);
    // The tree was rebuilt, yet the log holds exactly one entry, read back from the file, and the
    // new item file was merged in the same reload.
    ASSERT_EQ(ChildCount(form->ByDateNode), 1);
    EXPECT_EQ(Prop(form->ByDateNode->firstChild, "Label"), "Bike repair");
    EXPECT_THAT(Labels(form->LogSource), ElementsAre("Bike repair"));
    EXPECT_EQ(form->LastTotalPoints, 12);
}

TEST_F(ItemsFixture, ReloadKeepsTheEntriesWhenTheLogFileCanNoLongerBeRead)
{
    WriteStandardFiles();
    Reload();
    AnswerQuantity("12", "", "Bike repair");
    form->ActionQuickAdd->trigger();
    ASSERT_FALSE(form->LogModified) << "the addition was not saved";

    // Another program breaks the file; the reload must not leave an empty log
    // that the next addition would write over it.
    Write(form->CurrentLogFile, "<Root><ByDate>");
    Reload();

    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_THAT(prompts.messages[0], ::testing::HasSubstr("Could not load Diary Log File"));
    ASSERT_NE(form->ByDateNode, nullptr);
    ASSERT_EQ(ChildCount(form->ByDateNode), 1);
    EXPECT_EQ(Prop(form->ByDateNode->firstChild, "Label"), "Bike repair");
    EXPECT_THAT(Labels(form->LogSource), ElementsAre("Bike repair"));
    EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk", "Swim"));
    EXPECT_EQ(form->LastTotalPoints, 12);
    // The broken file is left byte for byte as it was; the entry stays only in memory.
    EXPECT_EQ(testenv::ReadFile(form->CurrentLogFile), "<Root><ByDate>");
}

TEST_F(ItemsFixture, ReloadWithoutALogFileKeepsTheEntriesInMemory)
{
    WriteStandardFiles();
    // No log named, or one whose file is gone (a drive not mounted): the
    // entries are not in any file, so the rebuilt tree keeps them.
    for (const std::string& name : {std::string(), configFolder + "missing.logxml"}) {
        // The first pass has no log named and the second a log whose file does not exist. Each
        // pass adds a 3-point entry labelled after the name, so the empty name gives the label
        // "entry".
        form->SetCurrentLogFile(name);
        AddLogEntryNode(form->ByDateNode, "CustomEntry", "", 3, "", name + "entry");
        Reload();
        ASSERT_NE(form->ByDateNode, nullptr);
        ASSERT_NE(form->ByDateNode->firstChild, nullptr) << name;
        EXPECT_EQ(Prop(form->ByDateNode->firstChild, "Label"), name + "entry");
        EXPECT_EQ(Prop(form->ByDateNode, "Category"), "By Date");
        EXPECT_THAT(Labels(form->ActivitiesSource), ElementsAre("Walk", "Swim"));
    }
    // Both entries survive the two reloads, so the total is 3 + 3 = 6.
    EXPECT_EQ(ChildCount(form->ByDateNode), 2);
    EXPECT_EQ(form->LastTotalPoints, 6);
    EXPECT_TRUE(prompts.messages.empty());
}

// A log of one entry of 1,234 points whose label is four letters long, so
// that logs of either label have the same size.
void WriteOneEntryLog(const std::string& path, const std::string& label)
{
    // The date is fixed, so two such logs differ only in the label's bytes.
    testfiles::LogFile().Entry({{"Label", label}, {"Points", "1234"}, {"Date", "45366.5"}}).Write(path);
}

// Gives the file the modification time it had, to the nanosecond.
void RestoreModified(const std::string& path, const struct stat& before)
{
    // utimensat takes the access time first and the modification time second, so both are copied
    // from the earlier stat in that order. A non-zero return fails the test.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string StatusLine(const TDataForm* form)
{
    // The status text shown now, unlike statuses, which records every change.
    return FromQString(form->StatusLine->text());
}

// Options Ok, "Reload and Rescan" and closing the editor find the log as
// this run last wrote it: it is not read again (the file now holds bytes that
// cannot be read, of the same size and time), and everything it shows is
// made anew, in the number format just chosen.
TEST_F(ItemsFixture, AnUnchangedLogIsNotReadAgainYetAllItShowsIsMadeAnew)
{
    WriteStandardFiles();
    const std::string log = form->CurrentLogFile;
    // One entry of 1234 points, shown with a thousands separator as "1,234 points" before currency
    // is switched on.
    WriteOneEntryLog(log, "Bike");
    Reload();
    ASSERT_THAT(Labels(form->LogSource), ElementsAre("Bike"));
    ASSERT_EQ(FromQString(form->LabelPoints->text()), "1,234 points");

    struct stat before {};
    ASSERT_EQ(::stat(log.c_str(), &before), 0);
    // The same number of bytes, all 'x', so the size matches what was read. After the modification
    // time is restored and the inode checked, the file's stamp matches the one from the last read
    // while its contents are unreadable.
    const std::string unreadable(static_cast<std::size_t>(before.st_size), 'x');
    testenv::WriteFile(log, unreadable);
    RestoreModified(log, before);
    ASSERT_EQ(platform::GetFileStamp(log).inode, before.st_ino);

    // The options road must stay first: its toggle turns currency display on, and every road, this
    // one included, expects money from then on.
    const std::vector<std::pair<std::string, std::function<void()>>> roads = {
        {"options", [this] {
             // The toggle is done while the options dialog is "open"; returning Accepted applies
             // it as Ok would.
             prompts.onDialog = [](QDialog*) {
                 OptionsForm->CheckBoxShowAsCurrency->toggle();
                 return int(QDialog::Accepted);
             };
             form->ActionOptions->trigger();
         }},
        {"reload", [this] { Reload(); }},
        {"editor", [this] {
             prompts.onDialog = [](QDialog* dialog) {
                 EXPECT_EQ(dialog, ItemDefinitionForm);
                 return int(QDialog::Rejected);
             };
             form->ActionEditItems->trigger();
         }},
    };
    int added = 0;
    for (const auto& [road, take] : roads) {
        SCOPED_TRACE(road);
        // Each road adds its own item file, "Later 1", "Later 2" and so on, to show that the item
        // definitions are still rescanned.
        const std::string later = "Later " + std::to_string(++added);
        Write(core + "/" + later + ".itemxml", ItemFile({Activity(later)}));
        // The recent-files list, the title and the status are disturbed on purpose, so that each
        // must be rebuilt by the road taken.
        form->MRUFiles.Add(configFolder + "other.logxml");
        form->setWindowTitle("another title");
        form->SetStatusText("something else");
        take();

        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
        // Points as money from the options on.
        EXPECT_TRUE(form->ShowAsCurrency);
        // As money, 1234 points read as $12.34. The same amount must appear in the statistics
        // text.
        EXPECT_EQ(FromQString(form->LabelPoints->text()), "$12.34");
        EXPECT_NE(form->StatsText.find("Total earned:\t$12.34"), std::string::npos) << form->StatsText;
        // The statistics text is also written beside the log, named after it with the
        // summarystats.txt ending.
        EXPECT_EQ(testenv::ReadFile(configFolder + "mydiarylog.summarystats.txt"), form->StatsText);
        EXPECT_THAT(Labels(form->LogSource), ElementsAre("Bike"));
        EXPECT_THAT(Labels(form->ActivitiesSource), ::testing::Contains(later));
        EXPECT_EQ(StatusLine(form), "Loaded Diary Log File " + log);
        EXPECT_EQ(form->MRUFiles.Items().front(), log);
        EXPECT_EQ(FromQString(form->windowTitle()), "Tarnwick - mydiarylog.logxml");
        EXPECT_FALSE(form->LogModified);
        // Nothing saved over the unreadable file: its bytes are the 'x' filler written above.
        EXPECT_EQ(testenv::ReadFile(log), unreadable);
    }
}

// However another program changes the file, the reload reads it again.
TEST_F(ItemsFixture, ALogChangedByAnotherProgramIsReadAgain)
{
    WriteStandardFiles();
    const std::string log = form->CurrentLogFile;
    const std::string other = configFolder + "written-elsewhere.logxml";
    struct Change {
        const char* how;
        std::function<void(const struct stat& before)> write;
    };
    // Three changes that must each be noticed. Size and time stay the same in the first two, so
    // only another part of the file's stamp, or the time alone, tells them apart.
    const Change changes[] = {
        {"rewritten in place, the same size, at another time",
         [&](const struct stat&) {
             WriteOneEntryLog(other, "Swim");
             testenv::WriteFile(log, testenv::ReadFile(other));
             // The access time is left alone with UTIME_OMIT, and the modification time is set to
             // a fixed later value. The contents and size match those of a Swim log.
             const timespec later[2] = {{0, UTIME_OMIT}, {1900000000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), later, 0), 0);
         }},
        {"replaced by another file of the same size and time",
         [&](const struct stat& before) {
             WriteOneEntryLog(other, "Swim");
             // The new file gets the old file's times, then replaces it by rename, so only its
             // identity on disk differs.
             RestoreModified(other, before);
             fs::rename(other, log);
         }},
        {"grown by an entry",
         [&](const struct stat&) {
             // The log grows to two entries, with Swim newest, so the first log row must become
             // Swim.
             testfiles::LogFile()
                 .Entry({{"Label", "Swim"}, {"Points", "1234"}, {"Date", "45366.5"}})
                 .Entry({{"Label", "Bike"}, {"Points", "1234"}, {"Date", "45366.4"}})
                 .Write(log);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.how);
        // Each case starts from a fresh Bike log that the form has read and is in step with.
        WriteOneEntryLog(log, "Bike");
        Reload();
        ASSERT_EQ(Labels(form->LogSource).front(), "Bike");
        ASSERT_TRUE(form->Diary.InSyncWithFile());
        struct stat before {};
        ASSERT_EQ(::stat(log.c_str(), &before), 0);
        change.write(before);

        Reload();
        EXPECT_TRUE(prompts.messages.empty());
        ASSERT_FALSE(Labels(form->LogSource).empty());
        EXPECT_EQ(Labels(form->LogSource).front(), "Swim");
        EXPECT_EQ(Prop(form->ByDateNode->firstChild, "Label"), "Swim");
        EXPECT_TRUE(form->Diary.InSyncWithFile());
    }
}

// ---- adding entries --------------------------------------------------------------

TEST_F(ItemsFixture, AddButtonAddsAnEntryForTheClickedRow)
{
    WriteStandardFiles();
    Reload();
    form->resize(900, 600);
    form->show();
    // The window must be shown and exposed for visualRect to give real geometry for the click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
    HNodeDevXCDataSource* source = form->ActivitiesSource;
    source->ExpandAll();
    // Swim is focused on purpose. The click on Walk's ADD cell must add Walk, and focus then moves
    // to Walk.
    source->FocusNode(source->Source.NodeAtRow(RowOf(source, "Swim")));

    // The ADD column is found by its name, "_ADD", rather than by a fixed position.
    const int addColumn = source->Source.ColumnIndexOf("_ADD");
    ASSERT_GE(addColumn, 0);
    const QRect cell = form->cxvtlActivities->visualRect(source->IndexOfRow(RowOf(source, "Walk")).siblingAtColumn(addColumn));
    ASSERT_FALSE(cell.isEmpty());

    // Cancel adds nothing.
    statuses.clear();
    AnswerQuantity("3", "", nullptr, QDialog::Rejected);
    // A cancelled dialog still counts as shown, but adds nothing, shows no status text and leaves
    // the log unmodified.
    QTest::mouseClick(form->cxvtlActivities->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(prompts.dialogsShown, 1);
    EXPECT_EQ(form->ByDateNode->firstChild, nullptr);
    EXPECT_TRUE(TakeStatuses().empty());
    EXPECT_FALSE(form->LogModified);

    AnswerQuantity("3", "felt good\nsunny");
    QTest::mouseClick(form->cxvtlActivities->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(prompts.dialogsShown, 2);
    EXPECT_THAT(captions, ElementsAre("Please confirm that you have earned..", "Please confirm that you have earned.."));
    EXPECT_EQ(FromQString(QuantityForm->StaticTextUnitQuestion->text()), "Worth: 5 points per unit.");

    HNodeT* entry = form->ByDateNode->firstChild;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(source->GetFocusedNode(), source->Source.NodeAtRow(RowOf(source, "Walk")));
    // Three laps at 5 points make 15 points, and Units joins the count with the item's UnitString
    // as "3 laps". The typed line feed is stored as CR LF.
    const Props expected = {{"Comments", "felt good\r\nsunny"},
                            {"Date", "45366.7535"},
                            {"HumanDate", FormatDateTime(kHumanDatePattern, Now())},
                            {"Label", "Walk"},
                            {"Name", "walk"},
                            {"Points", "15"},
                            {"TypeStr", "LogEntry"},
                            {"UnitCount", "3"},
                            {"Units", "3 laps"}};
    EXPECT_EQ(PropsOf(entry), expected);
    // PendingFocusNode holds the new entry for the log page to focus when it is next shown.
    EXPECT_EQ(form->PendingFocusNode, entry);
    EXPECT_GE(form->LogSource->Source.RowIndexOfNode(entry), 0);
    // The log list shows the new entry under its by-date row, which is
    // expanded and drawn as a category row.
    const QModelIndex byDateRow = form->LogSource->IndexOfRow(form->LogSource->Source.RowIndexOfNode(form->ByDateNode));
    ASSERT_TRUE(byDateRow.isValid());
    EXPECT_TRUE(form->cxvtlLog->isExpanded(byDateRow));
    EXPECT_TRUE(form->cxvtlLog->isFirstColumnSpanned(byDateRow.row(), byDateRow.parent()));
    EXPECT_EQ(form->cxvtlLog->model()->rowCount(byDateRow), 1);
    EXPECT_EQ(TakeStatuses(), AddedThenSaved("Added new item to log (15 points)."));

    // The balance is recomputed and the whole log written at once.
    EXPECT_EQ(form->LastTotalPoints, 15);
    EXPECT_FALSE(form->LogModified);
    // The file holds exactly the one entry, equal to the node in memory.
    EXPECT_EQ(SavedEntries(form->CurrentLogFile), std::vector<Props>{expected});
}

// From the keyboard: the arrow keys to a row, Enter or Space on it opens the
// quantity dialog for that row.
TEST_F(ItemsFixture, EnterOrSpaceOnARowAddsItsItem)
{
    WriteStandardFiles();
    Reload();
    form->resize(900, 600);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
    struct Case {
        HNodeDevXCDataSource* source;
        QTreeView* list;
        // Down then moves one row: from Walk to Swim, and from Treat to Free Lunch.
        const char* from;  // the row the cursor starts on
        Qt::Key key;
        const char* added;  // the label of the entry made
    };
    const Case cases[] = {
        {form->ActivitiesSource, form->cxvtlActivities, "Walk", Qt::Key_Return, "Swim"},
        {form->ActivitiesSource, form->cxvtlActivities, "Walk", Qt::Key_Space, "Swim"},
        {form->RewardsSource, form->cxvtlRewards, "Treat", Qt::Key_Enter, "Free Lunch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.added) + " " + QKeySequence(c.key).toString().toStdString());
        form->PageControl->setCurrentWidget(c.source == form->RewardsSource ? form->TabSheetRewards
                                                                            : form->TabSheetActivities);
        c.source->ExpandAll();
        c.source->FocusNode(c.source->Source.NodeAtRow(RowOf(c.source, c.from)));
        c.list->setFocus();
        QTest::keyClick(c.list, Qt::Key_Down);
        const int dialogs = prompts.dialogsShown;
        captions.clear();
        AnswerQuantity("1");
        // Qt::Key_Enter comes with KeypadModifier, as the number pad's Enter key does; Return and
        // Space come without modifiers.
        QTest::keyClick(c.list, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(prompts.dialogsShown, dialogs + 1);
        EXPECT_EQ(captions.size(), 1u);
        ASSERT_NE(form->ByDateNode->firstChild, nullptr);
        EXPECT_EQ(Prop(form->ByDateNode->firstChild, "Label"), c.added);
    }
}

TEST_F(ItemsFixture, RewardBalanceCheck)
{
    WriteStandardFiles();
    // Replaces the standard Walk with Activity("Walk"), worth 5 points per unit, which the
    // activity case expects.
    Write(core + "/everyday.itemxml", ItemFile({Activity("Walk")}));
    Reload();
    struct Case {
        const char* what;
        int balance;
        bool credit;
        bool reward;
        const char* label;
        const char* quantity;
        const char* refusal;  // nullptr: the entry is added
        const char* points;
    };
    const Case cases[] = {
        {"exactly affordable", 20, false, true, "Treat", "1", nullptr, "-20"},
        {"one unit too many", 20, false, true, "Treat", "2", kWouldPutInDebt, nullptr},
        {"nothing to spend", 0, false, true, "Treat", "1", kWouldPutInDebt, nullptr},
        {"empty Cost is still a reward", 5, false, true, "Free Lunch", "1", kWouldPutInDebt, nullptr},
        {"in debt already", -5, false, true, "Treat", "1", kInDebtAlready, nullptr},
        {"in debt, bought on credit", -5, true, true, "Treat", "1", nullptr, "-20"},
        {"debt, activity", -50, false, false, "Walk", "1", nullptr, "5"},
        {"a number then text", 100, false, true, "Treat", "3 please", nullptr, "-60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.messages.clear();
        // The check uses LastTotalPoints, so each case sets it directly. For example, a balance of
        // 20 with one Treat ends at exactly 0 and is allowed; two Treats would reach -20 and are
        // refused.
        form->LastTotalPoints = c.balance;
        // Credit only matters once the balance is negative: at -5, Treat is refused without credit
        // and added with it.
        form->Options.allowNegativeRewardBuying = c.credit;
        // The newest entry before the press; a refused case must leave it first.
        HNodeT* before = form->ByDateNode->firstChild;
        statuses.clear();
        AnswerQuantity(c.quantity);
        // Free Lunch is priced at -10 with an empty Cost, yet as a row of the rewards page it is
        // still checked. At a balance of 5 it is refused.
        PressAdd(c.reward ? form->RewardsSource : form->ActivitiesSource, c.label);
        if (c.refusal) {
            EXPECT_EQ(prompts.messages, Names{c.refusal});
            EXPECT_EQ(form->ByDateNode->firstChild, before);
            EXPECT_TRUE(TakeStatuses().empty());
        } else {
            EXPECT_TRUE(prompts.messages.empty());
            ASSERT_NE(form->ByDateNode->firstChild, before);
            EXPECT_EQ(Prop(form->ByDateNode->firstChild, "Label"), c.label);
            // Points follow the quantity as read: "3 please" counts as 3 Treats, 3 × -20 = -60,
            // from a balance of 100.
            EXPECT_EQ(Prop(form->ByDateNode->firstChild, "Points"), c.points);
        }
    }
}

TEST_F(ItemsFixture, TheNextCheckUsesTheBalanceJustRecomputed)
{
    WriteStandardFiles();
    Reload();
    AnswerQuantity("20");
    // Quick add of 20 points with no label, which sets the balance to 20 through the recomputation
    // after the addition.
    form->ActionQuickAdd->trigger();
    EXPECT_EQ(form->LastTotalPoints, 20);

    AnswerQuantity("1");
    statuses.clear();
    // The Treat spends the 20 points exactly, leaving 0.
    PressAdd(form->RewardsSource, "Treat");
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(form->LastTotalPoints, 0);
    EXPECT_EQ(TakeStatuses(), AddedThenSaved("Added new item to log (-20 points)."));

    // With the balance just recomputed to 0, a second Treat would go to -20 and is refused.
    // Neither memory nor the file gains a third entry.
    PressAdd(form->RewardsSource, "Treat");
    EXPECT_EQ(prompts.messages, Names{kWouldPutInDebt});
    EXPECT_EQ(ChildCount(form->ByDateNode), 2);
    EXPECT_EQ(SavedEntries(form->CurrentLogFile).size(), 2u);
}

TEST_F(ItemsFixture, ItemsWithOddKeysAreAddedWithTheDefaults)
{
    // Values that cannot be read as numbers, one far too large, and a CategoryPath that makes a
    // section row.
    Write(core + "/odd.itemxml",
          ItemFile({{{"Label", "Odd"}, {"PointsPerUnit", "lots"}, {"MaxUnitsPerEntry", "many"},
                     {"DefaultUnits", "some"}},
                    {{"Label", "Huge"}, {"PointsPerUnit", "1e300"}},
                    {{"Label", "Sectioned"}, {"CategoryPath", "Outdoor"}}}));
    Reload();
    // nullptr keeps whatever quantity the dialog sets up, so the defaults decide the counts below.
    AnswerQuantity(nullptr);  // confirmed as the dialog offers it
    statuses.clear();

    PressAdd(form->ActivitiesSource, "Odd");
    HNodeT* odd = form->ByDateNode->firstChild;
    ASSERT_NE(odd, nullptr);
    // Unreadable MaxUnitsPerEntry and DefaultUnits give a count of 1, and the unreadable
    // PointsPerUnit gives 0 points.
    EXPECT_EQ(Prop(odd, "UnitCount"), "1");
    EXPECT_EQ(Prop(odd, "Points"), "0");
    // With 0 points the status text leaves out the points in brackets.
    EXPECT_EQ(TakeStatuses(), AddedThenSaved("Added new item to log."));

    PressAdd(form->ActivitiesSource, "Huge");
    // 1e300 points per unit end as 2147483647, the largest 32-bit int.
    EXPECT_EQ(Prop(form->ByDateNode->firstChild, "Points"), "2147483647");

    // A section row has no item keys: 1 point, no name, no label.
    HNodeDevXCDataSource* source = form->ActivitiesSource;
    int sectionRow = -1;
    // The section row is found by its TypeStr. It has no Label, so RowOf could not find it.
    for (const auto& row : source->Source.Rows)
        if (row->Node->properties.GetString("TypeStr", "") == "Section")
            sectionRow = row->Index;
    ASSERT_GE(sectionRow, 0);
    emit source->AddButtonClicked(source, sectionRow);
    HNodeT* fromSection = form->ByDateNode->firstChild;
    EXPECT_EQ(Prop(fromSection, "Points"), "1");
    EXPECT_EQ(Prop(fromSection, "Name"), "");
    EXPECT_EQ(Prop(fromSection, "Label"), "");
    EXPECT_EQ(Prop(fromSection, "Units"), "1");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ItemsFixture, QuickAddTakesTheValueAsTypedAndKeepsTheLabel)
{
    WriteStandardFiles();
    Reload();

    // An empty label and -40 points. The entry is made even though the balance is 0, so quick add
    // is not checked the way rewards are.
    AnswerQuantity("-40", "", "");
    statuses.clear();
    form->ActionQuickAdd->trigger();
    EXPECT_EQ(FromQString(QuantityForm->windowTitle()), kQuickAddCaption);
    EXPECT_EQ(QuantityForm->MainQuestionText(), kQuickAddQuestion);
    EXPECT_TRUE(QuantityForm->EditItemLabel->isVisibleTo(QuantityForm));
    EXPECT_TRUE(QuantityForm->EditQuantityInput->isVisibleTo(QuantityForm));
    HNodeT* first = form->ByDateNode->firstChild;
    ASSERT_NE(first, nullptr);
    // With an empty label the entry is called "Custom Entry", of type CustomEntry. Its Units holds
    // the typed value and its UnitCount is empty.
    EXPECT_EQ(PropsOf(first), (Props{{"Date", "45366.7535"},
                                     {"HumanDate", FormatDateTime(kHumanDatePattern, Now())},
                                     {"Label", "Custom Entry"},
                                     {"Points", "-40"},
                                     {"TypeStr", "CustomEntry"},
                                     {"UnitCount", ""},
                                     {"Units", "-40"}}));
    EXPECT_EQ(TakeStatuses(), AddedThenSaved("Added new item to log (-40 points)."));
    EXPECT_EQ(form->PendingFocusNode, first);

    // Text that is not a number gives 0 points, and the status then names no points. The label and
    // comments are kept as typed.
    AnswerQuantity("not a number", "fixed the chain", "Bike repair");
    form->ActionQuickAdd->trigger();
    HNodeT* second = form->ByDateNode->firstChild;
    ASSERT_NE(second, first);
    EXPECT_EQ(Prop(second, "Label"), "Bike repair");
    EXPECT_EQ(Prop(second, "Points"), "0");
    EXPECT_EQ(Prop(second, "Comments"), "fixed the chain");
    EXPECT_EQ(TakeStatuses(), AddedThenSaved("Added new item to log."));

    // The label field offers the previous label; cancelling adds nothing.
    AnswerQuantity("5", "", nullptr, QDialog::Rejected);
    form->ActionQuickAdd->trigger();
    EXPECT_EQ(labelsOffered.back(), "Bike repair");
    EXPECT_EQ(form->ByDateNode->firstChild, second);

    // Only a page with a list can add.
    const int shown = prompts.dialogsShown;
    // On the statistics page quick add shows no dialog at all.
    form->PageControl->setCurrentWidget(form->TabSheetStats);
    form->ActionQuickAdd->trigger();
    EXPECT_EQ(prompts.dialogsShown, shown);
}

TEST_F(ItemsFixture, PointsShownAsMoneyInTheStatusLine)
{
    WriteStandardFiles();
    Reload();
    // With currency on, 1250 points read as $12.50 in the status line.
    form->ShowAsCurrency = true;
    AnswerQuantity("1250");
    statuses.clear();
    form->ActionQuickAdd->trigger();
    EXPECT_EQ(TakeStatuses(), AddedThenSaved("Added new item to log ($12.50)."));
}

// ---- the log list after every addition ----------------------------------------------

// Rows and columns as a plain walk makes them: rows in pre-order (FileInfo
// nodes are none), columns in order of first appearance, then by order number.
struct NaiveList {
    // One row per node: the node and the index of the nearest ancestor that has a row, or -1 when
    // there is none.
    struct Row {
        HNodeT* node;
        int32_t parent;
    };
    std::vector<Row> rows;
    // "Category" is always the first column name, even before any node that has the key.
    Names columns{"Category"};

    void Walk(HNodeT* node, int32_t parent, bool add)
    {
        // A FileInfo node gets no row of its own.
        if (node->properties.GetString("TypeStr", "") == "FileInfo")
            add = false;
        int32_t index = -1;
        if (add) {
            index = static_cast<int32_t>(rows.size());
            rows.push_back({node, parent});
            // A column is added the first time any row has a key, so columns come in order of
            // first appearance.
            for (const auto& entry : node->properties)
                if (std::find(columns.begin(), columns.end(), entry.first) == columns.end())
                    columns.push_back(entry.first);
        }
        for (HNodeT* child = node->firstChild; child; child = child->nextSibling)
            Walk(child, index, true);
    }
};

void ExpectSameAsNaive(const HNodeDataSource& source, HNodeT* start)
{
    NaiveList naive;
    // Whether the start node has a row follows the source's ShowStart.
    naive.Walk(start, -1, source.ShowStart);
    // A stable sort keeps the order of first appearance among columns with the same order number,
    // which the real list must match.
    std::stable_sort(naive.columns.begin(), naive.columns.end(), [&](const std::string& a, const std::string& b) {
        return source.GetColumnOrder(a) < source.GetColumnOrder(b);
    });
    ASSERT_EQ(source.Rows.size(), naive.rows.size());
    for (std::size_t i = 0; i < naive.rows.size(); ++i) {
        EXPECT_EQ(source.Rows[i]->Node, naive.rows[i].node) << i;
        EXPECT_EQ(source.Rows[i]->ParentIndex, naive.rows[i].parent) << i;
        // Row indexes must also run 0, 1, 2 and so on in list order.
        EXPECT_EQ(source.Rows[i]->Index, static_cast<int32_t>(i));
    }
    Names columns;
    for (const auto& column : source.Columns)
        columns.push_back(column->ColumnName);
    EXPECT_EQ(columns, naive.columns);
}

TEST(LogListRebuild, RowsAndColumnsMatchAPlainWalkWhateverTheEntryLayouts)
{
    HNodeTreeT tree;
    // Every value is "x" except TypeStr, which is "LogEntry". first prepends, so the new node
    // becomes the newest entry.
    auto add = [&](HNodeT* parent, const Names& keys, bool first = false) {
        auto* node = new HNodeT(&tree);
        for (const std::string& key : keys)
            node->properties.SetString(key, key == "TypeStr" ? "LogEntry" : "x");
        first ? parent->PrependChild(node) : parent->AppendChild(node);
        return node;
    };
    HNodeT* logs = add(tree.root, {"TypeStr"});
    logs->properties.SetString("TypeStr", "Logs");
    HNodeT* byDate = add(logs, {"Category", "TypeStr"});
    byDate->properties.SetString("TypeStr", "ByDate");
    // More distinct layouts than are remembered, layouts that are prefixes of
    // others, and the common ones coming back after the rare ones.
    const Names pool = {"Comments", "Date", "HumanDate", "Label", "Mood", "Name", "Points", "TypeStr", "UnitCount",
                        "Units", "Weather", "Zeta"};
    std::vector<HNodeT*> entries;
    // Same number of keys, same lengths, one key different: only this entry
    // brings "Dusk".
    add(byDate, {"Date", "Points", "TypeStr"});
    add(byDate, {"Dusk", "Points", "TypeStr"});
    for (int i = 0; i < 120; ++i) {
        Names keys;
        // Each entry always has pool keys 1, 5 and 9, plus those whose bit (k % 5) is set in
        // layout. For example, i = 1 gives layout 7, bits 0 to 2, so keys Comments, Date,
        // HumanDate, Name, Points, TypeStr, Units, Weather and Zeta. For i above 60 that divide by
        // 9, Zeta is added as well.
        const int layout = (i * 7) % 23;
        for (std::size_t k = 0; k < pool.size(); ++k)
            if (k % 4 == 1 || (layout >> (k % 5)) % 2 == 1 || (i > 60 && k == pool.size() - 1 && i % 9 == 0))
                keys.push_back(pool[k]);
        entries.push_back(add(byDate, keys));
    }
    // A FileInfo node with a child, placed after the entries under ByDate.
    HNodeT* info = add(byDate, {"TypeStr"});
    info->properties.SetString("TypeStr", "FileInfo");
    add(info, {"Label", "Hidden Below Info"});

    HNodeDataSource source;
    ConfigureMainListColumns(source);
    // The list starts at the Logs node. Which rows exist before the first Rebuild is not part of
    // the check.
    ASSERT_TRUE(source.SetStartNode(tree.root, "TypeStr", "Logs", false));
    source.Rebuild();
    ExpectSameAsNaive(source, logs);

    // The next rebuilds refill the rows of the previous one.
    add(byDate, {"Date", "Points", "TypeStr", "Zebra"}, true);
    delete entries[5];
    delete entries[77];
    source.Rebuild();
    ExpectSameAsNaive(source, logs);
    // An empty by-date row, then a single entry with two keys: the rebuilt rows must shrink and
    // grow to match.
    byDate->DeleteAllChildren();
    source.Rebuild();
    ExpectSameAsNaive(source, logs);
    add(byDate, {"Points", "TypeStr"});
    source.Rebuild();
    ExpectSameAsNaive(source, logs);
}

// ---- what a reload keeps of an unchanged log ---------------------------------------

// Everything the window shows of the log and its statistics.
struct ShownLog {
    std::string statsText;
    std::string balance;
    std::string summary;
    int lastTotal = 0;
    // Per row: the node, its parent index and its own index.
    std::vector<std::tuple<const HNodeT*, int32_t, int32_t>> rows;
    Names columns;
    // Per chart point: x, y, points and the entry it came from.
    std::vector<std::tuple<double, double, int, const HNodeT*>> chart;
    std::tuple<int64_t, int64_t, int> chartRange;
    // The defaulted == compares every field, so one EXPECT_EQ covers the whole window.
    bool operator==(const ShownLog&) const = default;
};

// gtest calls this to print a ShownLog on failure. It prints counts and texts, not every row.
void PrintTo(const ShownLog& shown, std::ostream* out)
{
    *out << "balance " << shown.balance << " (" << shown.lastTotal << "), summary [" << shown.summary << "], "
         << shown.rows.size() << " rows, " << shown.columns.size() << " columns, " << shown.chart.size()
         << " chart points, statistics:\n" << shown.statsText;
}

ShownLog Shown(const TDataForm* form)
{
    ShownLog shown;
    shown.statsText = form->StatsText;
    shown.balance = FromQString(form->LabelPoints->text());
    shown.summary = FromQString(form->StaticTextUpperStats->text());
    shown.lastTotal = form->LastTotalPoints;
    for (const auto& row : form->LogSource->Source.Rows)
        shown.rows.emplace_back(row->Node, row->ParentIndex, row->Index);
    for (const auto& column : form->LogSource->Source.Columns)
        shown.columns.push_back(column->ColumnName);
    const ChartPointsT& chart = form->Statistics.chart;
    for (const ChartPointT& point : chart.points)
        shown.chart.emplace_back(point.x, point.y, point.points, point.entry);
    // The chart's highest, lowest and number, kept beside the points.
    shown.chartRange = {chart.highest, chart.lowest, chart.number};
    return shown;
}

// A reload of a log unchanged since the last one keeps what was made of it
// (the log list's rows, the entries the statistics counted); every change of
// the log's nodes in between, and the clock, must make the next reload show
// what a fresh walk of the log shows.
TEST_F(ItemsFixture, AfterEveryChangeOfTheLogAReloadShowsWhatAFreshWalkShows)
{
    WriteStandardFiles();
    const std::string log = form->CurrentLogFile;
    // Three entries, the oldest with an extra Mood key, so the log list has a column only one row
    // uses.
    testfiles::LogFile()
        .Entry({{"Label", "Walk"}, {"Points", "10"}, {"Date", "45366.7"}, {"TypeStr", "LogEntry"}})
        .Entry({{"Label", "Treat"}, {"Points", "-20"}, {"Date", "45360.5"}, {"TypeStr", "LogEntry"}})
        .Entry({{"Label", "Swim"}, {"Points", "27"}, {"Date", "45300.5"}, {"TypeStr", "LogEntry"}, {"Mood", "fine"}})
        .Write(log);
    Reload();
    ASSERT_THAT(Labels(form->LogSource), ElementsAre("Walk", "Treat", "Swim"));
    const std::string other = configFolder + "other.logxml";
    // A second log, for the "another log opened" change.
    testfiles::LogFile().Entry({{"Label", "Elsewhere"}, {"Points", "3"}, {"Date", "45366.1"}}).Write(other);

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // The changes run in this order on one form, each building on the state the previous ones
    // left. The last change writes to whichever log is current by then.
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"an entry added with the ADD button",
         [this] {
             AnswerQuantity("3");
             PressAdd(form->ActivitiesSource, "Swim");
         }},
        {"an entry added through the quantity dialog",
         [this] {
             AnswerQuantity("12", "", "Bike repair");
             form->ActionQuickAdd->trigger();
         }},
        {"an entry deleted",
         [this] {
             form->PageControl->setCurrentWidget(form->TabSheetDiary);
             // On the diary page, the focused row is the one deleted, here the second entry.
             form->LogSource->FocusNode(form->ByDateNode->firstChild->nextSibling);
             form->ActionHistoryItemDelete->trigger();
         }},
        {"a cell stored through the list",
         [this] {
             HNodeDevXCDataSource* list = form->LogSource;
             const int row = list->Source.RowIndexOfNode(form->ByDateNode->firstChild);
             const QModelIndex cell = list->IndexOfRow(row).siblingAtColumn(list->Source.ColumnIndexOf("Points"));
             // A new value for the newest entry's Points column, stored through the list's model
             // as an edit would.
             ASSERT_TRUE(list->Model()->setData(cell, QStringLiteral("500"), Qt::EditRole));
         }},
        {"the daily points",
         [this] {
             form->Options.dailyPointsEnabled = true;
             form->Options.dailyPointsAdded = "5";
             // The last date lies before the clock, so the check has days behind it to account
             // for.
             form->Options.dailyPointsLastDate = "03/04/2024";
             form->CheckDailyPoints();
         }},
        {"the next day", [] { SetNowOverride(Now() + 1.0); }},
        {"six weeks later", [] { SetNowOverride(Now() + 43.0); }},
        {"points shown as money", [this] { form->ShowAsCurrency = true; }},
        {"saved under another name",
         [this] {
             prompts.saveAnswers = {configFolder + "copy.logxml"};
             form->ActionSaveLogFileAs->trigger();
         }},
        {"another log opened",
         [this, other] {
             prompts.openAnswers = {other};
             form->ActionOpenLogFile->trigger();
         }},
        {"a new log",
         [this] {
             prompts.saveAnswers = {configFolder + "new.logxml"};
             form->ActionNewLogFile->trigger();
         }},
        {"the log changed by another program",
         [this] {
             testfiles::LogFile()
                 .Entry({{"Label", "Outside"}, {"Points", "-8"}, {"Date", "45366.2"}})
                 .Entry({{"Label", "Outside too"}, {"Points", "40"}, {"Date", "45301.2"}})
                 .Write(form->CurrentLogFile);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // What was made of the log stands for it before the change.
        Reload();
        const ShownLog before = Shown(form);
        change.make();
        // The reload after the change must not keep what was made before, or reloaded would differ
        // from fresh.
        Reload();
        EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
        const ShownLog reloaded = Shown(form);

        // The statistics and lists are rebuilt by hand, so fresh is what a full walk makes of the
        // current log.
        form->UpdateStatistics();
        form->BindTreeLists();
        const ShownLog fresh = Shown(form);
        EXPECT_EQ(reloaded, fresh);
        ExpectSameAsNaive(form->LogSource->Source, form->LogsNode);
        // Every change but none shows.
        EXPECT_EQ(before == fresh, std::string(change.what) == "nothing" ||
                                       std::string(change.what) == "saved under another name");
    }
}

// ---- one entry in or out, without walking the log ------------------------------------

// Whatever is shown after any sequence of additions (ADD, quick add, daily
// points), deletions, days passing, cells stored and reloads is what a fresh
// walk of the log and a fresh rebuild of its rows show: the statistics, the
// balance, the texts, the chart's points, the rows and columns and the model
// over them. A new entry is focused when the log's page is next shown; a
// deletion focuses the by-date row.
TEST_F(ItemsFixture, AnySequenceOfChangesShowsWhatAFreshWalkShows)
{
    WriteStandardFiles();
    testfiles::LogFile log;
    // 60 entries. Every fourth has negative points (i = 4 gives -4) and the others 3 × i (i = 5
    // gives 15). Dates step 0.7 days back, every ninth is 40 days older still, and every third is
    // a CustomEntry.
    for (int i = 0; i < 60; ++i)
        log.Entry({{"Label", "Old " + std::to_string(i)},
                   {"Points", std::to_string(i % 4 == 0 ? -i : i * 3)},
                   {"Date", DoubleToString(Now() - 0.7 * i - (i % 9 == 0 ? 40.0 : 0.0))},
                   {"TypeStr", i % 3 == 0 ? "CustomEntry" : "LogEntry"}});
    log.Write(form->CurrentLogFile);
    Reload();
    ASSERT_TRUE(prompts.messages.empty());
    // Daily points are on with 15 added and 3 percent lost, so the "daily points" step has
    // something to add.
    form->Options.dailyPointsEnabled = true;
    form->Options.dailyPointsAdded = "15";
    form->Options.dailyPointsPercentLost = "3";
    TDateTime now = Now();

    const auto expectAsFresh = [this](const std::string& step) {
        SCOPED_TRACE(step);
        // Fresh statistics are computed by ComputeStatistics from the log nodes and the clock now,
        // apart from the form.
        DiaryStatisticsT fresh;
        ::ComputeStatistics(form->LogsNode, form->ByDateNode, NowDateTime(), fresh);
        ExpectSameStatistics(form->Statistics, fresh);
        EXPECT_EQ(form->LastTotalPoints, fresh.Balance());
        const bool money = form->ShowAsCurrency;
        EXPECT_EQ(FromQString(form->LabelPoints->text()), FormatPointsWithUnit(fresh.Balance(), false, money));
        std::string summary = QuickSummaryText(fresh.buckets, money);
        std::erase(summary, '\r');
        EXPECT_EQ(FromQString(form->StaticTextUpperStats->text()), summary);
        // With no entries oldestEntry is NaN, and the statistics text then counts from the clock.
        const TDateTime since = std::isnan(fresh.oldestEntry) ? form->ClockNow : fresh.oldestEntry;
        EXPECT_EQ(form->StatsText, BuildStatsText(form->ProgramTitle, form->ClockNow, since, fresh.buckets, money));
        ExpectSameAsNaive(form->LogSource->Source, form->LogsNode);
        ExpectModelShowsTheRows(form->LogSource, form->cxvtlLog);
        // The by-date row stays open.
        EXPECT_TRUE(form->cxvtlLog->isExpanded(form->LogSource->IndexOfRow(
            form->LogSource->Source.RowIndexOfNode(form->ByDateNode))));
    };

    // A fixed seed makes the 250 steps the same on every run, so a failure can be repeated.
    // pick(n) gives 0 to n - 1.
    std::mt19937 random(15032024);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const auto entryCount = [this] {
        int count = 0;
        for (const HNodeT* entry = form->ByDateNode->firstChild; entry; entry = entry->nextSibling)
            ++count;
        return count;
    };
    const auto showLogPage = [this] {
        // Leaving the diary page and coming back makes it the page just shown, which is when the
        // pending focus is applied.
        form->PageControl->setCurrentWidget(form->TabSheetActivities);
        form->PageControl->setCurrentWidget(form->TabSheetDiary);
    };
    for (int step = 0; step < 250; ++step) {
        const HNodeT* newestBefore = form->ByDateNode->firstChild;
        // Of 20 values, 0 to 4 press ADD, 5 to 8 quick add, 9 to 12 delete, 13 adds daily points
        // and 14 reloads. 15 stores a cell when there are entries; anything else moves the clock.
        const int what = pick(20);
        std::string done;
        bool changesTheLog = true;
        if (what < 5) {
            const char* const items[] = {"Walk", "Swim", "Treat"};
            const char* item = items[pick(3)];
            // A quantity of 0 is possible and still makes an entry, of 0 points.
            const std::string quantity = std::to_string(pick(4));
            AnswerQuantity(quantity.c_str(), pick(4) == 0 ? "a comment" : "");
            PressAdd(std::string(item) == "Treat" ? form->RewardsSource : form->ActivitiesSource, item);
            done = std::string("ADD on ") + item;
            // A reward the balance cannot pay for is refused.
            changesTheLog = prompts.messages.empty();
            prompts.messages.clear();
        } else if (what < 9) {
            // Quick add points run from -100 to 199.
            const std::string points = std::to_string(pick(300) - 100);
            AnswerQuantity(points.c_str(), pick(3) == 0 ? "noted" : "", pick(2) ? "Chores" : "");
            form->ActionQuickAdd->trigger();
            done = "quick add";
        } else if (what < 13) {
            const int count = entryCount();
            // With no entries there is nothing to delete, and the step is skipped without a check.
            if (count == 0)
                continue;
            HNodeT* entry = form->ByDateNode->firstChild;
            // One time in three the newest entry is deleted; otherwise an entry at a random
            // position is.
            for (int skip = pick(3) == 0 ? 0 : pick(count); skip > 0; --skip)
                entry = entry->nextSibling;
            form->PageControl->setCurrentWidget(form->TabSheetDiary);
            form->LogSource->FocusNode(entry);
            form->ActionHistoryItemDelete->trigger();
            done = "an entry deleted";
            EXPECT_EQ(form->LogSource->GetFocusedNode(), form->ByDateNode) << done;
        } else if (what == 13) {
            // A date long past, so each of these steps has days to catch up on.
            form->Options.dailyPointsLastDate = "01/01/2000";
            form->CheckDailyPoints();
            done = "the daily points";
        } else if (what == 14) {
            Reload();
            done = "a reload";
        } else if (what == 15 && entryCount() > 0) {
            // A cell stored through the list changes the log behind the
            // statistics' back: they are made anew at the next change.
            HNodeDevXCDataSource* list = form->LogSource;
            const int row = list->Source.RowIndexOfNode(form->ByDateNode->firstChild);
            const QModelIndex cell = list->IndexOfRow(row).siblingAtColumn(list->Source.ColumnIndexOf("Points"));
            ASSERT_TRUE(list->Model()->setData(cell, QString::number(pick(50)), Qt::EditRole));
            done = "a cell stored";
            // The statistics are not compared after this step, because they are made anew only at
            // the next change.
            changesTheLog = false;
        } else {
            // The clock moves on (past midnight, into the next week or
            // month); what is shown waits for the next change.
            const double moves[] = {0.01, 0.2, 0.6, 1.0, 3.0, 9.0};
            now += moves[pick(6)];
            SetNowOverride(now);
            done = "the clock moved";
            changesTheLog = false;
        }
        ASSERT_TRUE(prompts.messages.empty()) << done << ": " << prompts.messages.front();
        if (changesTheLog)
            expectAsFresh("step " + std::to_string(step) + ": " + done);
        HNodeT* newest = form->ByDateNode->firstChild;
        // ADD, quick add and daily points are the steps that can make a new entry. The focus check
        // runs only when the newest entry really changed, and then only half the time, so some new
        // entries are never focused.
        const bool added = what < 9 || what == 13;
        if (added && newest && newest != newestBefore && pick(2) == 0) {
            // The entry just added is focused once the log's page shows.
            showLogPage();
            EXPECT_EQ(form->LogSource->GetFocusedNode(), newest) << done;
        }
        // Stops at the first failure, so one broken step does not repeat its failure through the
        // remaining steps.
        if (HasFailure())
            return;
    }
}

// ---- the actions of the "Item Definitions" menu ------------------------------------------

TEST_F(ItemsFixture, ItemActionsAreOfferedAndTheFoldersOpen)
{
    EXPECT_TRUE(form->ActionReloadItemDefs->isEnabled());
    EXPECT_TRUE(form->ActionExploreAppItemDefs->isEnabled());
    EXPECT_TRUE(form->ActionExploreUserItemDefs->isEnabled());
    EXPECT_TRUE(form->ActionQuickAdd->isEnabled());
    EXPECT_TRUE(form->ActionEditItems->isEnabled());

    // The folders as start-up makes them.
    std::filesystem::create_directories(form->CoreItemDefsFolder);
    std::filesystem::create_directories(form->UserItemDefsFolder);
    // The desktop records every folder the actions ask to open, in order: the program folder, then
    // the user's.
    InstalledDesktop desktop;
    form->ActionExploreAppItemDefs->trigger();
    form->ActionExploreUserItemDefs->trigger();
    EXPECT_EQ(desktop.opened, Names({form->CoreItemDefsFolder, form->UserItemDefsFolder}));
}

}  // namespace

