/*
 * Checks the date-time helpers. TDateTime is a double counting days from 30 Dec 1899, with the
 * fraction as the time of day. DecodeDateTime and EncodeDateTime convert between it and civil
 * fields, clamped to years 1 through 9999. DateOf gives a value's midnight, NowDateTime reads the
 * local clock unless an override is set, and FormatDateTime expands pattern letters. The locale is
 * fixed for the whole process, and ScopedTimeZone sets the time zone for a single test.
 */
#include "DateTimeUtil.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

namespace {

// Day and month names come from the system locale, which Qt reads from the
// environment once: fix it before anything asks, so the texts below hold on
// any machine.
const bool g_localeFixed = [] {
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return true;
}();

// Sets TZ for one scope and restores it on destruction, or unsets it if it was absent. tzset runs
// both times so the C library rereads the zone.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

struct CivilCase {
    TDateTime value;
    int year, month, day, hour, minute, second, msec, isoDay;
};

TEST(DateTimeTest, DecodesDayCountsToCivilFields)
{
    // 0.0 is Saturday 30 Dec 1899 (ISO day 6), and 0.75 of a day is 18:00. For -1.25, the -1 picks
    // 29 Dec and the 0.25 gives 06:00. 39454.7132 holds 0.7132 × 86400 = 61620.48 s, which is
    // 17:07:00.480.
    const CivilCase cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 0, 6},
        {1.0, 1899, 12, 31, 0, 0, 0, 0, 7},
        {2.0, 1900, 1, 1, 0, 0, 0, 0, 1},
        {39813.75, 2008, 12, 31, 18, 0, 0, 0, 3},
        {45296.0 + 15.0 / 24 + 7.0 / 1440, 2024, 1, 5, 15, 7, 0, 0, 5},
        {45351.0, 2024, 2, 29, 0, 0, 0, 0, 4},
        // Before the origin the fraction is the time of day as it stands.
        {-1.25, 1899, 12, 29, 6, 0, 0, 0, 5},
        {-0.5, 1899, 12, 30, 12, 0, 0, 0, 6},
        {-693593.0, 1, 1, 1, 0, 0, 0, 0, 1},
        {2958465.5, 9999, 12, 31, 12, 0, 0, 0, 5},
        // Four stored decimals land on whole milliseconds, not a hair before.
        {39454.7132, 2008, 1, 7, 17, 7, 0, 480, 1},
        // A hair before midnight rounds to the next day, never to 24:00.
        {45000.999999999, 2023, 3, 16, 0, 0, 0, 0, 4},
    };
    for (const CivilCase& c : cases) {
        SCOPED_TRACE(c.value);
        const CivilDateTime t = DecodeDateTime(c.value);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.month, c.month);
        EXPECT_EQ(t.day, c.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second);
        EXPECT_EQ(t.msec, c.msec);
        EXPECT_EQ(t.isoDayOfWeek, c.isoDay);
    }
}

TEST(DateTimeTest, EncodeIsTheInverseOfDecodeOverTheWholeRange)
{
    int previousIsoDay = 0;
    // Steps of 997 days cover the whole range. Since 997 = 7 × 142 + 3, each step moves the ISO
    // weekday forward by 3, which the check relies on.
    for (int64_t d = -693593; d <= 2958465; d += 997) {
        const TDateTime value = static_cast<double>(d);
        const CivilDateTime t = DecodeDateTime(value);
        ASSERT_EQ(EncodeDateTime(t.year, t.month, t.day), value) << d;
        if (previousIsoDay) {
            ASSERT_EQ(t.isoDayOfWeek, (previousIsoDay - 1 + 997) % 7 + 1) << d;
        }
        previousIsoDay = t.isoDayOfWeek;
    }
    EXPECT_EQ(EncodeDateTime(2024, 3, 13, 18), 45364.75);
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25);
    EXPECT_EQ(EncodeDateTime(1, 1, 1), -693593.0);
}

TEST(DateTimeTest, EncodeCarriesOutOfRangeFieldsAndClampsTheYears)
{
    // Out-of-range fields carry into the next field: day 0 is the last day of the previous month,
    // msec -1 borrows from the day before, and hour 24 is the next midnight. Years below 1 or
    // above 9999 clamp to the ends.
    EXPECT_EQ(EncodeDateTime(2024, 3, 0), EncodeDateTime(2024, 2, 29));
    EXPECT_EQ(EncodeDateTime(2024, 3, 13 - 9), EncodeDateTime(2024, 3, 4));
    EXPECT_EQ(EncodeDateTime(2024, 1, 1, 0, 0, 0, -1), EncodeDateTime(2023, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(EncodeDateTime(2023, 12, 31, 24), EncodeDateTime(2024, 1, 1));
    EXPECT_EQ(EncodeDateTime(-5, 1, 1), -693593.0);
    EXPECT_EQ(DecodeDateTime(EncodeDateTime(12000, 6, 1)).year, 9999);
    EXPECT_EQ(DecodeDateTime(EncodeDateTime(1, 1, -400)).year, 1);
}

TEST(DateTimeTest, ValuesBeyondTheCalendarAreClampedNeverACrash)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN decodes as the origin day, and infinities or huge values decode to the first or last
    // calendar day instead of overflowing.
    EXPECT_EQ(DecodeDateTime(nan).year, 1899);
    EXPECT_EQ(DecodeDateTime(nan).day, 30);
    EXPECT_EQ(DecodeDateTime(inf).year, 9999);
    EXPECT_EQ(DecodeDateTime(1e300).month, 12);
    EXPECT_EQ(DecodeDateTime(-inf).year, 1);
    EXPECT_EQ(DecodeDateTime(-1e300).day, 1);
    EXPECT_EQ(DateOf(nan), 0.0);
    EXPECT_EQ(DateOf(inf), 2958465.0);
    EXPECT_EQ(FormatDateTime(kSincePattern, inf), "Dec 31, 9999");
    EXPECT_EQ(FormatDateTime(kSincePattern, -inf), "Jan 01, 0001");
}

TEST(DateTimeTest, DateOfIsTheMidnightOfTheValuesDay)
{
    // DateOf drops the fraction toward zero, like the decoder: -1.25 gives -1.0 (29 Dec) and -0.5
    // gives 0.0 (30 Dec), not the floor.
    EXPECT_EQ(DateOf(45364.75), 45364.0);
    EXPECT_EQ(DateOf(45364.0), 45364.0);
    EXPECT_EQ(DateOf(-1.25), -1.0);
    EXPECT_EQ(DateOf(-0.5), 0.0);
}

TEST(DateTimeTest, NowFollowsTheOverrideAndOtherwiseTheLocalClock)
{
    SetNowOverride(45364.75);
    EXPECT_EQ(NowDateTime(), 45364.75);
    SetNowOverride(-2e9);  // below -1e9: the real clock runs again
    {
        ScopedTimeZone zone("America/New_York");
        // The reading is bracketed by time() before and after, converted through localtime; the
        // extra second on the upper bound covers the sub-second part of now.
        const time_t before = std::time(nullptr);
        const TDateTime now = NowDateTime();
        const time_t after = std::time(nullptr);
        tm local{};
        localtime_r(&before, &local);
        const TDateTime low = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                             local.tm_min, local.tm_sec);
        localtime_r(&after, &local);
        const TDateTime high = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                              local.tm_min, local.tm_sec + 1);
        EXPECT_GE(now, low);
        EXPECT_LE(now, high);
    }
    // ClearNowOverride must drop even an override that is in range, such as 1.5.
    SetNowOverride(1.5);
    ClearNowOverride();
    EXPECT_NE(NowDateTime(), 1.5);
}

TEST(DateTimeTest, DaylightSavingChangesShiftNoDayBoundary)
{
    ScopedTimeZone zone("America/New_York");
    // 10 March 2024 (clocks forward at 2:00) and 3 November 2024 (back at 2:00).
    for (const auto& [year, month, day] : {std::tuple{2024, 3, 10}, std::tuple{2024, 11, 3}}) {
        const TDateTime midnight = EncodeDateTime(year, month, day);
        // Midnights are whole numbers, and neighbouring days differ by exactly 1.0 even on the
        // days the clocks change.
        EXPECT_EQ(midnight, std::floor(midnight));
        EXPECT_EQ(EncodeDateTime(year, month, day + 1) - midnight, 1.0);
        EXPECT_EQ(midnight - EncodeDateTime(year, month, day - 1), 1.0);
        // 2:30 does not exist on the first day and exists twice on the
        // second; as a local civil value it is simply 2:30.
        const CivilDateTime t = DecodeDateTime(EncodeDateTime(year, month, day, 2, 30));
        EXPECT_EQ(t.hour, 2);
        EXPECT_EQ(t.minute, 30);
        EXPECT_EQ(DateOf(EncodeDateTime(year, month, day, 23, 59, 59)), midnight);
    }
}

struct FormatCase {
    const char* pattern;
    TDateTime value;
    const char* expected;
};

TEST(DateTimeTest, FormatsThePatternsInUse)
{
    const TDateTime friday1507 = EncodeDateTime(2024, 1, 5, 15, 7);
    // am/pm anywhere after h switches the hour to the 12-hour clock, showing 12 at midnight and
    // noon. Text in double or single quotes is literal, and an unclosed quote runs to the end. A
    // quoted "am/pm" does not switch the hour (15). Other characters pass through, while a lone y
    // prints the two-digit year.
    const FormatCase cases[] = {
        {kClockPattern, friday1507, "3:07pm - Friday - January 05 - 2024"},
        {kClockPattern, EncodeDateTime(2024, 3, 13, 0, 5), "12:05am - Wednesday - March 13 - 2024"},
        {kClockPattern, EncodeDateTime(2024, 3, 13, 12, 0), "12:00pm - Wednesday - March 13 - 2024"},
        {kClockPattern, EncodeDateTime(2024, 3, 13, 11, 59), "11:59am - Wednesday - March 13 - 2024"},
        {kSincePattern, friday1507, "Jan 05, 2024"},
        {kHumanDatePattern, friday1507, "Friday January 05, 2024 at 3:07pm"},
        {kHumanDatePattern, EncodeDateTime(2023, 12, 31, 23, 59), "Sunday December 31, 2023 at 11:59pm"},
        {kDailyDatePattern, friday1507, "01/05/2024"},
        // Without am/pm after it the hour is on the 24-hour clock.
        {"hh:nn", friday1507, "15:07"},
        {"h:n:ss", EncodeDateTime(2024, 1, 5, 9, 3, 4), "9:3:04"},
        {"AM/PM a/p A/P", friday1507, "PM p P"},
        {"am/pm", EncodeDateTime(2024, 1, 5, 0, 0), "am"},
        {"d m yy ddd", friday1507, "5 1 24 Fri"},
        {"\"hh/mm\" 'dd' yyyy", friday1507, "hh/mm dd 2024"},
        {"yyyy \"unclosed", friday1507, "2024 unclosed"},
        {"h \"am/pm\"", friday1507, "15 am/pm"},
        {"x-y=z", friday1507, "x-24=z"},
        {"", friday1507, ""},
        {kSincePattern, 0.0, "Dec 30, 1899"},
        {kSincePattern, -693593.0, "Jan 01, 0001"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, c.value), c.expected) << c.pattern;
}

TEST(DateTimeTest, NamesAndSeparatorComeFromTheSystemLocale)
{
    ASSERT_TRUE(g_localeFixed);
    const QLocale system = QLocale::system();
    const TDateTime value = EncodeDateTime(2024, 9, 1);  // a Sunday
    // Day and month names are compared with QLocale's own, since they come from the system locale
    // that was fixed at start-up.
    EXPECT_EQ(FormatDateTime("dddd", value), system.dayName(7, QLocale::LongFormat).toStdString());
    EXPECT_EQ(FormatDateTime("mmmm", value), system.monthName(9, QLocale::LongFormat).toStdString());
    EXPECT_EQ(FormatDateTime("mmm", value), system.monthName(9, QLocale::ShortFormat).toStdString());
    EXPECT_EQ(FormatDateTime("dddd mmmm", value), "Sunday September");
    EXPECT_EQ(FormatDateTime("mm/dd", value), "09/01");
}

}  // namespace
