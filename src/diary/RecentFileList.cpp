/*
 * Keeps a newest-first list of paths, cut to capacity_, and stores it as numbered keys in one ini
 * section. Add calls Remove first, so a path already listed moves to the top instead of appearing
 * twice.
 */
#include "RecentFileList.h"

#include <QString>
#include <algorithm>

#include "IniFile.h"
#include "QtText.h"

bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // The case-insensitive compare of the decoded texts runs only when the bytes differ.
    return ToQString(a).compare(ToQString(b), Qt::CaseInsensitive) == 0;
}

RecentFileList::RecentFileList(int capacity)
    : capacity_(capacity > 0 ? capacity : kDefaultCapacity)
{
}

void RecentFileList::Add(const std::string& path)
{
    if (path.empty())
        return;
    Remove(path);
    items_.insert(items_.begin(), path);
    // With a capacity of 10, an eleventh path drops the oldest one.
    if (items_.size() > static_cast<std::size_t>(capacity_))
        items_.resize(static_cast<std::size_t>(capacity_));
}

bool RecentFileList::Remove(const std::string& path)
{
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (*it == path) {
            items_.erase(it);
            return true;
        }
    }
    return false;
}

void RecentFileList::Clear()
{
    items_.clear();
}

void RecentFileList::Load(const IniFile& ini, const std::string& section)
{
    items_.clear();
    // Only keys Item0 to Item<capacity-1> are read, and gaps leave no hole: "Item0" and "Item2"
    // become positions 0 and 1.
    for (int i = 0; i < capacity_; ++i) {
        const std::string path = ini.Get(section, "Item" + std::to_string(i));
        if (path.empty())
            continue;
        if (std::find(items_.begin(), items_.end(), path) == items_.end())
            items_.push_back(path);
    }
}

void RecentFileList::Save(IniFile& ini, const std::string& section) const
{
    // Clearing the section first removes keys left over from a longer list.
    ini.ClearSection(section);
    for (std::size_t i = 0; i < items_.size(); ++i)
        ini.Set(section, "Item" + std::to_string(i), items_[i]);
}
