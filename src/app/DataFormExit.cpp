#include "DataFormUnit.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "FileSystem.h"
#include "LogRecovery.h"
#include "Nxutils_win.h"
#include "UserPrompts.h"

// The diary log at the program's exit, its recovery when nobody is there to
// choose another name, and the lock that keeps two copies of the program
// from writing one log.

// ---------------------------------------------------------------------------
// The log at exit

bool TDataForm::SaveLogBeforeExit()
{
    if (!LogModified)
        return true;
    // Whatever fails from here on is what the warning tells.
    Diary.SetErrorText(std::string());
    if (!ExitUnattended && SaveLogIfModified())
        return true;
    // The entries exist nowhere else: the user decides, and may pick another
    // place as often as it takes. An exit asked for from outside meanwhile
    // (its request closes the question) decides for the recovery file.
    for (;;) {
        if (ExitUnattended)
            return SaveLogUnattended();
        if (!LogModified)
            return true;
        const bool again = Prompts().AskYesNo(ExitSaveQuestion());
        if (ExitUnattended)
            continue;
        if (!again) {
            // The user let them go: nothing later in the exit asks again.
            Diary.SetModified(false);
            return false;
        }
        if (SaveLogFileAs())
            return true;
    }
}

std::string TDataForm::ExitSaveQuestion() const
{
    const std::string& reason = Diary.ErrorText();
    const std::string why = reason.empty() ? std::string() : "\r\n\r\n" + reason;
    if (CurrentLogFile.empty())
        return "The Diary Log has changes that have not been saved." + why +
               "\r\n\r\nDo you want to save them now? If you choose No, these changes are lost.";
    return "The Diary Log has changes that could not be saved to " + CurrentLogFile + "." + why +
           "\r\n\r\nDo you want to save them under another name? If you choose No, these changes are lost.";
}

bool TDataForm::SaveLogUnattended()
{
    if (!LogModified)
        return true;
    // Its own file when this run may write it; never a file it could not read.
    if (!Diary.NeedsFileName() && SaveLogFile(CurrentLogFile))
        return true;
    const bool recovered = RecoverLog();
    // Nothing later in the exit may ask for them.
    Diary.SetModified(false);
    return recovered;
}

bool TDataForm::RecoverLog()
{
    std::string reason = Diary.ErrorText();
    if (reason.empty()) {
        const std::string unread = UnreadLogFile();
        reason = !unread.empty() ? "The Diary Log File " + unread + " could not be read, so it was left as it is."
                                 : "The Diary Log has no file yet.";
    }
    std::string failures;
    for (const std::string& folder : RecoveryFolders(ConfigFolder, ProgramIdName)) {
        if (!MakeDirectoryPath(folder)) {
            failures += "\r\nThe folder " + folder + " cannot be made.";
            continue;
        }
        const std::string path = UnusedRecoveryPath(folder, ProgramIdName, NowDateTime());
        MainTree.GetErrorText(true);
        if (!ByDateNode || !MainTree.SaveToXmlFile(ByDateNode, path, true, false)) {
            failures += "\r\n" + MainTree.GetErrorText(true);
            continue;
        }
        std::string noteError;
        const bool noted =
            AddRecoveryNote(RecoveryNotesPath(folder, ProgramIdName), {path, CurrentLogFile, reason}, noteError);
        Prompts().ShowMessage("The Diary Log could not be saved" +
                              (CurrentLogFile.empty() ? std::string() : " to " + CurrentLogFile) + ": " + reason +
                              "\r\nIts entries were saved to " + path + "." +
                              (noted ? std::string() : "\r\n" + noteError));
        return true;
    }
    Prompts().ShowMessage("The Diary Log could not be saved" +
                          (CurrentLogFile.empty() ? std::string() : " to " + CurrentLogFile) + ": " + reason +
                          "\r\nNor could its entries be saved to a recovery file:" + failures);
    return false;
}

void TDataForm::TellAboutRecoveredLogs()
{
    std::vector<RecoveryNote> notes;
    std::vector<std::string> noteFiles;
    for (const std::string& folder : RecoveryFolders(ConfigFolder, ProgramIdName)) {
        const std::string notesPath = RecoveryNotesPath(folder, ProgramIdName);
        const std::vector<RecoveryNote> found = ReadRecoveryNotes(notesPath);
        if (found.empty())
            continue;
        notes.insert(notes.end(), found.begin(), found.end());
        noteFiles.push_back(notesPath);
    }
    if (notes.empty())
        return;
    Prompts().ShowMessage(RecoveryNoticeText(notes));
    // An exit asked for from outside closed the message unread: it comes
    // again at the next start.
    if (PromptsEnded())
        return;
    for (const std::string& notesPath : noteFiles)
        if (!RemoveRecoveryNotes(notesPath))
            Prompts().ShowMessage("The note " + notesPath +
                                  " could not be removed, so the message about recovered entries will come again.");
}

// ---------------------------------------------------------------------------
// The log's lock

namespace {
constexpr std::string_view kLockSuffix = ".lock";
}

std::string TDataForm::LogLockPath(const std::string& path)
{
    // Beside the file the save writes: the target of a link, and one name
    // for every spelling of the path.
    std::error_code error;
    std::string target = std::filesystem::weakly_canonical(std::filesystem::path(path), error).string();
    if (error || target.empty())
        target = platform::ResolveLinks(path);
    return target + std::string(kLockSuffix);
}

bool TDataForm::MayWriteLogFile(const std::string& path, platform::FileLock& lock)
{
    const std::string lockPath = LogLockPath(path);
    if (LogLock.Held() && LogLock.Path() == lockPath)
        return true;
    std::string error;
    switch (lock.Acquire(lockPath, error)) {
    case platform::FileLock::Outcome::Acquired:
        // Only the lock's holder writes the log, so whatever temporary files
        // lie beside it now were left by a save that was cut short.
        if (!platform::RemoveSafeWriteLeftovers(lockPath.substr(0, lockPath.size() - kLockSuffix.size()), error))
            LeftoversProblem = error;
        return true;
    case platform::FileLock::Outcome::HeldElsewhere:
        Diary.SetErrorText("The Diary Log File " + path +
                           " is open in another copy of Tarnwick. Two copies never write one Diary Log: close it "
                           "there first.");
        return false;
    case platform::FileLock::Outcome::Failed:
        break;
    }
    // Whatever stands at the lock's name (a pipe, a folder, a link, another
    // user's file) or keeps the lock from being made could just as well hide
    // another copy that writes the log: without the lock the log stays as it is.
    Diary.SetErrorText(error + " Without its lock the Diary Log File " + path +
                       " counts as open in another copy of Tarnwick, so it is left as it is.");
    return false;
}

void TDataForm::KeepLogFileLock(platform::FileLock& lock, const std::string& path)
{
    if (lock.Held())
        LogLock = std::move(lock);
    else if (LogLock.Path() != LogLockPath(path))
        LogLock.Release();
}
