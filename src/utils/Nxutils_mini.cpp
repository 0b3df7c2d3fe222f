/*
 * Parses, formats and edits 8-bit text by fixed rules that do not depend on the locale, and
 * answers small questions about paths. PopField and TrimWhitespace carry the field splitting that
 * IsInCommaList builds on. StrToDoubleSafe backs StrToFloatCommaSafe, and FormatThousands backs
 * FormatAmount. The integer readers wrap or clamp to 32 bits rather than fail, and the double
 * reader falls back to strtod_l under a C locale made once. File questions go to the platform
 * layer, except that network and relative paths are answered without looking at the disk.
 */
#include "Nxutils_mini.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>

#include "FileSystem.h"

namespace {

// These are the four characters trimmed from field and text ends; unlike IsCSpace, this leaves
// vertical tab and form feed in place.
bool IsTrimChar(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The C library's own white space, as atol and atof skip it.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The locale is built on the first call and kept for the process, so strtod_l reads '.' as the
// decimal point whatever the user's locale.
locale_t CLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

// ---- fields and numbers ----------------------------------------------------

bool PopField(std::string& text, std::string& field, char separator)
{
    // Empty input is the only false result: a text of blanks still yields one empty field and
    // true.
    if (text.empty()) {
        field.clear();
        return false;
    }
    // Quotes only switch whether a separator counts, and they stay in the field. With ',' the text
    // 'a"x,y"b,c' yields 'a"x,y"b' and leaves 'c'. An unbalanced quote makes the whole rest one
    // field.
    bool inQuotes = false;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == separator && !inQuotes)
            break;
    }
    if (i == text.size()) {
        field = text;
        TrimWhitespace(field);
        text.clear();
        return true;
    }
    // A separator at the very start gives an empty field and true, so ',b' yields '' and then 'b'.
    if (i == 0) {
        field.clear();
    } else {
        field = text.substr(0, i);
        TrimWhitespace(field);
    }
    // A separator as the last character leaves empty text, so the next call returns false: 'a,'
    // yields only 'a', with no trailing empty field.
    if (i + 1 >= text.size()) {
        text.clear();
    } else {
        text.erase(0, i + 1);
        // Trimming the rest turns a rest of only blanks, as in 'a, ', into empty text, which ends
        // a field loop.
        TrimWhitespace(text);
    }
    return true;
}

void TrimWhitespace(std::string& text)
{
    size_t begin = 0;
    while (begin < text.size() && IsTrimChar(text[begin]))
        ++begin;
    size_t end = text.size();
    while (end > begin && IsTrimChar(text[end - 1]))
        --end;
    // All-blank text leaves begin equal to end, so the result is empty.
    text = text.substr(begin, end - begin);
}

int StrToIntSafe(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    // This skips the full C white-space set, as atol does, so a leading vertical tab or form feed
    // is accepted.
    while (IsCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // 32-bit accumulation without a range check: out-of-range digit strings
    // wrap around modulo 2^32, as the program always read them.
    uint32_t value = 0;
    // Reading stops at the first non-digit, so '12ab' gives 12 and text without digits gives 0.
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    // Negation is done in unsigned arithmetic: '-2147483648' accumulates 2^31, whose negation is
    // 2^31 again, and that reads back as INT_MIN.
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

double StrToDoubleSafe(const char* text)
{
    if (!text)
        return 0.0;
    // The form the program writes (dates, "39812.7500") is read without the
    // C library's locale machinery, four times faster: a statistics walk
    // reads one per entry. Both readings round correctly, so a plain decimal
    // number gives the same double either way; everything else (white space
    // or "+" first, hexadecimal, infinities, "nan", a value out of range or
    // below the normal ones) is left to strtod.
    const char* digits = *text == '-' ? text + 1 : text;
    const bool decimal = (*digits >= '0' && *digits <= '9') || (*digits == '.' && digits[1] >= '0' && digits[1] <= '9');
    if (decimal) {
        double value = 0.0;
        const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
        // The 'x' test matters because '0x10' parses as 0 up to the 'x'; that text must reach
        // strtod to be read as hexadecimal.
        if (error == std::errc() && *end != 'x' && *end != 'X' && (value == 0.0 || std::isnormal(value)))
            return value;
    }
    // This also covers text with no number at all, for which strtod_l gives 0.0.
    return strtod_l(text, nullptr, CLocale());
}

std::string IntToString(int value)
{
    // Sixteen bytes hold the longest 32-bit int text, '-2147483648' of 11 characters.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string DoubleToString(double value)
{
    char buffer[512];
    // Fixed notation writes every integer digit of the value, then exactly four decimals: 2.5
    // gives '2.5000'.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

std::string FormatThousands(int value)
{
    const bool negative = value < 0;
    // The magnitude is taken in unsigned arithmetic, so INT_MIN, whose negation does not fit an
    // int, still prints as -2,147,483,648.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    std::string digits;
    int position = 0;
    // Digits are prepended from the least significant end, with a comma before every third, so
    // 1234567 builds up to '1,234,567'. The do loop still yields '0' for zero.
    do {
        if (position > 0 && position % 3 == 0)
            digits.insert(digits.begin(), ',');
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
        ++position;
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

std::string FormatAmount(int value, bool money)
{
    if (!money)
        return FormatThousands(value);
    // The value is widened to 64 bits so that negating INT_MIN cannot overflow; magnitude / 100
    // then fits back into an int.
    const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    // C++ remainder keeps the sign of value, so -1234 % 100 is -34 and AbsInt makes it 34; -1234
    // becomes '$-12.34' and -5 becomes '$-0.05'.
    const int cents = AbsInt(value % 100);
    char centText[8];
    std::snprintf(centText, sizeof centText, "%02d", cents);
    std::string result = "$";
    if (value < 0)
        result += "-";
    result += FormatThousands(static_cast<int>(magnitude / 100));
    result += ".";
    result += centText;
    return result;
}

int AbsInt(int value)
{
    // Negating through uint32_t keeps INT_MIN clear of signed overflow; INT_MIN comes back as
    // INT_MIN.
    return value < 0 ? static_cast<int>(0u - static_cast<uint32_t>(value)) : value;
}

// ---- text helpers -----------------------------------------------------------

int ReplaceAll(std::string& text, const std::string& from, const std::string& to, bool skipEscaped)
{
    if (from.empty())
        return 0;
    int count = 0;
    size_t start = 0;
    for (;;) {
        const size_t match = text.find(from, start);
        if (match == std::string::npos)
            return count;
        // With skipEscaped and a from that starts with a backslash, a match preceded by a
        // backslash is passed over. The search then resumes one character later, so the escaped
        // sequence stays.
        if (skipEscaped && match > 0 && from[0] == '\\' && text[match - 1] == '\\') {
            start = match + 1;
            continue;
        }
        text.replace(match, from.size(), to);
        ++count;
        // The search resumes after the inserted text, so a to that contains from is not replaced
        // again and the loop ends.
        start = match + to.size();
    }
}

int ReplaceAllAnsi(std::string& text, const std::string& from, const std::string& to)
{
    // The needle stops at from's first zero byte, as a C string would.
    const std::string needle = from.substr(0, from.find('\0'));
    if (needle.empty())
        return 0;
    int count = 0;
    size_t start = 0;
    for (;;) {
        // The zero-byte limit is looked up again on every pass, because each replacement shifts
        // it. A match that reaches past it ends the loop.
        const size_t limit = text.find('\0');
        const size_t match = text.find(needle, start);
        if (match == std::string::npos || (limit != std::string::npos && match + needle.size() > limit))
            return count;
        text = text.substr(0, match) + to + text.substr(match + needle.size());
        ++count;
        start = match + to.size();
    }
}

void RemoveTrailingSlash(std::string& text)
{
    // The two-character minimum keeps a lone '/' intact, and only one separator goes, so 'a//'
    // becomes 'a/'.
    if (text.size() >= 2 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
}

bool SplitAtFirst(std::string& text, std::string& head, const std::string& separator, bool trim)
{
    if (text.empty()) {
        head.clear();
        return false;
    }
    // This trim drops every byte up to 32, meaning all control characters and the blank, a wider
    // set than TrimWhitespace uses.
    auto trimControl = [](std::string& s) {
        size_t begin = 0;
        while (begin < s.size() && static_cast<unsigned char>(s[begin]) <= 32)
            ++begin;
        size_t end = s.size();
        while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32)
            --end;
        s = s.substr(begin, end - begin);
    };
    // An empty separator never matches, so the whole text becomes head.
    const size_t pos = separator.empty() ? std::string::npos : text.find(separator);
    if (pos == std::string::npos) {
        head = text;
        if (trim)
            trimControl(head);
        text.clear();
        return true;
    }
    head = text.substr(0, pos);
    text = text.substr(pos + separator.size());
    if (trim) {
        trimControl(head);
        trimControl(text);
    }
    return true;
}

void RemoveWhitespace(std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text)
        if (!IsTrimChar(c))
            result += c;
    text = result;
}

void StripQuotes(std::string& text)
{
    // Only a matching pair at both ends is removed, and only one pair; '""' becomes empty.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
}

void CutAtControlChar(char* text)
{
    if (!text)
        return;
    for (char* p = text; *p; ++p) {
        // Bytes are read unsigned, so bytes from 128 up are kept; a tab, byte 9, ends the text
        // too.
        if (static_cast<unsigned char>(*p) <= 13) {
            *p = '\0';
            return;
        }
    }
}

bool IsInCommaList(const std::string& item, const std::string& list)
{
    // PopField trims each item and keeps its quotes, so 'b' is found in 'a, b ,c' but not in
    // 'a,"b"'.
    std::string rest = list;
    std::string field;
    while (PopField(rest, field, ','))
        if (field == item)
            return true;
    return false;
}

double StrToFloatCommaSafe(const std::string& text)
{
    std::string copy = text;
    // Every comma becomes a point, so '3,5' reads as 3.5, while '1,234.5' turns into '1.234.5' and
    // reads as 1.234.
    ReplaceAll(copy, ",", ".");
    return StrToDoubleSafe(copy.c_str());
}

uint32_t StrToULongSafe(const char* text)
{
    if (!text)
        return 0;
    // A 32-bit strtoul: white space, an optional sign, then base 0 digits;
    // a minus sign negates the value modulo 2^32, overflow gives the maximum.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // A second sign or a blank after the sign gives 0, since strtoull would otherwise skip it and
    // read on: '- 5' would become 5.
    if (*p == '+' || *p == '-' || *p == ' ')
        return 0;
    errno = 0;
    char* end = nullptr;
    // Base 0 follows the prefix: '0x1F' is 31, '017' is octal 15, and anything else is decimal.
    const unsigned long long value = std::strtoull(p, &end, 0);
    if (end == p)
        return 0;
    // Values above 4294967295 clamp before any minus sign applies, so '-5000000000' gives
    // 4294967295. '-1' also gives 4294967295, by wrapping.
    if (errno == ERANGE || value > 4294967295ull)
        return 4294967295u;
    const uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

bool ParseBool(const char* text)
{
    if (!text)
        return false;
    // Only these exact spellings count as words. Other text is read as a base-10 integer that is
    // true above zero, so '2' is true while 'yes', '0' and '-3' are false.
    static const char* const trueWords[] = {"true", "True", "TRUE"};
    static const char* const falseWords[] = {"false", "False", "FALSE"};
    for (const char* w : trueWords)
        if (std::strcmp(text, w) == 0)
            return true;
    for (const char* w : falseWords)
        if (std::strcmp(text, w) == 0)
            return false;
    return std::strtoll(text, nullptr, 10) > 0;
}

std::string BoolToString(bool value)
{
    return value ? "true" : "false";
}

std::string LongToString(int32_t value)
{
    return IntToString(value);
}

std::string ULongToString(uint32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string ZeroPaddedIntToString(int value, int width)
{
    // The text always fitted in 79 characters; wider requests are cut to that.
    char buffer[80];
    if (width > 79)
        width = 79;
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

std::string TimeToText(int32_t t)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t value = t;
    struct tm parts;
    // A time that localtime_r cannot convert, or fields outside the name tables, give 'invalid'
    // rather than an index past the day or month names.
    if (!localtime_r(&value, &parts) || parts.tm_wday < 0 || parts.tm_wday > 6 || parts.tm_mon < 0 || parts.tm_mon > 11)
        return "invalid";
    // The program's clock text has always zero-padded the day: Wed Jan 02 02:03:55 1980
    char buffer[64];
    // The text ends with '\n', as the ctime form does.
    std::snprintf(buffer, sizeof buffer, "%s %s %02d %02d:%02d:%02d %d\n", days[parts.tm_wday], months[parts.tm_mon],
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, parts.tm_year + 1900);
    return buffer;
}

double AbsDouble(double value)
{
    // Negative zero compares as >= 0, so it comes back unchanged with its sign bit.
    return value >= 0 ? value : value * -1;
}

// ---- small file helpers -----------------------------------------------------

bool IsNetworkOrRelativePath(const char* path)
{
    if (!path || !*path)
        return false;
    // '//' is tested first because it also starts with '/'; null and empty paths give false.
    if (path[0] == '/' && path[1] == '/')
        return true;
    return path[0] != '/';
}

bool FileExistsFast(const char* path)
{
    // A network or relative path counts as existing without a disk access. The null test after it
    // is needed because IsNetworkOrRelativePath returns false for null.
    if (IsNetworkOrRelativePath(path))
        return true;
    if (!path)
        return false;
    const platform::FileKind kind = platform::GetFileKind(path);
    // Every kind other than Missing and Folder counts as a file.
    return kind != platform::FileKind::Missing && kind != platform::FileKind::Folder;
}

bool FileCopyAnsi(const std::string& source, const std::string& target, bool failIfExists, std::string* error)
{
    return platform::CopyFileContents(source, target, failIfExists, error);
}
