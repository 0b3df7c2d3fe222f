#pragma once

#include <string>
#include <vector>

#include "DateTimeUtil.h"

// When the program is ended from outside (the session's end, SIGTERM,
// another program's exit request) while its diary log cannot be saved,
// nobody is there to pick another name: the entries go to a recovery file,
// "<program>-recovered-<yyyy-mm-dd-hhmmss>.logxml" in the configuration
// folder (or, when that cannot be written, in the user's data folder), and a
// note of it goes to "<program>-recovered.txt" in the same folder. The next
// start tells the user where the entries are and then removes the note, so
// each is told once.
//
// The note file holds one line per recovery file: the recovery file, the log
// it could not be saved to and why, separated by tabs; a backslash, tab, CR
// or LF inside a field is written as \\, \t, \r or \n.

struct RecoveryNote {
    std::string recoveredFile;
    std::string logFile;
    std::string reason;

    bool operator==(const RecoveryNote&) const = default;
};

// The folders a recovery file may go to, in the order they are tried: the
// configuration folder, then "<data folder>/<program>/". Each ends in '/';
// one without a place here is left out.
std::vector<std::string> RecoveryFolders(const std::string& configFolder, const std::string& programId);

// "<folder><program>-recovered-<yyyy-mm-dd-hhmmss>.logxml" for the time, with
// "-2", "-3", ... before the extension where that name is taken already.
std::string UnusedRecoveryPath(const std::string& folder, const std::string& programId, TDateTime when);

// "<folder><program>-recovered.txt"
std::string RecoveryNotesPath(const std::string& folder, const std::string& programId);

// Adds a note to the note file (made when missing) through the safe save.
// False with error saying why when it cannot be written.
bool AddRecoveryNote(const std::string& notesPath, const RecoveryNote& note, std::string& error);
// The notes of the file; none when there is no file or it cannot be read.
std::vector<RecoveryNote> ReadRecoveryNotes(const std::string& notesPath);
// Removes the note file once its notes were told; false when it cannot be.
bool RemoveRecoveryNotes(const std::string& notesPath);

// The message that tells the user where recovered entries are.
std::string RecoveryNoticeText(const std::vector<RecoveryNote>& notes);
