#pragma once

#include <string>
#include <vector>

#include "DateTimeUtil.h"

// When the program is ended from outside (the session's end, SIGTERM,
// another program's exit request) while its diary log cannot be saved,
// nobody is there to pick another name: the entries go to a recovery file,
// "<program>-recovered-<yyyy-mm-dd-hhmmss>.logxml" in the configuration
// folder (or, when that cannot be written, in the user's data folder), and a
// note of it goes to "<program>-recovered.txt" in the same folder. Changes
// the item-definition editor holds when the program ends go the same way, to
// "<item file name>-recovered-<yyyy-mm-dd-hhmmss>.itemxml". The next start
// tells the user where they are and then removes the note, so each is told
// once.
//
// The note file holds one line per recovery file: the recovery file, the
// file it could not be saved to and why, separated by tabs, and for an item
// file a fourth field "itemxml"; a backslash, tab, CR or LF inside a field
// is written as \\, \t, \r or \n.

enum class RecoveredKind { DiaryLog, ItemFile };

struct RecoveryNote {
    std::string recoveredFile;
    // The log or item file whose content it holds; empty when it had none.
    std::string originalFile;
    std::string reason;
    RecoveredKind kind = RecoveredKind::DiaryLog;

    bool operator==(const RecoveryNote&) const = default;
};

// The folders a recovery file may go to, in the order they are tried: the
// configuration folder, then "<data folder>/<program>/". Each ends in '/';
// one without a place here is left out.
std::vector<std::string> RecoveryFolders(const std::string& configFolder, const std::string& programId);

// "<folder><name>-recovered-<yyyy-mm-dd-hhmmss><extension>" for the time,
// with "-2", "-3", ... before the extension where that name is taken already.
std::string UnusedRecoveryPath(const std::string& folder, const std::string& name, TDateTime when,
                               const std::string& extension = ".logxml");

// "<folder><program>-recovered.txt"
std::string RecoveryNotesPath(const std::string& folder, const std::string& programId);

// Adds a note to the note file (made when missing) through the safe save.
// False with error saying why when it cannot be written.
bool AddRecoveryNote(const std::string& notesPath, const RecoveryNote& note, std::string& error);
// The notes of the file; none when there is no file or it cannot be read.
std::vector<RecoveryNote> ReadRecoveryNotes(const std::string& notesPath);
// Removes the note file once its notes were told; false when it cannot be.
bool RemoveRecoveryNotes(const std::string& notesPath);

// The message that tells the user where recovered entries and item files are.
std::string RecoveryNoticeText(const std::vector<RecoveryNote>& notes);
