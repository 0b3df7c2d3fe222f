#pragma once

#include <string>

namespace platform {

// The value of an environment variable; false (value untouched) when it is not
// defined. Names are compared exactly, as the C library does.
bool GetEnvironmentValue(const std::string& name, std::string& value);

// Replaces each %NAME% whose NAME is a defined variable by its value. A %NAME%
// that names no variable, "%%" and a lone '%' stay as written; the search goes
// on after a replaced value, never inside it.
std::string ExpandEnvironmentText(const std::string& text);

}  // namespace platform
