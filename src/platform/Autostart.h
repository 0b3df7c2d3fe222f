#pragma once

#include <string>

namespace platform {

// Start with the desktop session: the per-user autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop (else ~/.config/autostart/)
// whose Exec line starts programPath. Failures are reported by the result.
bool AddAutostartEntry(const std::string& name, const std::string& programPath);
bool RemoveAutostartEntry(const std::string& name);
// The path of that entry file.
std::string AutostartEntryPath(const std::string& name);

}  // namespace platform
