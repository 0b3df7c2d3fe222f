/*
 * Finds the running program's file and the current working folder. Each lookup retries into a
 * buffer that doubles from 4096 bytes while the answer does not fit. It gives an empty string at 1
 * MiB or on any other failure.
 */
#include "ProgramPath.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace platform {

std::string ProgramPath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink adds no terminator, so the returned length n bounds the string.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        // The link may be longer than the buffer: readlink then fills it exactly.
        if (buffer.size() >= (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string CurrentFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
