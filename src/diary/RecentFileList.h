#pragma once

#include <string>
#include <vector>

class IniFile;

// True when the two texts are equal apart from letter case (Unicode case
// folding of UTF-8 text).
bool SameTextIgnoringCase(const std::string& a, const std::string& b);

// A list of recently used files, newest first. The main window builds its
// "recent files" menu from Items().
class RecentFileList {
public:
    static constexpr int kDefaultCapacity = 10;

    RecentFileList() : RecentFileList(kDefaultCapacity) {}
    explicit RecentFileList(int capacity);

    // Puts path at the top. A path already listed moves there; the list is
    // then cut to its capacity. An empty path is ignored. Paths compare byte
    // by byte, as file names do: "Log.logxml" and "log.logxml" are two files.
    void Add(const std::string& path);
    // Removes the entry equal to path; false when none.
    bool Remove(const std::string& path);
    void Clear();

    const std::vector<std::string>& Items() const { return items_; }
    int Capacity() const { return capacity_; }

    // The list lives in its own section as "Item0" (the newest) to "Item9".
    // Loading replaces the list; missing, empty and repeated entries are
    // skipped. Saving rewrites the whole section.
    void Load(const IniFile& ini, const std::string& section);
    void Save(IniFile& ini, const std::string& section) const;

private:
    int capacity_;
    std::vector<std::string> items_;
};
