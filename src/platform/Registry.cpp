/*
 * Looks a value up in an INI file, which is read whole into lines. Each line is trimmed, and blank
 * and comment lines (';' or '#') are skipped. The code tracks whether the current section header
 * matches the key and returns the first name=value line of a matching section.
 */
#include "Registry.h"

#include <cstdlib>
#include <vector>

#include "FileSystem.h"

namespace platform {

namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Only A to Z are folded, so bytes outside ASCII must match exactly: "Key" equals "kEY", but the
// UTF-8 bytes of 'Ä' and 'ä' differ.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

std::string RegistryFilePath()
{
    const char* overridden = std::getenv("TARNWICK_REGISTRY_FILE");
    if (overridden && *overridden)
        return overridden;
    return "/etc/xdg/Halvane/registry.ini";
}

bool ReadRegistryValue(const std::string& key, const std::string& name, std::string& value)
{
    std::vector<std::string> lines;
    if (!ReadFileLines(RegistryFilePath(), lines))
        return false;
    bool inKey = false;
    for (const std::string& line : lines) {
        const std::string text = Trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        if (text[0] == '[') {
            // "[ Key ]" matches key "key". A header without a closing ']' ends a matching section,
            // and a later matching section is searched again.
            inKey = text.back() == ']' && SameName(Trimmed(text.substr(1, text.size() - 2)), key);
            continue;
        }
        if (!inKey)
            continue;
        const std::size_t eq = text.find('=');
        if (eq == std::string::npos || !SameName(Trimmed(text.substr(0, eq)), name))
            continue;
        // The line splits at its first '=', so "a = b=c" gives the value "b=c".
        value = Trimmed(text.substr(eq + 1));
        return true;
    }
    return false;
}

}  // namespace platform
