#pragma once

#include <string>

// Date-times are day counts: whole days since 30 December 1899 (local time),
// the time of day as the fraction. 39812.75 is 30 December 2008, 6:00pm.
// Every period calculation works on these local civil values, so a change of
// daylight-saving time shifts nothing.
using TDateTime = double;

struct CivilDateTime {
    int year = 1899;
    int month = 12;   // 1..12
    int day = 30;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    int isoDayOfWeek = 6;  // Monday = 1 ... Sunday = 7
};

// The current local date-time (or the fixed clock that tests set).
TDateTime NowDateTime();
// Tests fix the clock with this; a value below -1e9 lets the real clock run again.
void SetNowOverride(TDateTime value);
void ClearNowOverride();

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
CivilDateTime DecodeDateTime(TDateTime value);
// Midnight of the value's day.
TDateTime DateOf(TDateTime value);

// Formats with the program's date-time patterns: "h", "nn", "am/pm", "dddd",
// "mmmm", "mmm", "mm", "dd", "yyyy", "/" (the system's date separator) and
// text in double quotes. Day and month names come from the system locale.
std::string FormatDateTime(const std::string& pattern, TDateTime value);

// Patterns in use.
inline constexpr const char* kClockPattern = "h:nnam/pm - dddd - mmmm dd - yyyy";
inline constexpr const char* kSincePattern = "mmm dd, yyyy";
inline constexpr const char* kHumanDatePattern = "dddd mmmm dd, yyyy \"at\" h:nnam/pm";
inline constexpr const char* kDailyDatePattern = "mm/dd/yyyy";
