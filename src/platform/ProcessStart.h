#pragma once

#include <string>
#include <vector>

namespace platform {

// True when path names a regular file (following links) that this user may run.
bool IsExecutableFile(const std::string& path);

// Starts program with the arguments (argv[0] is the program's path) in
// workingFolder, without a shell, detached from this process: the program
// runs in a session of its own and is not this process's child, so it never
// waits to be reaped. True once the program is running; false when it could
// not be started (errorCode, when given, then holds the errno of the cause,
// also when the working folder cannot be entered). A relative program path is
// taken from the current working folder, not from workingFolder.
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, int* errorCode = nullptr);

}  // namespace platform
