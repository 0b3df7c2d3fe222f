/*
 * Reads and writes the program's settings in an INI file. Settings::Load passes each known key
 * through small readers that change a field only when the key exists and its text parses, so bad
 * or absent values keep what the struct already holds. Settings::Save erases its four sections and
 * writes them back in a fixed key order. The Format/Parse pairs convert placements and truth
 * values; their parsers clamp or reject text and never throw. LoadSettingsFile and
 * SaveSettingsFile each wrap one IniFile, and saving first loads the existing file so that other
 * sections survive.
 */
#include "Settings.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "IniFile.h"

namespace sk = settingskeys;

namespace {

// A whole number, brought into [lowest, highest]: a number beyond the range,
// however many digits it has, gives the nearer end.
bool ParseClampedInt(const std::string& field, long long lowest, long long highest, long long& value)
{
    // Only spaces are trimmed, not tabs; text that is all spaces or empty is rejected.
    std::size_t first = 0;
    std::size_t last = field.size();
    while (first < last && field[first] == ' ')
        ++first;
    while (last > first && field[last - 1] == ' ')
        --last;
    if (first == last)
        return false;
    const char* begin = field.data() + first;
    const char* end = field.data() + last;
    // std::from_chars takes a leading '-' but no '+', so a plus sign is skipped here and "+42"
    // reads as 42.
    if (*begin == '+')
        ++begin;
    long long parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    // Any character after the digits rejects the field, e.g. "12px" or "1.5".
    if (result.ptr != end)
        return false;
    // On overflow from_chars still consumes every digit, so the check above passes and the sign
    // picks the nearer end, e.g. "99999999999999999999" against highest 1000000 gives 1000000.
    if (result.ec == std::errc::result_out_of_range)
        parsed = *begin == '-' ? lowest : highest;
    else if (result.ec != std::errc())
        return false;
    value = std::clamp(parsed, lowest, highest);
    return true;
}

std::string AsciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void ReadText(const IniFile& ini, const char* section, const char* key, std::string& value)
{
    // A missing key leaves value as it was; an empty value that is present replaces it.
    if (ini.HasKey(section, key))
        value = ini.Get(section, key);
}

void ReadBool(const IniFile& ini, const char* section, const char* key, bool& value)
{
    if (ini.HasKey(section, key))
        ParseSettingsBool(ini.Get(section, key), value);
}

void ReadPlacement(const IniFile& ini, const char* section, WindowPlacement& placement)
{
    if (ini.HasKey(section, sk::kFormPlacement))
        ParsePlacement(ini.Get(section, sk::kFormPlacement), placement);
}

}  // namespace

std::string FormatPlacement(const WindowPlacement& placement)
{
    if (!placement.valid)
        return std::string();
    return std::to_string(placement.x) + "," + std::to_string(placement.y) + "," + std::to_string(placement.width) + "," +
           std::to_string(placement.height) + "," + (placement.maximized ? "1" : "0");
}

bool ParsePlacement(const std::string& text, WindowPlacement& placement)
{
    // Any number may come from a damaged or hand-edited file: each is brought
    // into a range where a window's rectangle can be computed without overflow.
    constexpr long long kLimit = kPlacementLimit;
    // Width, height and the maximized flag have lower bounds of LLONG_MIN, so a negative number is
    // not clamped up into range and the checks below can reject it. The flag's wide upper bound
    // likewise lets "5" be rejected instead of clamped.
    const long long lowest[5] = {-kLimit, -kLimit, LLONG_MIN, LLONG_MIN, LLONG_MIN};
    const long long highest[5] = {kLimit, kLimit, kLimit, kLimit, LLONG_MAX};
    long long numbers[5] = {};
    std::size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        std::size_t end = text.find(',', start);
        // Each of the first four fields must end at a comma and the fifth must not, so "1,2,3,4"
        // and "1,2,3,4,5,6" both fail, as does the empty text that FormatPlacement writes for an
        // unknown placement.
        if ((end == std::string::npos) != (i == 4))
            return false;
        if (end == std::string::npos)
            end = text.size();
        if (!ParseClampedInt(text.substr(start, end - start), lowest[i], highest[i], numbers[i]))
            return false;
        start = end + 1;
    }
    // All checks run before placement is touched, so a rejected text leaves it unchanged.
    if (numbers[2] <= 0 || numbers[3] <= 0 || (numbers[4] != 0 && numbers[4] != 1))
        return false;
    placement.valid = true;
    // Every number now lies within ±kPlacementLimit, so narrowing it to int keeps the value.
    placement.x = static_cast<int>(numbers[0]);
    placement.y = static_cast<int>(numbers[1]);
    placement.width = static_cast<int>(numbers[2]);
    placement.height = static_cast<int>(numbers[3]);
    placement.maximized = numbers[4] == 1;
    return true;
}

std::string FormatSettingsBool(bool value)
{
    return value ? "1" : "0";
}

bool ParseSettingsBool(const std::string& text, bool& value)
{
    // Only ASCII letters are lowered and only spaces trimmed, so " Yes " reads as true while
    // "yes\t" is rejected.
    std::string t = AsciiLower(text);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    while (!t.empty() && t.front() == ' ')
        t.erase(t.begin());
    if (t == "1" || t == "true" || t == "yes" || t == "on") {
        value = true;
        return true;
    }
    if (t == "0" || t == "false" || t == "no" || t == "off") {
        value = false;
        return true;
    }
    return false;
}

void Settings::Load(const IniFile& ini)
{
    ReadText(ini, sk::kDataFormSection, sk::kLastLogFileName, lastLogFileName);
    ReadText(ini, sk::kDataFormSection, sk::kActivePage, activePage);
    ReadText(ini, sk::kDataFormSection, sk::kLastEditedItemFile, lastEditedItemFile);
    ReadPlacement(ini, sk::kDataFormSection, mainPlacement);
    ReadBool(ini, sk::kDataFormSection, sk::kSharedConfigFolderTold, sharedConfigFolderTold);

    const char* os = sk::kOptionsSection;
    // The list is replaced only when the key exists, matching the other readers.
    if (ini.HasKey(os, sk::kExcludedItemFiles))
        options.excludedItemFiles = ini.GetLines(os, sk::kExcludedItemFiles);
    ReadBool(ini, os, sk::kCloseToTray, options.closeToTray);
    ReadBool(ini, os, sk::kStartWithWindows, options.startWithWindows);
    ReadBool(ini, os, sk::kAllowNegativeRewardBuying, options.allowNegativeRewardBuying);
    ReadBool(ini, os, sk::kStartMinimized, options.startMinimized);
    ReadText(ini, os, sk::kDailyPointsAdded, options.dailyPointsAdded);
    ReadText(ini, os, sk::kDailyPointsPercentLost, options.dailyPointsPercentLost);
    ReadText(ini, os, sk::kDailyPointsLastDate, options.dailyPointsLastDate);
    ReadBool(ini, os, sk::kDailyPointsEnabled, options.dailyPointsEnabled);
    ReadBool(ini, os, sk::kShowAsCurrency, options.showAsCurrency);
    ReadPlacement(ini, os, optionsPlacement);

    // A file without the list keeps the list already held, as for every key.
    if (ini.HasSection(sk::kRecentLogsSection))
        recentLogs.Load(ini, sk::kRecentLogsSection);
    if (ini.HasSection(sk::kRecentItemFilesSection))
        recentItemFiles.Load(ini, sk::kRecentItemFilesSection);
}

void Settings::Save(IniFile& ini) const
{
    // Erasing first puts the four sections at the end in their order, and
    // drops keys the program no longer writes.
    ini.EraseSection(sk::kDataFormSection);
    ini.EraseSection(sk::kOptionsSection);
    ini.EraseSection(sk::kRecentLogsSection);
    ini.EraseSection(sk::kRecentItemFilesSection);

    const char* ds = sk::kDataFormSection;
    ini.Set(ds, sk::kLastLogFileName, lastLogFileName);
    ini.Set(ds, sk::kActivePage, activePage);
    ini.Set(ds, sk::kLastEditedItemFile, lastEditedItemFile);
    // An invalid placement is written as an empty value, which a later load rejects, so the window
    // keeps its default.
    ini.Set(ds, sk::kFormPlacement, FormatPlacement(mainPlacement));
    // Most folders are the user's own: their files carry no such key.
    if (sharedConfigFolderTold)
        ini.Set(ds, sk::kSharedConfigFolderTold, FormatSettingsBool(true));

    const char* os = sk::kOptionsSection;
    // The excluded names are written even when the list is empty.
    ini.SetLines(os, sk::kExcludedItemFiles, options.excludedItemFiles);
    ini.Set(os, sk::kCloseToTray, FormatSettingsBool(options.closeToTray));
    ini.Set(os, sk::kStartWithWindows, FormatSettingsBool(options.startWithWindows));
    ini.Set(os, sk::kAllowNegativeRewardBuying, FormatSettingsBool(options.allowNegativeRewardBuying));
    ini.Set(os, sk::kStartMinimized, FormatSettingsBool(options.startMinimized));
    ini.Set(os, sk::kDailyPointsAdded, options.dailyPointsAdded);
    ini.Set(os, sk::kDailyPointsPercentLost, options.dailyPointsPercentLost);
    ini.Set(os, sk::kDailyPointsLastDate, options.dailyPointsLastDate);
    ini.Set(os, sk::kDailyPointsEnabled, FormatSettingsBool(options.dailyPointsEnabled));
    ini.Set(os, sk::kShowAsCurrency, FormatSettingsBool(options.showAsCurrency));
    ini.Set(os, sk::kFormPlacement, FormatPlacement(optionsPlacement));

    recentLogs.Save(ini, sk::kRecentLogsSection);
    recentItemFiles.Save(ini, sk::kRecentItemFilesSection);
}

bool LoadSettingsFile(const std::string& path, Settings& settings)
{
    IniFile ini;
    // The settings are applied whether or not the read succeeded; the result only reports the
    // read.
    const bool read = ini.Load(path);
    settings.Load(ini);
    return read;
}

bool SaveSettingsFile(const std::string& path, const Settings& settings, std::string* error)
{
    // The sections of others in the file stay. A file that cannot be read
    // (there is none before the first save) is written from the settings alone.
    IniFile ini;
    // Clear discards anything a failed Load may have left, so the file is then rebuilt from these
    // settings alone.
    if (!ini.Load(path))
        ini.Clear();
    settings.Save(ini);
    // Any failure reason comes from IniFile::Save through error.
    return ini.Save(path, error);
}
