#pragma once

#include <cstdint>
#include <string>

#include "DateTimeUtil.h"

class HNodeT;

// Diary entries: the nodes that go first under the log's by-date node, the
// points they carry and the balance check of a reward. Nothing here touches a
// widget; the main window and its list sources call these.

// Texts of the quick custom entry's dialog.
inline constexpr const char* kQuickAddCaption = "Add Quick Custom Entry";
inline constexpr const char* kQuickAddQuestion =
    "Specify some text to identify the activity, event, or item in the history log.  And specify the point value "
    "using a POSITIVE value if this entry EARNS you points, and a NEGATIVE value if you are losing points.";
inline constexpr int kQuickAddHighestUnits = 999999;

// Units of an item entry: a typed quantity below 1 counts as 1.
int ItemEntryUnits(int typedUnits);

// The item's "PointsPerUnit" as a number (1 when the key is missing).
double ItemPointsPerUnit(const HNodeT* item);

// True when the item carries "Cost", whatever its text: only rewards are
// checked against the balance.
bool IsRewardItem(const HNodeT* item);

// units x points per unit, truncated toward zero. A product outside the
// 32-bit range is clamped to it, and a product that is no number gives 0,
// so an odd item file can never make the points undefined.
int ItemEntryPoints(int units, double pointsPerUnit);

// The points an item entry of that many units carries (units raised to 1
// first, as ItemEntryUnits does).
int ItemEntryPointsFor(const HNodeT* item, int units);

// The empty text when the entry may be added; else the message that refuses
// a reward the balance cannot pay for. The sum is taken in 64 bits.
std::string RewardCheckMessage(int64_t balance, int points, bool isReward, bool creditAllowed);

// A new entry of kind ("CustomEntry", "DailyPoints", "DailyLoss"), put first
// under byDate; label falls back to defaultLabel when empty; comments are kept
// only when not empty. now gives both "Date" and "HumanDate". Null only when
// byDate is null.
HNodeT* MakeLogEntryNode(HNodeT* byDate, const std::string& kind, const std::string& defaultLabel, int points,
                         const std::string& comments, const std::string& label, TDateTime now);

// MakeLogEntryNode at this moment. It reads nothing of any list, so every
// page of the main window and the daily entries use it.
HNodeT* AddLogEntryNode(HNodeT* byDate, const std::string& kind, const std::string& defaultLabel, int points,
                        const std::string& comments, const std::string& label);

// A new "LogEntry" for units of item (units raised to 1 first), put first
// under byDate. A null item counts as an item without keys. Null only when
// byDate is null.
HNodeT* MakeItemEntryNode(const HNodeT* item, HNodeT* byDate, int units, const std::string& comments,
                          TDateTime now);

// What adding the entry of an item gave: the new entry, or null and the
// message that refuses a reward the balance cannot pay for.
struct ItemEntryResult {
    HNodeT* entry = nullptr;
    std::string refusal;
};

// The entry the user confirmed for units of item, through the reward check
// of the balance (with the credit option) and MakeItemEntryNode.
ItemEntryResult AddItemEntry(const HNodeT* item, HNodeT* byDate, int units, const std::string& comments,
                             int64_t balance, bool creditAllowed, TDateTime now);

// The status line after an addition: "Added new item to log (1,250 points).",
// "Added new item to log ($12.50).", or "Added new item to log." for 0 points.
std::string AddedEntryStatusText(int points, bool asCurrency);
