#pragma once

#include <string>

// unlink(2) of the path; true when it returned 0.
bool UnlinkFile(const char* path);
inline bool UnlinkFile(const std::string& path) { return UnlinkFile(path.c_str()); }
