/*
 * Lists a folder's entries filtered by a case-blind wildcard mask: ListDirectory reads each name
 * with readdir, skips "." and "..", tests it with WildcardMatch, then uses lstat and, for a link,
 * stat to fill the folder and link flags.
 */
#include "DirectoryListing.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {

namespace {

// Folds only ASCII capitals; every other byte, UTF-8 ones included, must match exactly.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool WildcardMatch(const std::string& name, const std::string& mask)
{
    if (mask == "*.*")
        return true;
    // Greedy match with one back-track point: linear in practice, and no
    // mask of many stars can make it explode.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string::npos) {
            // On a mismatch after a star, the star takes one more name character and matching
            // restarts just after it: "abxc" against "a*c" retries at n=2, then n=3, where 'c'
            // matches.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left in the mask match an empty rest, so "abc" matches "abc*".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::vector<DirectoryEntry> ListDirectory(const std::string& folder, const std::string& mask)
{
    std::vector<DirectoryEntry> entries;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return entries;
    const std::string prefix = (folder.empty() || folder.back() == '/') ? folder : folder + "/";
    while (const dirent* item = readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        if (!WildcardMatch(item->d_name, mask))
            continue;
        DirectoryEntry entry;
        entry.name = item->d_name;
        const std::string path = prefix + entry.name;
        struct stat info;
        // When lstat fails, e.g. the entry was removed meanwhile, both flags stay false but the
        // name is still listed.
        if (lstat(path.c_str(), &info) == 0) {
            entry.isLink = S_ISLNK(info.st_mode);
            if (entry.isLink) {
                struct stat target;
                // A broken link makes stat fail, so it counts as no folder.
                entry.isFolder = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
            } else {
                entry.isFolder = S_ISDIR(info.st_mode);
            }
        }
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return entries;
}

}  // namespace platform
