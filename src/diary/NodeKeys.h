#pragma once

// The property keys and node kinds that item files, the diary log and the
// program share. A node's kind is its "TypeStr" property; every value is text.

namespace nodekey {
// Every node.
inline constexpr const char* kTypeStr = "TypeStr";
inline constexpr const char* kCategory = "Category";
inline constexpr const char* kCategoryPath = "CategoryPath";
inline constexpr const char* kName = "Name";
inline constexpr const char* kLabel = "Label";
// Items: what the quantity dialog asks and what an entry of them is worth.
inline constexpr const char* kDescription = "Description";
inline constexpr const char* kConfirmationText = "ConfirmationText";
inline constexpr const char* kUnitsQuestion = "UnitsQuestion";
inline constexpr const char* kDefaultUnits = "DefaultUnits";
inline constexpr const char* kMaxUnitsPerEntry = "MaxUnitsPerEntry";
inline constexpr const char* kPointsPerUnit = "PointsPerUnit";
inline constexpr const char* kPointsPerUnitFunction = "PointsPerUnitFunction";
inline constexpr const char* kUnitString = "UnitString";
inline constexpr const char* kCost = "Cost";      // present on rewards
inline constexpr const char* kReward = "Reward";  // present on activities
// Diary entries.
inline constexpr const char* kComments = "Comments";
inline constexpr const char* kDate = "Date";
inline constexpr const char* kHumanDate = "HumanDate";
inline constexpr const char* kPoints = "Points";
inline constexpr const char* kUnitCount = "UnitCount";
inline constexpr const char* kUnits = "Units";
}  // namespace nodekey

namespace nodekind {
// The top nodes of the main tree and the node the diary's entries sit under.
inline constexpr const char* kActivities = "Activities";
inline constexpr const char* kRewards = "Rewards";
inline constexpr const char* kLogs = "Logs";
inline constexpr const char* kByDate = "ByDate";
inline constexpr const char* kSection = "Section";
// Nodes of an item file that describe the file and are never shown.
inline constexpr const char* kFileInfo = "FileInfo";
// Diary entries: an item added, a quick custom entry, the two daily entries.
inline constexpr const char* kLogEntry = "LogEntry";
inline constexpr const char* kCustomEntry = "CustomEntry";
inline constexpr const char* kDailyPoints = "DailyPoints";
inline constexpr const char* kDailyLoss = "DailyLoss";
// The "Category" of the by-date node.
inline constexpr const char* kByDateCategory = "By Date";
}  // namespace nodekind
