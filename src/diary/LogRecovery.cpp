/*
 * Builds the names of recovery files and of the note file that lists them, keeps that note file
 * one tab-separated line per recovery file, and turns the notes into the message shown at the next
 * start. Escaped and Fields are inverses, so a path holding a tab, backslash or line break comes
 * back from ReadRecoveryNotes as it was given to AddRecoveryNote. AddRecoveryNote rewrites the
 * whole file with the old lines and one new line. The folder and path functions only build text;
 * UnusedRecoveryPath is the one that looks at the file system.
 */
#include "LogRecovery.h"

#include <cstdio>

#include "FileSystem.h"
#include "SpecialFolders.h"

namespace {

const char* const kRecoveredPart = "-recovered";
// The fourth field of an item file's note.
const char* const kItemFileField = "itemxml";
// A name taken this many times in one second is not worth trying further.
constexpr int kMaxNumbered = 1000;

// snprintf never writes past the 8 bytes, so a value wider than expected is cut rather than
// overflowing; 7 gives "07".
std::string TwoDigits(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// yyyy-mm-dd-hhmmss: sorts by time and holds no character a file system or
// a shell could take for something else.
std::string StampOf(TDateTime when)
{
    // For month 3, day 5 and 9:04:07 the part after the year is "-03-05-090407": the date has
    // dashes and the time has none.
    const CivilDateTime t = DecodeDateTime(when);
    return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.hour) +
           TwoDigits(t.minute) + TwoDigits(t.second);
}

// The backslash is doubled as well, so a real backslash followed by 't' ("\\t" once written) can
// never be read back as a tab.
std::string Escaped(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    }
    return out;
}

// The fields of a line, escapes undone.
std::vector<std::string> Fields(const std::string& line)
{
    // The list starts with one empty field, so an empty line yields one empty field and "a\t\tb"
    // yields "a", "", "b".
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// A paragraph per note: what it holds (of its file, or noFile) and where.
std::string Where(const std::vector<const RecoveryNote*>& notes, const std::string& what, const std::string& noFile)
{
    std::string text;
    for (const RecoveryNote* note : notes) {
        text += "\r\n\r\n" + what + (note->originalFile.empty() ? noFile : note->originalFile) + " are in:\r\n" +
                note->recoveredFile;
        if (!note->reason.empty())
            text += "\r\n(" + note->reason + ")";
    }
    return text;
}

}  // namespace

std::vector<std::string> RecoveryFolders(const std::string& configFolder, const std::string& programId)
{
    std::vector<std::string> folders;
    // A configuration folder gets '/' only when it does not already end in one; an empty one is
    // left out.
    if (!configFolder.empty())
        folders.push_back(configFolder.back() == '/' ? configFolder : configFolder + "/");
    const std::string data = platform::UserDataFolder();
    // A data folder that is empty or does not start with '/' is left out, so this entry is always
    // an absolute path.
    if (!data.empty() && data[0] == '/')
        folders.push_back(data + "/" + programId + "/");
    return folders;
}

std::string UnusedRecoveryPath(const std::string& folder, const std::string& name, TDateTime when,
                               const std::string& extension)
{
    // Folder "/c/", name "diary" and ".logxml" give "/c/diary-recovered-<stamp>.logxml"; when that
    // exists, "-2", "-3" and so on are tried before the extension.
    const std::string base = folder + name + kRecoveredPart + "-" + StampOf(when);
    std::string path = base + extension;
    // The loop stops after "-1000" whether or not that name is free, and returns the last name it
    // tried.
    for (int n = 2; n <= kMaxNumbered && platform::GetFileKind(path) != platform::FileKind::Missing; ++n)
        path = base + "-" + std::to_string(n) + extension;
    return path;
}

std::string RecoveryNotesPath(const std::string& folder, const std::string& programId)
{
    return folder + programId + kRecoveredPart + ".txt";
}

bool AddRecoveryNote(const std::string& notesPath, const RecoveryNote& note, std::string& error)
{
    std::string text;
    // Notes not yet told stay; a note file that cannot be read is no reason
    // to lose this one.
    if (platform::GetFileKind(notesPath) == platform::FileKind::File)
        static_cast<void>(platform::ReadRegularFile(notesPath, text));
    // Without the newline, a last line that lacks one would run into the new note.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += Escaped(note.recoveredFile) + "\t" + Escaped(note.originalFile) + "\t" + Escaped(note.reason);
    // A log's note keeps the three fields that notes of logs always had.
    if (note.kind == RecoveredKind::ItemFile)
        text += std::string("\t") + kItemFileField;
    text += "\n";
    // The whole file is written again, earlier notes included.
    return platform::WriteFileSafely(notesPath, text, false, error);
}

std::vector<RecoveryNote> ReadRecoveryNotes(const std::string& notesPath)
{
    std::vector<RecoveryNote> notes;
    std::vector<std::string> lines;
    // A missing or unreadable file gives no notes.
    if (!platform::ReadFileLines(notesPath, lines))
        return notes;
    for (const std::string& line : lines) {
        std::vector<std::string> fields = Fields(line);
        // A line whose first field is empty (a blank line among them) names no recovery file and
        // is skipped.
        if (fields[0].empty())
            continue;
        // Padding to four fields makes fields[3] empty for a three-field log note, so it reads as
        // DiaryLog; any fields past the fourth are dropped.
        fields.resize(4);
        notes.push_back({fields[0], fields[1], fields[2],
                         fields[3] == kItemFileField ? RecoveredKind::ItemFile : RecoveredKind::DiaryLog});
    }
    return notes;
}

bool RemoveRecoveryNotes(const std::string& notesPath)
{
    return platform::DeleteFileEntry(notesPath);
}

std::string RecoveryNoticeText(const std::vector<RecoveryNote>& notes)
{
    std::vector<const RecoveryNote*> logs;
    std::vector<const RecoveryNote*> itemFiles;
    // Notes are split by kind and keep their file order within each group.
    for (const RecoveryNote& note : notes)
        (note.kind == RecoveredKind::ItemFile ? itemFiles : logs).push_back(&note);

    std::string text;
    if (!logs.empty()) {
        text = logs.size() == 1
                   ? "When Tarnwick was last ended from outside (by the end of the desktop session or by "
                     "another program), its Diary Log could not be saved, so its entries were saved to a "
                     "recovery file."
                   : "When Tarnwick was ended from outside (by the end of the desktop session or by another "
                     "program), its Diary Log could not be saved several times, so its entries were saved to "
                     "recovery files.";
        // A log note with no originalFile is named by the fallback text.
        text += Where(logs, "The entries of ", "a Diary Log without a file name");
        text += "\r\n\r\nOpen a recovery file with File, Open Different Diary Log File to go on with its entries, "
                "or save it under the name you want with File, Save Diary Log File As.";
    }
    if (!itemFiles.empty()) {
        // The blank line between the two groups is added only when a paragraph about logs came
        // first.
        if (!text.empty())
            text += "\r\n\r\n";
        text += itemFiles.size() == 1
                    ? "When Tarnwick was last ended, the Item Definition Editor had changes that were not saved, "
                      "so they were saved to a recovery file."
                    : "When Tarnwick was ended, the Item Definition Editor had changes that were not saved several "
                      "times, so they were saved to recovery files.";
        text += Where(itemFiles, "The changes to ", "a new Item Definition File");
        text += "\r\n\r\nOpen a recovery file in the Item Definition Editor (Item Definitions, Launch Item "
                "Definition Editor, then File, Open Item Definition File) and save it under the name you want "
                "with File, Save This Item Definition File As.";
    }
    // With no notes the text is empty.
    return text;
}
