#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"

// ---- files and folders ------------------------------------------------------

// True when the path names a folder; a trailing separator is allowed.
bool FolderExists(const char* path);
inline bool FolderExists(const std::string& path) { return FolderExists(path.c_str()); }
// Copies source over target (an existing target is replaced), through the
// safe save (platform::CopyFileContents): a link at the target's name, or on
// the way to its folder, is followed only when it is the user's own or
// root's. Copying a file onto itself leaves it untouched and succeeds. On
// failure error (when given) says why.
bool FileCopy(const std::string& source, const std::string& target, std::string* error = nullptr);
// Moves or renames a file; never replaces an existing target.
bool FileMove(const std::string& source, const std::string& target);
bool FileDelete(const std::string& path);
// Creates every missing level of a folder path; an absolute path stays
// absolute. A path with another user's link on it is refused
// (platform::FolderReachedByOwnLinks), and nothing is made.
bool MakeDirectoryPath(const std::string& path);
// Creates, writes and removes a probe file of a new, unique name in the folder
// ("testing_configdir_writability.dat.XXXXXX"); false for a folder reached
// through another user's link.
bool IsFolderWritable(const std::string& folder);
bool IsVistaOrLater();

struct FileTimeT {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};
void TimeTToFileTime(int32_t t, FileTimeT* fileTime);
uint32_t Random32();

// Reads a whole file; only a regular file, and never waiting on a FIFO or a
// device (platform::ReadRegularFile). False and empty bytes otherwise.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// ---- durable writes ---------------------------------------------------------

// The safe save of the files the program keeps: see platform::WriteFileSafely.
bool WriteFileSafely(const std::string& path, const std::string& bytes, bool keepBackup, std::string& error);
// The same with the content made while it is written (platform::FileContentT).
bool WriteFileSafely(const std::string& path, const platform::FileContentT& content, bool keepBackup,
                     std::string& error);

// Writes bytes to path (created or truncated), checking every write; with
// sync, the data reaches the disk (fsync) before the file is closed. For a
// file nobody else reads while it is written (the benchmarks' fixtures): the
// files the program keeps go through WriteFileSafely.
bool WriteWholeFile(const std::string& path, const std::string& bytes, bool sync);
// True when path names a regular file (following links).
bool IsRegularFile(const std::string& path);

// ---- path variables ---------------------------------------------------------

// Folder codes of the special-folder table (the values the program always used).
enum SpecialFolderId {
    CSIDL_PERSONAL = 5,
    CSIDL_FAVORITES = 6,
    CSIDL_STARTMENU = 11,
    CSIDL_DRIVES = 17,
    CSIDL_APPDATA = 26,
    CSIDL_COMMON_APPDATA = 35,
    CSIDL_SYSTEM = 37,
    CSIDL_PROGRAM_FILES = 38,
    CSIDL_MYPICTURES = 39,
    CSIDL_PROFILE = 40,
    CSIDL_PROGRAM_FILESX86 = 42,
};

// %NAME% environment expansion, then ExpandSpecialFolders.
std::string ExpandPathVariables(const char* source);
// The program's special-folder tokens, then %APPDIR% and %APPDRIVE%.
void ExpandSpecialFolders(std::string& text);
bool ReplaceEnvironmentVariable(std::string& text, const char* token);
bool ReplaceSpecialFolderVariable(std::string& text, const char* token, int csidl, int fallbackCsidl);
// The folder's path (no trailing separator) + suffix; suffix alone when there is none.
std::string GetShellFolderPath(int csidl, const char* suffix);
bool ExpandAppDirVariables(std::string& text);

// ---- configuration folder ---------------------------------------------------

// A folder that the choice of the configuration folder passed over, or ended
// with, because a symbolic link of another user is on the way to it.
struct RefusedConfigFolder {
    std::string folder;
    std::string link;

    bool operator==(const RefusedConfigFolder&) const = default;
};

// With refused given, it lists the folders passed over (or ended with) for
// another user's link on the way to them, in the order they were tried.
bool NX_GetConfigDirectory(std::string exeDir, std::string& configDir, bool allowCreate,
                           const std::string& programId, const std::string& defaultSubdir, bool& portable,
                           std::vector<RefusedConfigFolder>* refused = nullptr);
// The configuration folder of a copy that is neither portable nor told of
// another folder: defaultSubdir in the documents folder, with a trailing '/'.
std::string StandardConfigFolder(const std::string& defaultSubdir);
bool ReadConfigKey(const std::string& file, const std::string& key, std::string& value);
// Copies srcDir's fileName into destDir unless a file of that name is there
// (FileCopy); on failure error (when given) says why.
bool CopyFileIntoConfigFolder(std::string srcDir, const std::string& fileName, std::string destDir, bool createDir,
                              std::string* error = nullptr);
bool RemoveVirtualStoreCopy(const std::string& path);
