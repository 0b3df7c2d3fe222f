#pragma once

#include <string>

namespace platform {

// The machine-wide registry stand-in: an INI file, /etc/xdg/Halvane/registry.ini
// unless TARNWICK_REGISTRY_FILE names another. A section per key, named by the
// key path with its backslashes ("[SOFTWARE\Vendor\Key]"), then name=value lines.
std::string RegistryFilePath();

// Reads the value name under key. False (value untouched) when the file, the
// section or the name is missing. Key and value names compare without regard
// to letter case, as registry names do.
bool ReadRegistryValue(const std::string& key, const std::string& name, std::string& value);

}  // namespace platform
