#include "LogRecovery.h"

#include <cstdio>

#include "FileSystem.h"
#include "SpecialFolders.h"

namespace {

const char* const kRecoveredPart = "-recovered";
const char* const kLogExtension = ".logxml";
// A name taken this many times in one second is not worth trying further.
constexpr int kMaxNumbered = 1000;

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
    const CivilDateTime t = DecodeDateTime(when);
    return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.hour) +
           TwoDigits(t.minute) + TwoDigits(t.second);
}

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

}  // namespace

std::vector<std::string> RecoveryFolders(const std::string& configFolder, const std::string& programId)
{
    std::vector<std::string> folders;
    if (!configFolder.empty())
        folders.push_back(configFolder.back() == '/' ? configFolder : configFolder + "/");
    const std::string data = platform::UserDataFolder();
    if (!data.empty() && data[0] == '/')
        folders.push_back(data + "/" + programId + "/");
    return folders;
}

std::string UnusedRecoveryPath(const std::string& folder, const std::string& programId, TDateTime when)
{
    const std::string base = folder + programId + kRecoveredPart + "-" + StampOf(when);
    std::string path = base + kLogExtension;
    for (int n = 2; n <= kMaxNumbered && platform::GetFileKind(path) != platform::FileKind::Missing; ++n)
        path = base + "-" + std::to_string(n) + kLogExtension;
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
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += Escaped(note.recoveredFile) + "\t" + Escaped(note.logFile) + "\t" + Escaped(note.reason) + "\n";
    return platform::WriteFileSafely(notesPath, text, false, error);
}

std::vector<RecoveryNote> ReadRecoveryNotes(const std::string& notesPath)
{
    std::vector<RecoveryNote> notes;
    std::vector<std::string> lines;
    if (!platform::ReadFileLines(notesPath, lines))
        return notes;
    for (const std::string& line : lines) {
        std::vector<std::string> fields = Fields(line);
        if (fields[0].empty())
            continue;
        fields.resize(3);
        notes.push_back({fields[0], fields[1], fields[2]});
    }
    return notes;
}

bool RemoveRecoveryNotes(const std::string& notesPath)
{
    return platform::DeleteFileEntry(notesPath);
}

std::string RecoveryNoticeText(const std::vector<RecoveryNote>& notes)
{
    std::string text = notes.size() == 1
                           ? "When Tarnwick was last ended from outside (by the end of the desktop session or by "
                             "another program), its Diary Log could not be saved, so its entries were saved to a "
                             "recovery file."
                           : "When Tarnwick was ended from outside (by the end of the desktop session or by another "
                             "program), its Diary Log could not be saved several times, so its entries were saved to "
                             "recovery files.";
    for (const RecoveryNote& note : notes) {
        text += "\r\n\r\nThe entries of " + (note.logFile.empty() ? std::string("a Diary Log without a file name")
                                                                   : note.logFile) +
                " are in:\r\n" + note.recoveredFile;
        if (!note.reason.empty())
            text += "\r\n(" + note.reason + ")";
    }
    text += "\r\n\r\nOpen a recovery file with File, Open Different Diary Log File to go on with its entries, "
            "or save it under the name you want with File, Save Diary Log File As.";
    return text;
}
