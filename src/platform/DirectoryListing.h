#pragma once

#include <string>
#include <vector>

namespace platform {

struct DirectoryEntry {
    std::string name;       // the entry's name, without the folder
    bool isFolder = false;  // a folder (a link to a folder counts as one)
    bool isLink = false;    // the entry itself is a symbolic link
};

// Lists the entries of folder (without "." and "..") whose names match the
// wildcard mask ('*' and '?', letter case ignored), in the order the file
// system yields them. A folder that cannot be opened gives an empty list.
std::vector<DirectoryEntry> ListDirectory(const std::string& folder, const std::string& mask = "*");

// True when name matches the wildcard mask, letter case ignored ("*.*" matches
// every name, also one without a dot).
bool WildcardMatch(const std::string& name, const std::string& mask);

}  // namespace platform
