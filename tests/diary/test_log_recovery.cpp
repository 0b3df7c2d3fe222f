/*
 * Checks the helpers that choose where unsaved diary-log and item-definition changes are written,
 * record them and report them. RecoveryFolders gives the configuration folder first and then
 * "<XDG_DATA_HOME>/<name>/", and UnusedRecoveryPath numbers a stamped file name until one is free.
 * Notes are appended one per line to a notes file, read back whole and removed together.
 * RecoveryNoticeText turns a list of notes into the message shown to the user, with wording that
 * depends on how many files there are and which kind each one is.
 */
#include "LogRecovery.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "TestEnvironment.h"

namespace {

TEST(LogRecovery, FoldersNamesAndNumberedNamesWhenTaken)
{
    testenv::TempDir dir;
    testenv::ScopedEnv env;
    // Pointing XDG_DATA_HOME into the temporary folder makes the second folder known in advance:
    // dir.file("data") + "/Tarnwick/".
    env.Set("XDG_DATA_HOME", dir.file("data"));
    EXPECT_EQ(RecoveryFolders(dir.file("config/"), "Tarnwick"),
              (std::vector<std::string>{dir.file("config/"), dir.file("data") + "/Tarnwick/"}));
    // An empty configuration folder is left out rather than listed as "", so only the data folder
    // remains.
    EXPECT_EQ(RecoveryFolders("", "Tarnwick"), (std::vector<std::string>{dir.file("data") + "/Tarnwick/"}));

    const std::string folder = dir.path() + "/";
    // The moment 2024-03-09 07:05:02 becomes the stamp "2024-03-09-070502": date parts joined by
    // dashes, then hours, minutes and seconds zero-padded with no separator.
    const TDateTime when = EncodeDateTime(2024, 3, 9, 7, 5, 2);
    const std::string first = UnusedRecoveryPath(folder, "Tarnwick", when);
    EXPECT_EQ(first, folder + "Tarnwick-recovered-2024-03-09-070502.logxml");
    // Creating the returned file is what makes its name taken; the next call then finds it on
    // disk.
    testenv::WriteFile(first, "x");
    const std::string second = UnusedRecoveryPath(folder, "Tarnwick", when);
    // The first numbered name is "-2", not "-1". The unnumbered name counts as the first.
    EXPECT_EQ(second, folder + "Tarnwick-recovered-2024-03-09-070502-2.logxml");
    testenv::WriteFile(second, "x");
    EXPECT_EQ(UnusedRecoveryPath(folder, "Tarnwick", when), folder + "Tarnwick-recovered-2024-03-09-070502-3.logxml");
    // The notes file has no date stamp, so every recovery in a folder shares one notes file.
    EXPECT_EQ(RecoveryNotesPath(folder, "Tarnwick"), folder + "Tarnwick-recovered.txt");
    // An item file's changes: its own name and extension.
    EXPECT_EQ(UnusedRecoveryPath(folder, "myitems", when, ".itemxml"),
              folder + "myitems-recovered-2024-03-09-070502.itemxml");
}

TEST(LogRecovery, NotesKeepEveryField)
{
    testenv::TempDir dir;
    const std::string notesPath = dir.file("Tarnwick-recovered.txt");
    // The first note is a log with a message, the second has field-like characters in its paths,
    // and the third is an item file with the kind given.
    const std::vector<RecoveryNote> notes = {
        {"/c/Tarnwick-recovered-1.logxml", "/stick/diary.logxml", "Could not save '/stick/diary.logxml': gone."},
        // Field separators and line ends inside a field survive.
        {"/c/odd\tname\\.logxml", "/a\r\nb.logxml", ""},
        {"/c/myitems-recovered-1.itemxml", "/c/UserItemDefs/myitems.itemxml", "", RecoveredKind::ItemFile},
    };
    std::string error;
    for (const RecoveryNote& note : notes)
        ASSERT_TRUE(AddRecoveryNote(notesPath, note, error)) << error;
    const std::string written = testenv::ReadFile(notesPath);
    // Three notes give exactly three newlines. The "\r\n" inside the second note's original path
    // must therefore be encoded and not written raw.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
    // A log's note keeps the three fields notes of logs always had.
    EXPECT_NE(written.find("gone.\n"), std::string::npos) << written;

    // The read-back list equals the written one field for field, the kind included, and in the
    // same order.
    EXPECT_EQ(ReadRecoveryNotes(notesPath), notes);
    EXPECT_TRUE(RemoveRecoveryNotes(notesPath));
    EXPECT_FALSE(testenv::PathExists(notesPath));
    // Reading a notes file that does not exist gives an empty list.
    EXPECT_TRUE(ReadRecoveryNotes(notesPath).empty());

    // A note file that cannot be written says why.
    testenv::WriteFile(dir.file("plain.txt"), "x");
    // "plain.txt" is a regular file, so nothing can be created below it and the call returns
    // false.
    EXPECT_FALSE(AddRecoveryNote(dir.file("plain.txt/notes.txt"), notes[0], error));
    EXPECT_NE(error.find("plain.txt/notes.txt"), std::string::npos) << error;
}

TEST(LogRecovery, TheNoticeNamesEachRecoveryFileAndItsLog)
{
    const std::string one = RecoveryNoticeText({{"/c/r1.logxml", "/stick/diary.logxml", "the stick is gone"}});
    EXPECT_NE(one.find("its entries were saved to a recovery file"), std::string::npos);
    // Each note gives its own block of lines joined by "\r\n", with its message in parentheses
    // after the recovery path.
    EXPECT_NE(one.find("The entries of /stick/diary.logxml are in:\r\n/c/r1.logxml\r\n(the stick is gone)"),
              std::string::npos)
        << one;
    EXPECT_NE(one.find("File, Open Different Diary Log File"), std::string::npos);

    // Two notes switch the wording to the plural, and an empty original path is described as a log
    // without a file name.
    const std::string two = RecoveryNoticeText({{"/c/r1.logxml", "", ""}, {"/c/r2.logxml", "/l.logxml", ""}});
    EXPECT_NE(two.find("recovery files"), std::string::npos);
    EXPECT_NE(two.find("The entries of a Diary Log without a file name are in:\r\n/c/r1.logxml"), std::string::npos);
    EXPECT_NE(two.find("The entries of /l.logxml are in:\r\n/c/r2.logxml"), std::string::npos);
    // With no item-file note, nothing about the item-definition editor appears.
    EXPECT_EQ(two.find("Item Definition"), std::string::npos);

    // Changes of the item-definition editor, alone and beside a log's entries.
    const RecoveryNote items = {"/c/myitems-recovered-1.itemxml", "/u/myitems.itemxml", "", RecoveredKind::ItemFile};
    const RecoveryNote untitled = {"/c/untitled-recovered-1.itemxml", "", "", RecoveredKind::ItemFile};
    const std::string edits = RecoveryNoticeText({items});
    // A notice about item files alone never mentions diary logs.
    EXPECT_EQ(edits.find("Diary Log"), std::string::npos) << edits;
    EXPECT_NE(edits.find("the Item Definition Editor had changes that were not saved, so they were saved to a "
                         "recovery file"),
              std::string::npos)
        << edits;
    EXPECT_NE(edits.find("The changes to /u/myitems.itemxml are in:\r\n/c/myitems-recovered-1.itemxml"),
              std::string::npos);
    EXPECT_NE(edits.find("File, Open Item Definition File"), std::string::npos);
    const std::string both = RecoveryNoticeText({untitled, {"/c/r1.logxml", "/l.logxml", ""}});
    EXPECT_NE(both.find("The entries of /l.logxml are in:\r\n/c/r1.logxml"), std::string::npos) << both;
    // An item-file note with an empty original path is described as a new item definition file.
    EXPECT_NE(both.find("The changes to a new Item Definition File are in:\r\n/c/untitled-recovered-1.itemxml"),
              std::string::npos)
        << both;
}

}  // namespace
