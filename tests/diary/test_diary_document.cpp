/*
 * Exercises DiaryDocument over a small node tree and log files in a temporary directory. The
 * fixture builds a root with an "Activities" branch and a "Logs" node, gives the "Logs" node to
 * the document, records each before-change callback, and writes two log files to disk. Each test
 * drives the document through loads, saves, new logs, deletions and taking its nodes out and
 * putting them back. The tests then check the entries under the by-date node, the current file,
 * the modified and unread flags, the error text, whether the document agrees with its file, and
 * the nodes revision. Google Test gives every test a fresh fixture, so state carries over only
 * between the steps inside one test.
 */
#include "DiaryDocument.h"

#include <filesystem>
#include <cstdint>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "DiaryTestFiles.h"
#include "Hnodes.h"
#include "HnodesTestSupport.h"
#include "NodeKeys.h"
#include "TestEnvironment.h"

namespace {

using ::testing::ElementsAre;
using Labels = std::vector<std::string>;

// Bytes of a log with no entries, made by the same builder that writes the fixture's logs, so
// New's output is compared with the builder rather than with a literal.
std::string EmptyLogBytes()
{
    return testfiles::LogFile().Bytes();
}

// A main tree with its "Logs" node and a document over it; two log files on
// disk, and a path below a regular file, where every write fails (also for root).
class DiaryDocumentTest : public ::testing::Test {
protected:
    // The callback is installed after SetLogsNode, so nodeChanges counts only the node changes
    // that the test itself causes.
    void SetUp() override
    {
        // The "Activities" branch is not part of the diary. It gives the delete tests a node that
        // is not a log entry and gives the child-count checks a second top-level node.
        HNodeT* activities = hnodestest::AddChild(tree.root, {{"TypeStr", "Activities"}});
        hnodestest::AddChild(activities, {{"TypeStr", "Item"}, {"Label", "Walk"}});
        logs = hnodestest::AddChild(tree.root, {{"TypeStr", "Logs"}});
        document.SetLogsNode(logs);
        // Keeps both a count and the last node reported, so tests can check how many notifications
        // arrived and which node was about to go.
        document.SetBeforeNodesChange([this](const HNodeT* going) {
            ++nodeChanges;
            nodesGoing = going;
        });

        logA = dir.file("a.logxml");
        logB = dir.file("b.logxml");
        // logA holds its entries in the order Walk, Cinema, and a successful Load lists them in
        // that same order.
        testfiles::LogFile().Entry({{"Label", "Walk"}, {"Points", "10"}}).Entry({{"Label", "Cinema"}, {"Points", "-4"}}).Write(logA);
        testfiles::LogFile().Entry({{"Label", "Swim"}, {"Points", "7"}}).Write(logB);
        // plain.txt also serves as a file that Load must reject, because it holds no log.
        testenv::WriteFile(dir.file("plain.txt"), "x");
        unwritable = dir.file("plain.txt") + "/log.logxml";
    }

    // Labels of the by-date node's direct children, in sibling order. The result is empty when
    // there is no by-date node, so it can be called after TakeNodes. A child without a Label gives
    // an empty string.
    Labels Entries() const
    {
        Labels labels;
        if (const HNodeT* byDate = document.ByDateNode())
            for (const HNodeT* n = byDate->firstChild; n; n = n->nextSibling)
                labels.push_back(n->properties.GetString("Label", ""));
        return labels;
    }

    // Puts the new entry first under the by-date node, so it comes first in Entries(). It neither
    // marks the document modified nor notifies it; tests do that themselves. ByDateNode() must be
    // non-null.
    HNodeT* AddEntry(const std::string& label)
    {
        HNodeT* entry = hnodestest::MakeNode(tree, {{"TypeStr", "LogEntry"}, {"Label", label}, {"Points", "1"}});
        document.ByDateNode()->PrependChild(entry);
        return entry;
    }

    testenv::TempDir dir;
    HNodeTreeT tree;
    HNodeT* logs = nullptr;
    // Constructed from tree, which is declared earlier so that it already exists when the document
    // is made.
    DiaryDocument document{tree};
    int nodeChanges = 0;
    // The node most recently passed to the before-change callback.
    const HNodeT* nodesGoing = nullptr;
    std::string logA;
    std::string logB;
    std::string unwritable;
};

TEST_F(DiaryDocumentTest, AStartsEmptyWithItsByDateNode)
{
    ASSERT_NE(document.ByDateNode(), nullptr);
    EXPECT_EQ(document.ByDateNode()->parent, logs);
    EXPECT_EQ(document.ByDateNode()->properties.GetString("Category", ""), "By Date");
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(document.CurrentFile(), "");
    EXPECT_FALSE(document.Modified());
    // With no current file yet, a save must first ask for a file name.
    EXPECT_TRUE(document.NeedsFileName());

    // Made again for the same node, the by-date node is the one it has.
    HNodeT* byDate = document.ByDateNode();
    document.SetLogsNode(logs);
    EXPECT_EQ(document.ByDateNode(), byDate);
    // Clearing the logs node leaves the document without a by-date node.
    document.SetLogsNode(nullptr);
    EXPECT_EQ(document.ByDateNode(), nullptr);
}

TEST_F(DiaryDocumentTest, LoadMakesTheFileTheDiary)
{
    // An unsaved entry and the modified flag are set up front, to show that a successful Load
    // drops both.
    AddEntry("unsaved");
    document.SetModified(true);
    ASSERT_TRUE(document.Load(logA));
    EXPECT_THAT(Entries(), ElementsAre("Walk", "Cinema"));
    EXPECT_EQ(document.ByDateNode()->parent, logs);
    EXPECT_EQ(document.ByDateNode()->properties.GetString("Category", ""), "By Date");
    EXPECT_EQ(document.CurrentFile(), logA);
    EXPECT_FALSE(document.Modified());
    EXPECT_FALSE(document.FileUnread());
    EXPECT_FALSE(document.NeedsFileName());
    // One successful load gives exactly one before-change notification.
    EXPECT_EQ(nodeChanges, 1);
    // The rest of the tree is not the diary's.
    EXPECT_EQ(hnodestest::ChildCount(tree.root), 2);
}

TEST_F(DiaryDocumentTest, AFailedLoadKeepsTheCurrentLog)
{
    ASSERT_TRUE(document.Load(logA));
    AddEntry("unsaved");
    document.SetModified(true);
    const HNodeT* byDate = document.ByDateNode();

    struct Case {
        const char* name;
        const char* bytes;  // null: no file
    };
    // The cases are a missing file, XML cut off inside an entry, and well-formed XML with items
    // but no "ByDate" element.
    const Case cases[] = {
        {"missing.logxml", nullptr},
        {"broken.logxml", "<?xml version=\"1.0\" ?>\r\n<Root>\r\n<ByDate>\r\n<LogEntry>"},
        {"items.logxml", "<?xml version=\"1.0\" ?>\r\n<Root><Activities><Item><Label>x</Label></Item></Activities></Root>"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.bytes)
            testenv::WriteFile(path, c.bytes);
        // Each refused load must leave the entries, the by-date node, the current file and the
        // modified flag exactly as they were.
        EXPECT_FALSE(document.Load(path)) << c.name;
        EXPECT_FALSE(document.ErrorText().empty()) << c.name;
        EXPECT_THAT(Entries(), ElementsAre("unsaved", "Walk", "Cinema")) << c.name;
        EXPECT_EQ(document.ByDateNode(), byDate) << c.name;
        EXPECT_EQ(document.CurrentFile(), logA) << c.name;
        EXPECT_TRUE(document.Modified()) << c.name;
    }
    // After the loop, the error text is the one from the last case. The earlier cases only need
    // some error text.
    EXPECT_EQ(document.ErrorText(), "The file holds no Diary Log: it has no \"ByDate\" element.");
    EXPECT_EQ(nodeChanges, 1);  // the first load only
}

TEST_F(DiaryDocumentTest, SaveWritesTheLogAndClearsTheChanges)
{
    ASSERT_TRUE(document.Load(logB));
    AddEntry("Run");
    document.SetModified(true);
    // Saving under the current name clears the modified flag and keeps the file current.
    ASSERT_TRUE(document.Save(logB));
    EXPECT_FALSE(document.Modified());
    EXPECT_EQ(document.CurrentFile(), logB);
    // The new entry is saved before Swim because AddEntry prepends it; the saved order follows the
    // node order.
    EXPECT_EQ(testenv::ReadFile(logB), testfiles::LogFile()
                                           .Entry({{"Label", "Run"}, {"Points", "1"}})
                                           .Entry({{"Label", "Swim"}, {"Points", "7"}})
                                           .Bytes());

    // A failed save changes nothing but the error text.
    AddEntry("Jump");
    document.SetModified(true);
    EXPECT_FALSE(document.Save(unwritable));
    EXPECT_TRUE(document.Modified());
    EXPECT_EQ(document.CurrentFile(), logB);
    EXPECT_THAT(Entries(), ElementsAre("Jump", "Run", "Swim"));
}

TEST_F(DiaryDocumentTest, SaveAsMakesTheNewFileCurrent)
{
    ASSERT_TRUE(document.Load(logA));
    const std::string copy = dir.file("copy.logxml");
    ASSERT_TRUE(document.Save(copy));
    EXPECT_EQ(document.CurrentFile(), copy);
    EXPECT_FALSE(document.FileUnread());
    // Saving an unmodified loaded log under a new name reproduces the original file byte for byte.
    EXPECT_EQ(testenv::ReadFile(copy), testenv::ReadFile(logA));

    // A log without its "Logs" node has nothing to save.
    document.SetLogsNode(nullptr);
    EXPECT_FALSE(document.Save(dir.file("none.logxml")));
    // The refused save creates no file.
    EXPECT_FALSE(testenv::PathExists(dir.file("none.logxml")));
}

TEST_F(DiaryDocumentTest, NewWritesAnEmptyLogBeforeItReplacesTheOld)
{
    ASSERT_TRUE(document.Load(logA));
    const std::string fresh = dir.file("fresh.logxml");
    // New leaves an empty by-date node, makes the new file current, and clears the modified flag.
    ASSERT_TRUE(document.New(fresh));
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(document.CurrentFile(), fresh);
    EXPECT_FALSE(document.Modified());
    EXPECT_EQ(testenv::ReadFile(fresh), EmptyLogBytes());

    ASSERT_TRUE(document.Load(logA));
    // New writes the empty log first. Because that write fails here, the loaded entries and the
    // current file stay as they were.
    EXPECT_FALSE(document.New(unwritable));
    EXPECT_THAT(Entries(), ElementsAre("Walk", "Cinema"));
    EXPECT_EQ(document.CurrentFile(), logA);
}

TEST_F(DiaryDocumentTest, AFileThatWasNotReadIsNeverSavedOverUnasked)
{
    struct Case {
        const char* what;
        std::string path;
        bool unread;
    };
    // An existing file never read in this run counts as unread and needs a file name, so it is not
    // saved over silently. A path with no file yet needs neither.
    const Case cases[] = {
        {"an existing file not read in this run", logB, true},
        {"a file that does not exist yet", dir.file("later.logxml"), false},
    };
    for (const Case& c : cases) {
        document.SetCurrentFile(c.path);
        EXPECT_EQ(document.FileUnread(), c.unread) << c.what;
        EXPECT_EQ(document.NeedsFileName(), c.unread) << c.what;
    }
    ASSERT_TRUE(document.Load(logB));
    EXPECT_FALSE(document.FileUnread());
    // Naming it again keeps what this run knows of it; naming another does not.
    document.SetCurrentFile(logB);
    EXPECT_FALSE(document.FileUnread());
    document.SetCurrentFile(logA);
    EXPECT_TRUE(document.FileUnread());
    // Once another file has been named in between, naming logB again forgets that this run read
    // it.
    document.SetCurrentFile(logB);
    EXPECT_TRUE(document.FileUnread());
}

TEST_F(DiaryDocumentTest, TheModifiedFlagFollowsChangesAndSaves)
{
    EXPECT_FALSE(document.Modified());
    document.SetModified(true);
    EXPECT_TRUE(document.Modified());
    document.SetModified(false);
    EXPECT_FALSE(document.Modified());

    ASSERT_TRUE(document.Load(logA));
    // Load keeps the file's order, so the first child is the Walk entry.
    HNodeT* walk = document.ByDateNode()->firstChild;
    ASSERT_TRUE(document.DeleteEntry(walk));
    // Those who show the nodes are told which one goes.
    EXPECT_EQ(nodesGoing, walk);
    EXPECT_TRUE(document.Modified());
    EXPECT_THAT(Entries(), ElementsAre("Cinema"));
    ASSERT_TRUE(document.Save(logA));
    EXPECT_FALSE(document.Modified());
}

TEST_F(DiaryDocumentTest, OnlyEntriesOfTheLogCanBeDeleted)
{
    ASSERT_TRUE(document.Load(logA));
    HNodeT* item = tree.root->firstChild->firstChild;
    const int changesBefore = nodeChanges;
    // None of these is an entry of the log: null, the by-date node itself, the logs node, the
    // root, and an item in the Activities branch.
    for (HNodeT* node : {static_cast<HNodeT*>(nullptr), document.ByDateNode(), logs, tree.root, item}) {
        EXPECT_FALSE(document.DeleteEntry(node));
    }
    EXPECT_FALSE(document.Modified());
    // Refused deletions send no before-change notification and leave the modified flag unset.
    EXPECT_EQ(nodeChanges, changesBefore);
    EXPECT_THAT(Entries(), ElementsAre("Walk", "Cinema"));
    EXPECT_EQ(hnodestest::ChildCount(tree.root->firstChild), 1);
}

TEST_F(DiaryDocumentTest, NodesTakenOutCanBePutBackWithTheFileStateKept)
{
    ASSERT_TRUE(document.Load(logA));
    AddEntry("unsaved");
    document.SetModified(true);

    // TakeNodes detaches the by-date node and its entries, leaving the logs node without children.
    DiaryDocument::PendingLog kept = document.TakeNodes();
    EXPECT_EQ(document.ByDateNode(), nullptr);
    EXPECT_EQ(logs->firstChild, nullptr);
    // A logs node must be set again before putting the nodes back; it comes with a fresh, empty
    // by-date node.
    document.SetLogsNode(logs);
    EXPECT_TRUE(Entries().empty());

    document.ReplaceNodes(std::move(kept));
    EXPECT_THAT(Entries(), ElementsAre("unsaved", "Walk", "Cinema"));
    // A single child shows that the kept nodes replace the fresh by-date node rather than being
    // added beside it.
    EXPECT_EQ(hnodestest::ChildCount(logs), 1);
    EXPECT_EQ(document.CurrentFile(), logA);
    EXPECT_TRUE(document.Modified());
    EXPECT_EQ(nodeChanges, 3);  // the load, taking the nodes out, putting them back
}

// The document agrees with its file while this run read or wrote it last
// and nothing changed it since, on either side.
TEST_F(DiaryDocumentTest, InSyncWithTheFileUntilEitherSideChanges)
{
    // Adding a line break changes the file's bytes while leaving it readable XML.
    const auto appendTo = [](const std::string& path) {
        testenv::WriteFile(path, testenv::ReadFile(path) + "\r\n");
    };
    struct Step {
        const char* what;
        std::function<void()> action;
        bool inSync;
    };
    // The steps run in order on one document, and each step's expected state depends on the steps
    // before it.
    const std::vector<Step> steps = {
        {"nothing read yet", [] {}, false},
        {"read", [&] { ASSERT_TRUE(document.Load(logA)); }, true},
        {"an entry not saved yet", [&] { AddEntry("new"); document.SetModified(true); }, false},
        {"saved", [&] { ASSERT_TRUE(document.Save(logA)); }, true},
        {"written by another program", [&] { appendTo(logA); }, false},
        {"read again", [&] { ASSERT_TRUE(document.Load(logA)); }, true},
        {"a file that cannot be read is not adopted", [&] { EXPECT_FALSE(document.Load(dir.file("plain.txt"))); }, true},
        {"another file named current", [&] { document.SetCurrentFile(logB); }, false},
        {"the first named again, still unread in this run", [&] { document.SetCurrentFile(logA); }, false},
        {"saved under another name", [&] { ASSERT_TRUE(document.Save(logB)); }, true},
        {"removed", [&] { std::filesystem::remove(logB); }, false},
        {"a new log", [&] { ASSERT_TRUE(document.New(logB)); }, true},
        {"replaced by another file", [&] { std::filesystem::copy_file(logB, logA, std::filesystem::copy_options::overwrite_existing); std::filesystem::rename(logA, logB); }, false},
    };
    // The agreement with the file is checked after every step, not only at the end.
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(document.InSyncWithFile(), step.inSync) << step.what;
    }
}

// Whatever the document does to the log's nodes moves its nodes revision;
// what leaves them as they are does not.
TEST_F(DiaryDocumentTest, TheNodesRevisionMovesWithEveryChangeOfTheNodes)
{
    struct Step {
        const char* what;
        std::function<void()> action;
        bool changesNodes;
    };
    // Declared outside the steps so that "taken out" and "put back" share the same pending log.
    DiaryDocument::PendingLog kept;
    // Saves, failed reads, refused deletions and the modified flag leave the nodes alone. Setting
    // a logs node again does move the revision, and an added entry moves it only once the document
    // is told.
    const std::vector<Step> steps = {
        {"read", [&] { ASSERT_TRUE(document.Load(logA)); }, true},
        {"marked modified", [&] { document.SetModified(true); }, false},
        {"saved", [&] { ASSERT_TRUE(document.Save(logA)); }, false},
        {"saved under another name", [&] { ASSERT_TRUE(document.Save(logB)); }, false},
        {"a failed read", [&] { EXPECT_FALSE(document.Load(dir.file("plain.txt"))); }, false},
        {"a refused deletion", [&] { EXPECT_FALSE(document.DeleteEntry(logs)); }, false},
        {"an entry deleted", [&] { EXPECT_TRUE(document.DeleteEntry(document.ByDateNode()->firstChild)); }, true},
        {"an entry added, told", [&] { AddEntry("told"); document.NoteNodesChanged(); }, true},
        {"taken out", [&] { kept = document.TakeNodes(); }, true},
        {"a home again", [&] { document.SetLogsNode(logs); }, true},
        {"put back", [&] { document.ReplaceNodes(std::move(kept)); }, true},
        {"a new log", [&] { ASSERT_TRUE(document.New(dir.file("new.logxml"))); }, true},
    };
    for (const Step& step : steps) {
        // Only whether the revision changed is checked, not by how much.
        const std::uint64_t before = document.NodesRevision();
        step.action();
        EXPECT_EQ(document.NodesRevision() != before, step.changesNodes) << step.what;
    }
}

}  // namespace
