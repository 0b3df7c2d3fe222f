/*
 * Resolves the home folder, the XDG base folders and user-dirs.dirs entries to absolute paths
 * without trailing slashes, and maps numeric folder codes onto them. The path lookups give an
 * empty string when no absolute answer is found, and UnderHome passes that on instead of falling
 * back to the root. MakePrivateFolder makes or tightens a folder to mode 0700. FolderOpenToOthers
 * says in words why a folder is not confined to this user.
 */
#include "SpecialFolders.h"

#include <vector>

#include "FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

// A lone "/" is kept: "///" becomes "/" and "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The XDG base-directory rules: an unset, empty or relative value is ignored.
std::string AbsoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::string();
    return WithoutTrailingSlash(value);
}

std::string UnderHome(const char* relative)
{
    const std::string home = HomeFolder();
    // Without a home there is no such folder; never fall back to the root.
    if (home.empty())
        return std::string();
    // A home of "/" gives "/.config", not "//.config".
    return home == "/" ? home + relative : home + "/" + relative;
}

// One value of user-dirs.dirs: "$HOME/..." or an absolute path, in double
// quotes, with backslash escapes.
std::string ParseUserDirValue(const std::string& raw)
{
    std::size_t pos = raw.find_first_not_of(" \t");
    if (pos == std::string::npos || raw[pos] != '"')
        return std::string();
    ++pos;
    std::string path;
    bool relativeToHome = false;
    // "$HOME" counts only as a whole word, so "$HOMEx/..." falls to the absolute-path test and is
    // refused.
    if (raw.compare(pos, 5, "$HOME") == 0 && (pos + 5 >= raw.size() || raw[pos + 5] == '/' || raw[pos + 5] == '"')) {
        relativeToHome = true;
        pos += 5;
    } else if (pos >= raw.size() || raw[pos] != '/') {
        return std::string();
    }
    bool closed = false;
    for (; pos < raw.size(); ++pos) {
        char c = raw[pos];
        if (c == '"') {
            closed = true;
            break;
        }
        // A backslash takes the next byte literally, a quote too, so that quote does not close the
        // value; a backslash at the very end is kept as it is.
        if (c == '\\' && pos + 1 < raw.size())
            c = raw[++pos];
        path += c;
    }
    if (!closed)
        return std::string();
    if (!relativeToHome)
        return WithoutTrailingSlash(path);
    const std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    // With home "/", "$HOME/Docs" stays "/Docs" and a bare "$HOME" gives "/". With home "/home/u",
    // "$HOME/Docs/" gives "/home/u/Docs".
    if (home == "/")
        return path.empty() ? home : WithoutTrailingSlash(path);
    return WithoutTrailingSlash(home + path);
}

}  // namespace

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return WithoutTrailingSlash(home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return WithoutTrailingSlash(pw->pw_dir);
    return std::string();
}

std::string UserConfigFolder()
{
    std::string folder = AbsoluteEnv("XDG_CONFIG_HOME");
    return folder.empty() ? UnderHome(".config") : folder;
}

std::string UserDataFolder()
{
    std::string folder = AbsoluteEnv("XDG_DATA_HOME");
    return folder.empty() ? UnderHome(".local/share") : folder;
}

std::string UserCacheFolder()
{
    std::string folder = AbsoluteEnv("XDG_CACHE_HOME");
    return folder.empty() ? UnderHome(".cache") : folder;
}

std::string XdgUserDir(const std::string& name)
{
    const std::string config = UserConfigFolder();
    if (config.empty())
        return std::string();
    std::vector<std::string> lines;
    if (!ReadFileLines(config + "/user-dirs.dirs", lines))
        return std::string();
    std::string result;
    for (const std::string& line : lines) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // The name is matched as a prefix, and the next non-blank must then be '=', so a line
        // "XDG_DOCUMENTS_DIRX=..." is skipped.
        if (line.compare(start, name.size(), name) != 0)
            continue;
        std::size_t eq = line.find_first_not_of(" \t", start + name.size());
        if (eq == std::string::npos || line[eq] != '=')
            continue;
        // A later line overrides an earlier one, as the shell that sources the file would.
        std::string value = ParseUserDirValue(line.substr(eq + 1));
        // A value that does not parse leaves the earlier result in place instead of clearing it.
        if (!value.empty())
            result = value;
    }
    return result;
}

std::string SpecialFolderPath(int code)
{
    switch (code) {
    case kFolderDocuments: {
        std::string folder = XdgUserDir("XDG_DOCUMENTS_DIR");
        return folder.empty() ? UnderHome("Documents") : folder;
    }
    case kFolderPictures: {
        std::string folder = XdgUserDir("XDG_PICTURES_DIR");
        return folder.empty() ? UnderHome("Pictures") : folder;
    }
    case kFolderAppData:
        return UserConfigFolder();
    case kFolderProfile:
        return HomeFolder();
    case kFolderCommonAppData:
        return UserDataFolder();
    case kFolderProgramFiles:
    case kFolderProgramFilesX86:
        return "/opt";
    default:
        // The system folder, the start menu, favourites, the drives: nothing here.
        return std::string();
    }
}

bool MakePrivateFolder(const std::string& folder, std::string& error)
{
    error.clear();
    const auto fail = [&error, &folder](const std::string& why, int code) {
        error = "The folder '" + folder + "' " + why +
                (code != 0 ? " (" + std::error_code(code, std::generic_category()).message() + ")." : ".");
        return false;
    };
    if (folder.empty() || folder[0] != '/')
        return fail("is not an absolute path", 0);
    // An existing entry of any kind passes here and is judged below. lstat, not stat, is used
    // there, so a symbolic link at the name fails as not a folder instead of being followed.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot be made", errno);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return fail("cannot be reached", errno);
    if (!S_ISDIR(st.st_mode))
        return fail("is not a folder", 0);
    if (st.st_uid != ::geteuid())
        return fail("belongs to another user", 0);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fail("can be written by other users", 0);
    // Group and other write were refused above; chmod drops any remaining extra bits, e.g. 0755 or
    // a setgid 02700 becomes 0700.
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return fail("cannot be made private", errno);
    return true;
}

namespace {

// The group of gid is this user's own: the user's primary group, named as the
// user, with nobody else among its members (a system that gives every user a
// group of their own, and makes folders group-writable for it).
bool IsOwnGroup(gid_t gid)
{
    // The buffers are fixed in size: an entry that does not fit makes getpwuid_r or getgrgid_r
    // fail with ERANGE, which counts as not the user's own group.
    std::vector<char> buffer(16384);
    struct passwd user {};
    struct passwd* userFound = nullptr;
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &userFound) != 0 || !userFound ||
        user.pw_gid != gid)
        return false;
    const std::string userName = user.pw_name;
    std::vector<char> groupBuffer(65536);
    struct group entry {};
    struct group* groupFound = nullptr;
    if (::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 || !groupFound ||
        userName != entry.gr_name)
        return false;
    // An empty member list passes; any member other than the user makes the group shared.
    for (char** member = entry.gr_mem; member && *member; ++member)
        if (userName != *member)
            return false;
    return true;
}

}  // namespace

// An empty string means either a folder that only this user or root controls, or a path that is no
// folder or cannot be looked at. stat follows links, so a link is judged by its target.
std::string FolderOpenToOthers(const std::string& folder)
{
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    // Root-owned folders are accepted. Other-write is checked before group-write, so a folder
    // writable by both reports "every user may write it".
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return "it belongs to another user";
    if ((st.st_mode & S_IWOTH) != 0)
        return "every user may write it";
    // Group-write is tolerated only for the user's own private group, e.g. a 0775 folder whose
    // group is the user's primary group, named after the user.
    if ((st.st_mode & S_IWGRP) != 0 && !IsOwnGroup(st.st_gid))
        return "the users of its group may write it";
    return std::string();
}

}  // namespace platform
