#include "Nxutils_gxu.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DirectoryListing.h"
#include "Nxutils.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"

namespace {

// Pieces are at most this long; a tag pair split across two pieces is not found.
constexpr std::size_t kPieceSize = 1023;

bool FindTagValue(const std::string& piece, const std::string& openTag, const std::string& closeTag, std::string& value)
{
    const std::size_t open = piece.find(openTag);
    const std::size_t close = piece.find(closeTag);
    if (open == std::string::npos || close == std::string::npos || close <= open)
        return false;
    const std::size_t start = open + openTag.size();
    if (close < start)
        return false;
    value = piece.substr(start, close - start);
    return true;
}

}  // namespace

bool ReadUpdateInfo(const std::string& folder, std::string& webPage, std::string& localVersion, std::string& versionFileRemote)
{
    const std::string path = FindUpdateInfoFile(folder);
    if (path.empty())
        return false;
    return ParseUpdateInfoFile(path, webPage, localVersion, versionFileRemote);
}

std::string FindUpdateInfoFile(const std::string& folder)
{
    std::vector<platform::DirectoryEntry> entries = platform::ListDirectory(folder, "*.gxupdate");
    std::vector<std::string> names;
    for (const auto& entry : entries)
        if (!entry.isFolder)
            names.push_back(entry.name);
    if (names.empty())
        return std::string();
    // The listing's own order depends on the file system; by name it is stable.
    std::sort(names.begin(), names.end());
    return folder + "/" + names.front();
}

bool ParseUpdateInfoFile(const std::string& path, std::string& webPage, std::string& version, std::string& versionFileRemote)
{
    webPage.clear();
    version.clear();
    versionFileRemote.clear();

    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;

    bool haveWebPage = false;
    std::string piece;
    for (;;) {
        piece.clear();
        int c = 0;
        while (piece.size() < kPieceSize && (c = std::fgetc(file)) != EOF) {
            piece += static_cast<char>(c);
            if (c == '\n')
                break;
        }
        if (piece.empty())
            break;
        std::string value;
        if (FindTagValue(piece, "<WebPage>", "</WebPage>", value)) {
            webPage = value;
            haveWebPage = true;
        }
        if (FindTagValue(piece, "<VersionFileRemote>", "</VersionFileRemote>", value))
            versionFileRemote = value;
        if (FindTagValue(piece, "<Version>", "</Version>", value))
            version = value;
        if (std::ferror(file))
            break;
    }
    std::fclose(file);
    return haveWebPage;
}

namespace {

// The tool's folder of redirect files, with its trailing '/'; empty when the
// machine has no common application data folder.
std::string RedirectFolder()
{
    // Expanded alone first: without such a folder the token expands to
    // nothing, and the file must not land at the file system's root.
    std::string root = "%COMMONAPPDATA%";
    ExpandSpecialFolders(root);
    if (root.empty() || root[0] != '/' || root == "%COMMONAPPDATA%")
        return std::string();
    std::string base = "%COMMONAPPDATA%/Halvane/GxUpdater/";
    ExpandSpecialFolders(base);
    return base + "RedirectFiles/";
}

}  // namespace

std::string UpdaterRedirectFilePath(const std::string& name)
{
    const std::string folder = RedirectFolder();
    if (folder.empty())
        return std::string();
    return folder + name + ".gxupdateredirect";
}

bool WriteUpdaterRedirectFile(const std::string& name, const std::string& programDir)
{
    const std::string folder = RedirectFolder();
    if (folder.empty() || !MakeDirectoryPath(folder))
        return false;
    const std::string path = folder + name + ".gxupdateredirect";

    std::string content = programDir;
    RemoveTrailingSlash(content);

    const std::string temp = path + ".tmp";
    if (!WriteWholeFile(temp, content, true) || !FileReplace(temp, path)) {
        UnlinkFile(temp);
        return false;
    }
    return true;
}
