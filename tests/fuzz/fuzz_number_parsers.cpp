// Number text as the program reads it from its files and prints it back:
// no input may bring undefined behaviour (the sanitizers watch every
// overflow), what is printed reads back as the same number, and the integer
// reader agrees with the C library wherever the number fits, the decimal
// reader everywhere.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "FuzzSupport.h"
#include "Nxutils_mini.h"
#include "Varvalmap.h"

namespace {

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

void CheckInteger(const std::string& text)
{
    const int value = StrToIntSafe(text);
    // The C library's reading where it does not overflow: the same number,
    // taken modulo 2^32 as the program always read it.
    errno = 0;
    const long long exact = strtoll_l(text.c_str(), nullptr, 10, CLocale());
    if (errno != ERANGE) {
        const auto wrapped = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(exact)));
        FUZZ_CHECK(value == wrapped, "StrToIntSafe gave " + std::to_string(value) + " for " + fuzzsupport::Excerpt(text));
    }
    FUZZ_CHECK(StrToIntSafe(IntToString(value)) == value, IntToString(value));
    std::string grouped = FormatThousands(value);
    grouped.erase(std::remove(grouped.begin(), grouped.end(), ','), grouped.end());
    FUZZ_CHECK(grouped == IntToString(value), FormatThousands(value));
    FUZZ_CHECK(StrToIntSafe(LongToString(value)) == value, LongToString(value));
    const std::string money = FormatAmount(value, true);
    FUZZ_CHECK(!money.empty() && money[0] == '$', money);
    AbsInt(value);
    ZeroPaddedIntToString(value, static_cast<int>(text.size() % 40));
    TimeToText(value);
    ULongToString(StrToULongSafe(text.c_str()));
}

void CheckDouble(const std::string& text)
{
    const double value = StrToDoubleSafe(text);
    // Whichever road the reading takes, the C library's reading, bit for bit.
    const double exact = strtod_l(text.c_str(), nullptr, CLocale());
    FUZZ_CHECK(std::memcmp(&value, &exact, sizeof value) == 0,
               "StrToDoubleSafe differs from strtod for " + fuzzsupport::Excerpt(text));
    if (std::isfinite(value) && std::fabs(value) < 1e9) {
        // Dates and amounts are written with four decimals and read back.
        const double again = StrToDoubleSafe(DoubleToString(value));
        FUZZ_CHECK(std::fabs(again - value) <= 0.00005 + 1e-9,
                   DoubleToString(value) + " from " + fuzzsupport::Excerpt(text));
    }
    DoubleToString(value);
    AbsDouble(value);
    StrToFloatCommaSafe(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzzsupport::InputText(data, size);
    // The readers take C text: what a file gives them ends at a zero byte.
    const std::string text = input.substr(0, input.find('\0'));
    CheckInteger(text);
    CheckDouble(text);
    ParseBool(text.c_str());
    NxSimpleVariantT variant(input);
    variant.GetInt(7);
    variant.GetDouble(7.5);
    return 0;
}
