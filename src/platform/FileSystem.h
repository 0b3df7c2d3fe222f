#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// Copies the bytes and permission bits of source to target. With failIfExists
// an existing target is left alone and the copy fails. Copying a file onto
// itself (the same file under any name) changes nothing and succeeds unless
// failIfExists is set.
bool CopyFileContents(const std::string& source, const std::string& target, bool failIfExists);
// Renames source to target without ever replacing an existing target; across
// file systems the file is copied and the source removed.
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
bool ReadRegularFile(const std::string& path, std::string& bytes, int* errorCode = nullptr,
                     std::size_t maxBytes = static_cast<std::size_t>(-1));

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

}  // namespace platform
