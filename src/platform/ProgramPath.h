#pragma once

#include <string>

namespace platform {

// The running program's file, from /proc/self/exe; empty when unknown.
std::string ProgramPath();

// The current working folder, without a trailing '/'; empty when unknown.
std::string CurrentFolder();

}  // namespace platform
