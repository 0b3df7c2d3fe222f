/*
 * Finds item-definition files by walking folder trees and keeps them in NxConfigManager's entry
 * list, each with a display name and a duplicate flag. ScanItemDefinitionFolders sets the mask,
 * the naming and the folder, then calls Rescan, which goes through ScanFolder into the recursive
 * ScanFolderOnce. Every matching file reaches AddFile, which builds a ConfigEntry and flags it
 * when an entry already listed has the same name. The set of walked folders lives in the manager
 * and is emptied only together with the entries. The free functions at the end read the finished
 * list for the options dialog and the reload.
 */
#include "NxConfigManager.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <utility>

#include "DirectoryListing.h"

namespace {

using FolderId = std::pair<unsigned long long, unsigned long long>;  // device, inode

char UpperAscii(char c)
{
    // Only ASCII a–z change; every other byte, UTF-8 bytes included, is left as it is.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// upper must already be upper case: "junk", "Junk" and "JUNK" all match "JUNK".
bool EqualsUpperAscii(const std::string& name, const std::string& upper)
{
    if (name.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (UpperAscii(name[i]) != upper[i])
            return false;
    return true;
}

bool IsSlash(char c)
{
    return c == '/' || c == '\\';
}

void ScanFolderOnce(NxConfigManager& manager, std::string folder, const std::string& mask, bool recursive,
                    std::set<FolderId>& visited)
{
    // An unset folder would otherwise read as the file system's root.
    if (folder.empty())
        return;
    // The trailing slash is dropped so the joined paths below never hold "//"; "/" alone becomes
    // empty and is listed as "/".
    if (IsSlash(folder.back()))
        folder.pop_back();
    const std::string listed = folder.empty() ? std::string("/") : folder;

    // Both a link back up the tree and a folder reached twice through links
    // would be walked again and again; identity, not path text, tells them.
    struct stat info;
    if (stat(listed.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // insert reports false for a folder already walked since the last clear, and that folder is
    // skipped.
    if (!visited.insert(FolderId(info.st_dev, info.st_ino)).second)
        return;

    // Everything is listed with "*", because the sub-folders are needed too; the mask is applied
    // to files only, below.
    std::vector<platform::DirectoryEntry> items = platform::ListDirectory(listed, "*");
    // The file system's order differs between machines; the options list and
    // the merge order should not.
    std::sort(items.begin(), items.end(),
              [](const platform::DirectoryEntry& a, const platform::DirectoryEntry& b) { return a.name < b.name; });

    // A folder's own files are added before any of its sub-folders is walked.
    for (const platform::DirectoryEntry& item : items)
        if (!item.isFolder && platform::WildcardMatch(item.name, mask))
            manager.AddFile(folder + "/" + item.name);

    if (!recursive)
        return;
    for (const platform::DirectoryEntry& item : items)
        if (item.isFolder && !IsSkippedItemSubfolder(item.name))
            ScanFolderOnce(manager, folder + "/" + item.name, mask, true, visited);
}

}  // namespace

// ---- ConfigEntry --------------------------------------------------------------

ConfigEntry::ConfigEntry(const std::string& path, bool relativeNames, const std::string& baseFolder)
    : displayName(MakeDisplayName(path, relativeNames, baseFolder)), fullPath(path)
{
}

// Relative with base "/items/": "/items/Sports/run.itemxml" gives "Sports/run.itemxml". Not
// relative: "/x/my.items.itemxml" gives "my".
std::string ConfigEntry::MakeDisplayName(const std::string& path, bool relative, const std::string& baseFolder)
{
    if (relative) {
        // The walk drops a trailing slash of the folder; the names must not
        // depend on whether it was there.
        std::string base = baseFolder;
        if (!base.empty() && IsSlash(base.back()))
            base.pop_back();
        if (path.compare(0, base.size(), base) != 0)
            return path;
        std::string rest = path.substr(base.size());
        if (!rest.empty() && IsSlash(rest.front()))
            rest.erase(0, 1);
        return rest;
    }
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name is cut at its first dot, so "a.b.itemxml" gives "a"; a name that starts with a dot
    // leaves nothing, and the whole path is used.
    name = name.substr(0, name.find('.'));
    return name.empty() ? path : name;
}

// ---- NxConfigManager ----------------------------------------------------------

NxConfigManager::~NxConfigManager()
{
    // ClearEntries also empties the set of walked folders.
    ClearEntries();
}

void NxConfigManager::Rescan(bool clearFirst)
{
    if (clearFirst)
        ClearEntries();
    // The walk always starts at the folder last given to SetFolder, uses the current mask and goes
    // into sub-folders.
    const std::string start = folder;
    ScanFolder(start, fileMask, true);
}

void NxConfigManager::ScanFolder(const std::string& scanFolder, const std::string& mask, bool recursive)
{
    ScanFolderOnce(*this, scanFolder, mask, recursive, walkedFolders_);
}

void NxConfigManager::AddFile(const std::string& path)
{
    // The display name is made against the folder set now, so files of the user's folder are named
    // relative to it.
    auto entry = std::make_unique<ConfigEntry>(path, relativeNames, folder);
    // The check runs before the push, so only entries already listed are compared: the first file
    // found keeps the name and later ones are flagged.
    entry->isDuplicate = IsDuplicateDisplayName(entry.get());
    entries.push_back(std::move(entry));
}

bool NxConfigManager::IsDuplicateDisplayName(const ConfigEntry* entry) const
{
    for (const auto& other : entries)
        if (other.get() != entry && other->displayName == entry->displayName)
            return true;
    return false;
}

void NxConfigManager::ClearEntries()
{
    // With the walked set emptied, the next Rescan may walk the same folders again.
    entries.clear();
    walkedFolders_.clear();
}

// ---- the reload's pieces ------------------------------------------------------

bool IsSkippedItemSubfolder(const std::string& name)
{
    // Skipping "." and ".." keeps the walk from going back into the folder itself or up to its
    // parent.
    return name == "." || name == ".." || EqualsUpperAscii(name, "JUNK") || name == "old"
        || name.find("disabled") != std::string::npos || name.find("backup") != std::string::npos;
}

void ScanItemDefinitionFolders(NxConfigManager& manager, const std::string& coreFolder,
                               const std::string& userFolder)
{
    // Rescan(true) empties the list and the walked set, so the program's files are listed first.
    manager.SetFileMask("*.itemxml");
    manager.relativeNames = true;
    manager.SetFolder(coreFolder);
    manager.Rescan(true);
    // When the two folders are one folder under different text, the second Rescan finds its
    // identity already in the walked set and lists nothing again.
    if (userFolder != coreFolder) {
        manager.SetFolder(userFolder);
        // Without clearing, a user file with the same display name as a program file is flagged
        // duplicate, so the program's file is the one kept.
        manager.Rescan(false);
    }
}

bool IsItemFileExcluded(const std::string& displayName, const std::vector<std::string>& excludedLines)
{
    // A line counts as a substring: "run" excludes "Sports/running.itemxml".
    for (const std::string& line : excludedLines)
        if (!line.empty() && displayName.find(line) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> ItemFileListNames(const NxConfigManager& manager)
{
    std::vector<std::string> names;
    for (const auto& entry : manager.entries)
        if (!entry->isDuplicate)
            names.push_back(entry->displayName);
    return names;
}

std::vector<std::string> ItemFilesToLoad(const NxConfigManager& manager, const std::vector<std::string>& excludedLines)
{
    std::vector<std::string> paths;
    for (const auto& entry : manager.entries)
        if (!entry->isDuplicate && !IsItemFileExcluded(entry->displayName, excludedLines))
            paths.push_back(entry->fullPath);
    return paths;
}
