#pragma once

#include <string>
#include <vector>

#include "RecentFileList.h"

class IniFile;

// Section and key names of the settings file (Tarnwick.ini). The key names
// are those the file has always carried, spelling included, so older
// settings files keep working.
namespace settingskeys {
inline constexpr const char* kDataFormSection = "DataForm.rsPropSaver_DataForm";
inline constexpr const char* kLastLogFileName = "LabeledEdit_LastLogFileName.Text";
inline constexpr const char* kActivePage = "PageControl.ActivePage";
inline constexpr const char* kLastEditedItemFile = "Lastediteditemfile";
inline constexpr const char* kFormPlacement = "FormPlacement";
// Written only while it is true.
inline constexpr const char* kSharedConfigFolderTold = "SharedConfigFolderTold";

inline constexpr const char* kOptionsSection = "OptionsForm.rsPropSaver";
inline constexpr const char* kExcludedItemFiles = "MemoExcludedItemFiles.Lines";
inline constexpr const char* kCloseToTray = "CheckBoxCloseToTray.Checked";
inline constexpr const char* kStartWithWindows = "CheckBoxStartWithWindows.Checked";
inline constexpr const char* kAllowNegativeRewardBuying = "CheckBoxAllowNegtiveRewardBuying.Checked";
inline constexpr const char* kStartMinimized = "CheckBoxStartMinimized.Checked";
inline constexpr const char* kDailyPointsAdded = "acEdit_DailyPointsAdded.Text";
inline constexpr const char* kDailyPointsPercentLost = "acEdit_DailyPointsPercentLost.Text";
inline constexpr const char* kDailyPointsLastDate = "acEdit_DailyPointsLastDate.Text";
inline constexpr const char* kDailyPointsEnabled = "acCheckGroupBox_DailyPoints.Checked";
inline constexpr const char* kShowAsCurrency = "CheckBoxShowAsCurrency.Checked";

inline constexpr const char* kRecentLogsSection = "MRUFileList";
inline constexpr const char* kRecentItemFilesSection = "MRUFileListItemDefs";
}  // namespace settingskeys

// A window's place on the desktop, stored as "x,y,width,height,maximized"
// (whole numbers; maximized 1 or 0), e.g. "120,80,800,600,0". An unknown
// placement is stored as the empty text and leaves the window where the
// desktop puts it.
struct WindowPlacement {
    bool valid = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;

    bool operator==(const WindowPlacement&) const = default;
};

// The largest distance from the desktop's origin, width and height a
// placement read from the file keeps: far beyond any screen, and small enough
// that a window's rectangle never overflows.
inline constexpr int kPlacementLimit = 1000000;

std::string FormatPlacement(const WindowPlacement& placement);
// False (placement unchanged) for text that is not five numbers with a
// positive width and height and a last number of 0 or 1. The position is
// clamped to [-kPlacementLimit, kPlacementLimit], width and height to at most
// kPlacementLimit (a number of any length: beyond the range is the nearer end).
bool ParsePlacement(const std::string& text, WindowPlacement& placement);

// Truth values are written "1"/"0"; reading also takes true/false, yes/no
// and on/off in any letter case. Anything else leaves value unchanged.
std::string FormatSettingsBool(bool value);
bool ParseSettingsBool(const std::string& text, bool& value);

// The option values the options dialog holds, with the dialog's defaults.
struct OptionValues {
    std::vector<std::string> excludedItemFiles;  // one excluded display name per line
    bool closeToTray = false;
    bool startWithWindows = false;
    bool allowNegativeRewardBuying = false;
    bool startMinimized = false;
    std::string dailyPointsAdded = "0";        // as typed
    std::string dailyPointsPercentLost = "0";  // as typed
    std::string dailyPointsLastDate;           // "mm/dd/yyyy" of the last credited day
    bool dailyPointsEnabled = false;
    bool showAsCurrency = false;

    bool operator==(const OptionValues&) const = default;
};

// Everything the settings file holds, with the defaults of a first start.
struct Settings {
    // The main window.
    std::string lastLogFileName;
    std::string activePage = "TabSheetActivities";  // the page's objectName
    std::string lastEditedItemFile;
    WindowPlacement mainPlacement;
    // The user was told that others can write the configuration folder.
    bool sharedConfigFolderTold = false;

    // The options dialog.
    OptionValues options;
    WindowPlacement optionsPlacement;

    RecentFileList recentLogs;       // the recent diary logs
    RecentFileList recentItemFiles;  // the recent item-definition files

    // Reads what the file holds: a missing key keeps the value already in
    // the struct, a value that cannot be read as its type keeps it too.
    void Load(const IniFile& ini);
    // Writes the four sections in their order, each with its keys in order
    // (the sections are rewritten whole; other sections of the file stay).
    void Save(IniFile& ini) const;
};

// The settings file as a whole. Loading a missing or damaged file keeps the
// defaults of whatever it cannot give (false when it could not be read at
// all; a FIFO or anything else that is no regular file is never waited on).
// Saving keeps any other sections the file holds and goes through the safe
// save (IniFile::Save); false when the file could not be written, with the
// reason in error when given.
bool LoadSettingsFile(const std::string& path, Settings& settings);
bool SaveSettingsFile(const std::string& path, const Settings& settings, std::string* error = nullptr);
