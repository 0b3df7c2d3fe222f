#include "DateTimeUtil.h"

#include <QLocale>
#include <QString>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Day number (days since 1970-01-01) of the day counts' origin, 1899-12-30.
constexpr int64_t kEpochShift = 25569;

// Proleptic Gregorian calendar on plain integers: no time_t, no time zone,
// so daylight-saving changes cannot move a day boundary.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

const int64_t kMinDay = DaysFromCivil(1, 1, 1) + kEpochShift;       // -693593
const int64_t kMaxDay = DaysFromCivil(9999, 12, 31) + kEpochShift;  // 2958465

// The classic date-time type keeps the day in the integer part and the time
// of day as the fraction's absolute value, also before 1899-12-30:
// -1.25 is 29 December 1899, 6:00am.
TDateTime Compose(int64_t dayCount, int64_t msOfDay)
{
    const double time = static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
    const double day = static_cast<double>(dayCount);
    return dayCount < 0 ? day - time : day + time;
}

// Splits a value into its day count and milliseconds of the day, clamped to
// the years 1..9999; NaN reads as the origin.
void Split(TDateTime value, int64_t& dayCount, int64_t& msOfDay)
{
    if (std::isnan(value))
        value = 0.0;
    // The first day's values run from its midnight down towards kMinDay - 1.
    const double minValue = static_cast<double>(kMinDay) - 0.99999999;
    const double maxValue = static_cast<double>(kMaxDay) + 0.99999999;
    if (value < minValue)
        value = minValue;
    if (value > maxValue)
        value = maxValue;
    const double whole = std::trunc(value);
    dayCount = static_cast<int64_t>(whole);
    msOfDay = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
    if (msOfDay >= kMsPerDay) {
        // 23:59:59.9996 and later round to the next midnight.
        if (dayCount < kMaxDay) {
            ++dayCount;
            msOfDay = 0;
        } else {
            msOfDay = kMsPerDay - 1;
        }
    }
}

std::atomic<bool> g_hasOverride{false};
std::atomic<double> g_override{0.0};

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

std::string TwoDigits(int value)
{
    std::string s;
    s += static_cast<char>('0' + (value / 10) % 10);
    s += static_cast<char>('0' + value % 10);
    return s;
}

std::string Digits(int value, int width)
{
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

std::string SystemDateSeparator()
{
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    for (const QChar c : format) {
        // A quote only starts literal text in the format, and a blank (the C
        // locale's "d MMM yyyy") is no date separator either.
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return Utf8(QString(c));
    }
    return "/";
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool MatchesAt(const std::string& pattern, size_t pos, const char* word)
{
    for (size_t i = 0; word[i]; ++i) {
        if (pos + i >= pattern.size() || Lower(pattern[pos + i]) != word[i])
            return false;
    }
    return true;
}

// True when an "am/pm" or "a/p" follows in the pattern outside quoted text:
// the hour before it is then on the 12-hour clock.
bool AmPmFollows(const std::string& pattern, size_t pos)
{
    char quote = 0;
    for (size_t i = pos; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (MatchesAt(pattern, i, "am/pm") || MatchesAt(pattern, i, "a/p")) {
            return true;
        }
    }
    return false;
}

size_t RunLength(const std::string& pattern, size_t pos)
{
    const char c = Lower(pattern[pos]);
    size_t n = 1;
    while (pos + n < pattern.size() && Lower(pattern[pos + n]) == c)
        ++n;
    return n;
}

}  // namespace

TDateTime NowDateTime()
{
    if (g_hasOverride.load())
        return g_override.load();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t seconds = ts.tv_sec;
    tm local{};
    if (!localtime_r(&seconds, &local))
        return 0.0;
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          // A leap second (60) is folded into the minute's last second.
                          local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

void SetNowOverride(TDateTime value)
{
    if (!(value >= -1e9)) {
        ClearNowOverride();
        return;
    }
    g_override.store(value);
    g_hasOverride.store(true);
}

void ClearNowOverride()
{
    g_hasOverride.store(false);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    // Out-of-range fields are not refused: the year and month are clamped, the
    // day and time carry over (day 0 is the last day of the month before), so
    // no input can crash or leave the calendar.
    if (year < 1)
        year = 1;
    if (year > 9999)
        year = 9999;
    if (month < 1)
        month = 1;
    if (month > 12)
        month = 12;
    int64_t dayCount = DaysFromCivil(year, month, 1) + kEpochShift + (static_cast<int64_t>(day) - 1);
    int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    int64_t carry = ms / kMsPerDay;
    ms %= kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --carry;
    }
    dayCount += carry;
    if (dayCount < kMinDay) {
        dayCount = kMinDay;
        ms = 0;
    }
    if (dayCount > kMaxDay) {
        dayCount = kMaxDay;
        ms = kMsPerDay - 1;
    }
    return Compose(dayCount, ms);
}

CivilDateTime DecodeDateTime(TDateTime value)
{
    int64_t dayCount = 0;
    int64_t ms = 0;
    Split(value, dayCount, ms);
    CivilDateTime result;
    const int64_t dayNumber = dayCount - kEpochShift;
    CivilFromDays(dayNumber, result.year, result.month, result.day);
    // 1970-01-01 was a Thursday (ISO 4).
    result.isoDayOfWeek = static_cast<int>(((dayNumber % 7) + 7 + 3) % 7 + 1);
    result.hour = static_cast<int>(ms / 3600000);
    result.minute = static_cast<int>(ms / 60000 % 60);
    result.second = static_cast<int>(ms / 1000 % 60);
    result.msec = static_cast<int>(ms % 1000);
    return result;
}

TDateTime DateOf(TDateTime value)
{
    int64_t dayCount = 0;
    int64_t ms = 0;
    Split(value, dayCount, ms);
    return Compose(dayCount, 0);
}

std::string FormatDateTime(const std::string& pattern, TDateTime value)
{
    const CivilDateTime t = DecodeDateTime(value);
    std::string out;
    std::string separator;
    bool haveSeparator = false;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lc = Lower(c);
        if (c == '"' || c == '\'') {
            const size_t close = pattern.find(c, i + 1);
            const size_t end = close == std::string::npos ? pattern.size() : close;
            out.append(pattern, i + 1, end - i - 1);
            i = close == std::string::npos ? end : close + 1;
        } else if (lc == 'a' && MatchesAt(pattern, i, "am/pm")) {
            // The pattern's own letters are used, so "AM/PM" writes PM.
            out.append(pattern, t.hour < 12 ? i : i + 3, 2);
            i += 5;
        } else if (lc == 'a' && MatchesAt(pattern, i, "a/p")) {
            out += pattern[t.hour < 12 ? i : i + 2];
            i += 3;
        } else if (lc == 'h') {
            const size_t n = RunLength(pattern, i);
            int hour = t.hour;
            if (AmPmFollows(pattern, i + n)) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += n == 1 ? std::to_string(hour) : TwoDigits(hour);
            i += n;
        } else if (lc == 'n' || lc == 's') {
            const size_t n = RunLength(pattern, i);
            const int v = lc == 'n' ? t.minute : t.second;
            out += n == 1 ? std::to_string(v) : TwoDigits(v);
            i += n;
        } else if (lc == 'd') {
            const size_t n = RunLength(pattern, i);
            if (n == 1)
                out += std::to_string(t.day);
            else if (n == 2)
                out += TwoDigits(t.day);
            else
                out += Utf8(QLocale::system().dayName(t.isoDayOfWeek, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
            i += n;
        } else if (lc == 'm') {
            const size_t n = RunLength(pattern, i);
            if (n == 1)
                out += std::to_string(t.month);
            else if (n == 2)
                out += TwoDigits(t.month);
            else
                out += Utf8(QLocale::system().monthName(t.month, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat));
            i += n;
        } else if (lc == 'y') {
            const size_t n = RunLength(pattern, i);
            out += n <= 2 ? TwoDigits(t.year % 100) : Digits(t.year, 4);
            i += n;
        } else if (c == '/') {
            if (!haveSeparator) {
                separator = SystemDateSeparator();
                haveSeparator = true;
            }
            out += separator;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}
