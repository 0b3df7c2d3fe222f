#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// POSIX file operations behind the utility library's file helpers.
namespace platform {

enum class FileKind { Missing, File, Folder, Other };

// What the path names, following symbolic links.
FileKind GetFileKind(const std::string& path);

// What tells one state of a file from another without reading it: which file
// it is (device and inode, symbolic links followed), its size and the time of
// its last change to the nanosecond. A file written anew, replaced or touched
// gets another stamp.
struct FileStamp {
    // False when the path could not be looked at (missing, no access).
    bool valid = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp GetFileStamp(const std::string& path);

// Copies the bytes of source, a regular file (anything else fails at once, a
// FIFO too), to target; a new target gets the permission bits of source.
// Without failIfExists the copy is the safe save of target (WriteFileSafely:
// a link at the name, or on the way to its folder, is followed only when it
// is the user's own or root's; an existing target keeps its permission bits).
// With failIfExists target is made anew (exclusive create: nothing at the
// name is opened, no link followed, and the copy fails when anything is
// there; a folder reached through another user's link is refused), and a
// copy that fails midway removes it again. Copying a file onto itself (the
// same file under any name) changes nothing and succeeds unless failIfExists
// is set. On failure error (when given) says why, in the safe save's words.
bool CopyFileContents(const std::string& source, const std::string& target, bool failIfExists,
                      std::string* error = nullptr);
// Renames source to target without ever replacing an existing target (nor
// following a link there, nor another user's link on the way to its folder);
// across file systems the file is copied and the source removed.
bool MoveFileNoReplace(const std::string& source, const std::string& target);
// Removes a file (never a folder).
bool DeleteFileEntry(const std::string& path);
bool CreateFolder(const std::string& path);

// Reads a whole file into bytes. Only a regular file is read: the open never
// waits (a FIFO or device where a file is expected fails at once instead of
// blocking the program), and anything that is not a regular file, or a file
// larger than maxBytes, fails. On failure bytes is left empty and errorCode
// (when given) holds the errno of the cause (EINVAL: not a regular file,
// EFBIG: too large).
// A little room is kept past the end of bytes, so that a caller can add a
// terminator or padding without copying the text again.
bool ReadRegularFile(const std::string& path, std::string& bytes, int* errorCode = nullptr,
                     std::size_t maxBytes = static_cast<std::size_t>(-1));
constexpr std::size_t kReadRoom = 16;

// Reads a regular file as ReadRegularFile does and splits it at each LF (the
// LF dropped, a CR kept); a last line without an LF counts, an empty text
// after the last LF does not. False (no lines) when the file cannot be read.
bool ReadFileLines(const std::string& path, std::vector<std::string>& lines);

// Writes the whole byte string, checking every write; with sync the data is
// on the disk before the file is closed.
bool WriteFileBytes(const std::string& path, const std::string& bytes, bool sync);
// rename(2): replaces target atomically.
bool ReplaceFile(const std::string& source, const std::string& target);
bool HardLink(const std::string& source, const std::string& target);
// fsync of the folder holding path.
bool SyncFolderOf(const std::string& path);
// Follows symbolic links to the final target; the path itself when it is none
// (or when the link cannot be read). A dangling link gives its target path.
std::string ResolveLinks(const std::string& path);
// As ResolveLinks, but follows only links that belong to the user running the
// program or to root, at the name and on the way to its folder (and to the
// folder of every link it follows, FolderReachedByOwnLinks): false for any
// other, which refusedLink then names.
bool ResolveOwnLinks(const std::string& path, std::string& target, std::string& refusedLink);
// Whether every symbolic link on the way to folder (a relative path is taken
// from the working folder), and on the way to what each of them names,
// belongs to the user running the program or to root. False for the first
// that belongs to anyone else, which refusedLink then names: another user who
// replaced a folder with a link, in a parent folder they can write, would
// have this user's files written wherever they point it. A part of the path
// that is not there ends the walk (true): what is made there is the user's own.
bool FolderReachedByOwnLinks(const std::string& folder, std::string& refusedLink);

// Replaces the file at path by bytes so that, whenever the program is killed
// or the machine stops, path names one complete file, the old or the new one:
// 1. the bytes go to a new file "<name>.tmp.XXXXXX" of a unique name in the
//    same folder (so two writers never share one), every write checked, then
//    fsync and close;
// 2. with keepBackup, the previous file becomes "<name>.bak": a second name
//    of it (a copy where the file system has no hard links) is made under a
//    unique temporary name and renamed over the old backup, so that a backup
//    exists at every moment;
// 3. the temporary file is renamed over the name, and the folder synced.
// A name that is a symbolic link gets its target written when the link is the
// user's own or root's (ResolveOwnLinks), and is refused otherwise, as is a
// name whose folder is reached through another user's link; the file
// keeps its permission bits; a name that exists but is no regular file is
// refused. On failure the file and its backup are as they were, no temporary
// file stays behind, and error holds why (with the system's reason, e.g. "No
// space left on device"); on success error is empty.
bool WriteFileSafely(const std::string& path, const std::string& bytes, bool keepBackup, std::string& error);

// Removes what saves of the file at path that were cut short (the program
// killed) left beside it: the regular files of this user's named exactly as
// WriteFileSafely names its temporary files, "<name>.tmp.XXXXXX" and
// "<name>.tmpbak.XXXXXX" (six letters or digits), of the file a link of the
// user's own names. Links, folders and other users' files are left alone, and
// so is every temporary file while this process is saving the file. Only the
// holder of the file's lock may call it. False, with error saying which file
// stayed and why, when one could not be removed.
bool RemoveSafeWriteLeftovers(const std::string& path, std::string& error);

// Whether a file can be made in folder: a new file of a unique name
// "<folder>/<namePrefix>XXXXXX" is made (exclusive create, so no link is
// followed and nothing already there is opened), written, closed and removed.
// A folder reached through another user's link (FolderReachedByOwnLinks) is
// never written in, so it counts as one that cannot be written.
bool ProbeFolderWritable(const std::string& folder, const std::string& namePrefix);

// The content of a file made while it is written, so that a large file is
// never held whole in memory: it hands its bytes, piece by piece, to write,
// which gives false once a write failed (the content should stop then). It
// gives false to stop the save; unless a write failed, it refuses the save,
// and refusal says why.
using FileWriteT = std::function<bool(const char* data, std::size_t size)>;
using FileContentT = std::function<bool(const FileWriteT& write, std::string& refusal)>;

// The same safe save with the content made into the temporary file. A
// refused content changes nothing either, and error is then its refusal.
bool WriteFileSafely(const std::string& path, const FileContentT& content, bool keepBackup, std::string& error);

// For tests only: called at each step of WriteFileSafely, so a test can kill
// the process or disturb the folder right there. Null (the default) for none.
enum class SafeWriteStep {
    TemporaryWritten,  // the new content is on disk under its temporary name
    BackupStaged,      // the previous file also has its temporary backup name
    BackupReplaced,    // "<name>.bak" holds the previous file
};
using SafeWriteHook = void (*)(SafeWriteStep step, const std::string& temporary);
void SetSafeWriteHookForTests(SafeWriteHook hook);

}  // namespace platform
