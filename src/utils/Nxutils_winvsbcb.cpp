#include "Nxutils_winvsbcb.h"

#include "Registry.h"

std::string ReadRegistryString(const std::string& key, const std::string& valueName)
{
    std::string value;
    if (!platform::ReadRegistryValue(key, valueName, value))
        return std::string();
    return value;
}

std::string ParentFolder(const std::string& path)
{
    // Position 0 is never a cut point, so "/x" and "\x" stay whole.
    for (std::size_t i = path.size(); i-- > 1;) {
        if ((path[i] == '/' || path[i] == '\\') && i != path.size() - 1)
            return path.substr(0, i);
    }
    return path;
}
