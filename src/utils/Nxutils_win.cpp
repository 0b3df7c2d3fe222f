// Files and folders of the unit Nxutils_win; its path variables and the
// configuration folder live in Nxutils_win_config.cpp.
#include "Nxutils_win.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "FileSystem.h"
#include "Nxutils_mini.h"

bool FolderExists(const char* path)
{
    return path && platform::GetFileKind(path) == platform::FileKind::Folder;
}

bool FileCopy(const std::string& source, const std::string& target, std::string* error)
{
    return platform::CopyFileContents(source, target, false, error);
}

bool FileMove(const std::string& source, const std::string& target)
{
    return platform::MoveFileNoReplace(source, target);
}

bool FileDelete(const std::string& path)
{
    return platform::DeleteFileEntry(path);
}

bool MakeDirectoryPath(const std::string& path)
{
    // Nothing is made where another user's link leads.
    std::string refusedLink;
    if (!path.empty() && !platform::FolderReachedByOwnLinks(path, refusedLink))
        return false;
    std::string built;
    std::string rest = path;
    if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
        built = "//";
        rest.erase(0, 2);
    } else if (!rest.empty() && rest[0] == '/') {
        // An absolute path must stay absolute.
        built = "/";
        rest.erase(0, 1);
    }
    std::string part;
    while (!rest.empty()) {
        PopField(rest, part, '/');
        if (part.empty())
            continue;
        built += part;
        built += '/';
        if (!FolderExists(built) && !platform::CreateFolder(built)) {
            // Another process may have made it meanwhile.
            if (!FolderExists(built))
                return false;
        }
    }
    return true;
}

bool IsFolderWritable(const std::string& folder)
{
    // A unique name beside the probe's fixed one: a pipe or a link planted
    // at a fixed name would stop the start or have another file cut short.
    return platform::ProbeFolderWritable(folder, "testing_configdir_writability.dat.");
}

bool IsVistaOrLater()
{
    return true;
}

void TimeTToFileTime(int32_t t, FileTimeT* fileTime)
{
    if (!fileTime)
        return;
    const int64_t value = static_cast<int64_t>(t) * 10000000 + 116444736000000000LL;
    fileTime->dwLowDateTime = static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    fileTime->dwHighDateTime = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
}

uint32_t Random32()
{
    static bool seeded = false;
    if (!seeded) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        seeded = true;
    }
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i)
        result |= (static_cast<uint32_t>(std::rand()) & 0xFFu) << (8 * i);
    return result;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    return platform::ReadRegularFile(path, bytes);
}

bool WriteFileSafely(const std::string& path, const std::string& bytes, bool keepBackup, std::string& error)
{
    return platform::WriteFileSafely(path, bytes, keepBackup, error);
}

bool WriteFileSafely(const std::string& path, const platform::FileContentT& content, bool keepBackup,
                     std::string& error)
{
    return platform::WriteFileSafely(path, content, keepBackup, error);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, bool sync)
{
    return platform::WriteFileBytes(path, bytes, sync);
}

bool IsRegularFile(const std::string& path)
{
    return platform::GetFileKind(path) == platform::FileKind::File;
}
