/*
 * Reads environment variables and expands %NAME% references in text, scanning left to right from
 * one '%' to the next and looking each name up with GetEnvironmentValue.
 */
#include "Environment.h"

#include <cstdlib>

namespace platform {

bool GetEnvironmentValue(const std::string& name, std::string& value)
{
    // getenv would read "A=B" as the variable A with a value starting "B=".
    if (name.empty() || name.find('=') != std::string::npos)
        return false;
    const char* found = std::getenv(name.c_str());
    if (!found)
        return false;
    value = found;
    return true;
}

std::string ExpandEnvironmentText(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('%', pos);
        if (open == std::string::npos) {
            result.append(text, pos, std::string::npos);
            break;
        }
        result.append(text, pos, open - pos);
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            result.append(text, open, std::string::npos);
            break;
        }
        std::string value;
        // An unknown or empty name ("%%") is copied with both '%' and the scan resumes after the
        // closing one, so "%X%Y%" with X undefined stays "%X%Y%".
        if (GetEnvironmentValue(text.substr(open + 1, close - open - 1), value))
            result += value;
        else
            result.append(text, open, close - open + 1);
        pos = close + 1;
    }
    return result;
}

}  // namespace platform
