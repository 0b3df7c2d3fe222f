#include "DataFormUnit.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "FileSystem.h"
#include "ItemDefinitionFormUnit.h"
#include "LogRecovery.h"
#include "Nxutils_win.h"
#include "UserPrompts.h"

// The diary log at the program's exit, its recovery when nobody is there to
// choose another name, the item-definition editor's changes that the exit
// would lose, and the lock that keeps two copies of the program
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

std::string TDataForm::WriteRecoveryFile(const std::string& name, const std::string& extension, RecoveryNote note,
                                         const RecoveryWriter& write, std::string& problems)
{
    for (const std::string& folder : RecoveryFolders(ConfigFolder, ProgramIdName)) {
        if (!MakeDirectoryPath(folder)) {
            problems += "\r\nThe folder " + folder + " cannot be made.";
            continue;
        }
        const std::string path = UnusedRecoveryPath(folder, name, NowDateTime(), extension);
        std::string why;
        if (!write(path, why)) {
            problems += "\r\n" + why;
            continue;
        }
        // One note file for every kind of recovery file, read at the next start.
        note.recoveredFile = path;
        std::string noteError;
        problems = AddRecoveryNote(RecoveryNotesPath(folder, ProgramIdName), note, noteError)
                       ? std::string()
                       : "\r\n" + noteError;
        return path;
    }
    return std::string();
}

bool TDataForm::RecoverLog()
{
    std::string reason = Diary.ErrorText();
    if (reason.empty()) {
        const std::string unread = UnreadLogFile();
        reason = !unread.empty() ? "The Diary Log File " + unread + " could not be read, so it was left as it is."
                                 : "The Diary Log has no file yet.";
    }
    const std::string head = "The Diary Log could not be saved" +
                             (CurrentLogFile.empty() ? std::string() : " to " + CurrentLogFile) + ": " + reason;
    std::string problems;
    const std::string path = WriteRecoveryFile(
        ProgramIdName, ".logxml", {std::string(), CurrentLogFile, reason, RecoveredKind::DiaryLog},
        [this](const std::string& target, std::string& why) {
            MainTree.GetErrorText(true);
            if (ByDateNode && MainTree.SaveToXmlFile(ByDateNode, target, true, false))
                return true;
            why = MainTree.GetErrorText(true);
            return false;
        },
        problems);
    if (path.empty()) {
        Prompts().ShowMessage(head + "\r\nNor could its entries be saved to a recovery file:" + problems);
        return false;
    }
    Prompts().ShowMessage(head + "\r\nIts entries were saved to " + path + "." + problems);
    return true;
}

bool TDataForm::RecoverItemDefinitionChanges()
{
    TItemDefinitionForm* editor = ItemDefinitionForm;
    if (!editor || !editor->Modified)
        return true;
    const std::string file = editor->CurrentFile == kItemDefsTempFileName ? std::string() : editor->CurrentFile;
    // "myitems.itemxml" gives "myitems-recovered-<time>.itemxml"; a file
    // never saved has no name of its own.
    std::string name = file.substr(file.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    if (name.empty())
        name = "untitled";
    const std::string head = "The Item Definition Editor had changes that were not saved" +
                             (file.empty() ? std::string() : " to " + file) + " when Tarnwick was ended.";
    std::string problems;
    const std::string path = WriteRecoveryFile(
        name, ".itemxml", {std::string(), file, std::string(), RecoveredKind::ItemFile},
        [editor](const std::string& target, std::string& why) { return editor->WriteTree(target, why); }, problems);
    // Nothing later in the exit may ask for them.
    editor->Modified = false;
    if (path.empty()) {
        // Lost: the user is told now, if there.
        Prompts().ShowMessage(head + "\r\nNor could they be saved to a recovery file:" + problems);
        return false;
    }
    // Kept: the next start tells where; the exit waits on nobody for it.
    TellOnStandardError(head + "\r\nThey were saved to " + path + "." + problems);
    return true;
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
    // Beside the file the save writes: the target of a link of the user's
    // own (another user's link is never followed, for the lock either), and
    // one name for every spelling of the folder.
    std::string target;
    std::string refusedLink;
    if (!platform::ResolveOwnLinks(path, target, refusedLink))
        target = path;
    const std::filesystem::path file(target);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(file.parent_path(), error);
    if (!error && !folder.empty() && file.has_filename())
        target = (folder / file.filename()).string();
    return target + std::string(kLockSuffix);
}

bool TDataForm::MayWriteLogFile(const std::string& path, platform::FileLock& lock)
{
    std::string target;
    std::string refusedLink;
    if (!platform::ResolveOwnLinks(path, target, refusedLink)) {
        Diary.SetErrorText("The symbolic link '" + refusedLink +
                           "' belongs to another user, so it is not followed. Without its lock the Diary Log File " +
                           path + " counts as open in another copy of Tarnwick, so it is left as it is.");
        return false;
    }
    const std::string lockPath = LogLockPath(path);
    if (LogLock.Held() && LogLock.Path() == lockPath)
        return true;
    std::string error;
    switch (lock.Acquire(lockPath, error)) {
    case platform::FileLock::Outcome::Acquired:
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

bool TDataForm::HoldsLogLock(const std::string& path) const
{
    return !path.empty() && LogLock.Held() && LogLock.Path() == LogLockPath(path);
}

bool TDataForm::MayWriteBesideCurrentLog()
{
    if (HoldsLogLock(CurrentLogFile))
        return true;
    // A file there that this copy holds no lock of is another copy's, or one
    // this run could not read: what lies beside it is not this copy's to write.
    if (platform::GetFileKind(CurrentLogFile) != platform::FileKind::Missing)
        return false;
    // A log with no file yet (the default log before its first entry) is
    // this copy's to claim. Whatever keeps the lock from being taken is told
    // by the log's own save, not here.
    const std::string saveError = Diary.ErrorText();
    platform::FileLock lock;
    const bool taken = MayWriteLogFile(CurrentLogFile, lock);
    Diary.SetErrorText(saveError);
    if (taken)
        KeepLogFileLock(lock, CurrentLogFile);
    return taken;
}

void TDataForm::RemoveLeftoversBesideLog(const std::string& path)
{
    if (!HoldsLogLock(path))
        return;
    // Only the lock's holder writes the log and its statistics file, so
    // temporary files of theirs beside them now were left by saves cut short.
    const std::string& lockPath = LogLock.Path();
    for (const std::string& file : {lockPath.substr(0, lockPath.size() - kLockSuffix.size()),
                                    StatsFileNameFor(path, ConfigFolder)}) {
        std::string error;
        if (!platform::RemoveSafeWriteLeftovers(file, error))
            LeftoversProblem += (LeftoversProblem.empty() ? "" : " ") + error;
    }
}
