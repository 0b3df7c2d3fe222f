#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One item-definition file found by a scan.
class ConfigEntry {
public:
    ConfigEntry(const std::string& path, bool relativeNames, const std::string& baseFolder);

    // relative: the path after baseFolder less one leading slash ("myitems.itemxml",
    // "Sports/running.itemxml"), or the whole path when it is not under baseFolder.
    // Not relative: the file's name up to its first dot ("myitems"), or the whole
    // path when that piece is empty.
    static std::string MakeDisplayName(const std::string& path, bool relative, const std::string& baseFolder);

    std::string GetDisplayName() const { return displayName; }
    std::string GetFullPath() const { return fullPath; }

    std::string displayName;
    std::string fullPath;     // scanned folder + "/" + file name
    bool isDuplicate = false;  // an earlier entry has the same display name: never listed, never loaded
};

// The list of item-definition files of one or more folder trees, in the order
// found.
class NxConfigManager {
public:
    NxConfigManager() = default;
    ~NxConfigManager();
    NxConfigManager(const NxConfigManager&) = delete;
    NxConfigManager& operator=(const NxConfigManager&) = delete;

    void SetFileMask(const std::string& mask) { fileMask = mask; }
    void SetFolder(const std::string& newFolder) { folder = newFolder; }

    // Walks folder and its sub-folders; without clearFirst the new entries
    // follow those already listed.
    void Rescan(bool clearFirst);
    // Files of the folder first (by name), then each sub-folder that is not
    // skipped, depth first. No directory is walked twice until the list is
    // cleared, so a symbolic link back up the tree cannot make the walk
    // endless, and a link from the user's folder into the program's cannot
    // list the program's files a second time under other names.
    void ScanFolder(const std::string& scanFolder, const std::string& mask, bool recursive);
    void AddFile(const std::string& path);
    bool IsDuplicateDisplayName(const ConfigEntry* entry) const;
    void ClearEntries();

    std::vector<std::unique_ptr<ConfigEntry>> entries;
    std::string fileMask;
    std::string folder;
    bool relativeNames = false;

private:
    // Folders walked since the list was last cleared: (device, inode).
    std::set<std::pair<unsigned long long, unsigned long long>> walkedFolders_;
};

// Sub-folders that hold no live item files: "junk" in any letter case, "old"
// exactly, and names containing "disabled" or "backup" (both case-sensitive).
bool IsSkippedItemSubfolder(const std::string& name);

// The whole scan of a reload: the program's folder first, then the user's
// folder unless it is the same text, display names relative to each.
void ScanItemDefinitionFolders(NxConfigManager& manager, const std::string& coreFolder,
                               const std::string& userFolder);

// True when a line of the excluded list occurs anywhere in displayName
// (case-sensitive, lines as stored); an empty line excludes nothing.
bool IsItemFileExcluded(const std::string& displayName, const std::vector<std::string>& excludedLines);

// Display names for the options dialog's list: every entry not marked duplicate, in list order.
std::vector<std::string> ItemFileListNames(const NxConfigManager& manager);

// Full paths of the files a reload merges into the main tree, in list order:
// not duplicate and not excluded.
std::vector<std::string> ItemFilesToLoad(const NxConfigManager& manager, const std::vector<std::string>& excludedLines);
