/*
 * Writes one "ready" line to the descriptor named in an environment variable, then closes it, at
 * most once per run. A malformed number or a failed write is reported on standard error.
 */
#include "ReadyReport.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace platform {

bool ReportReadyIfAsked()
{
    const char* text = std::getenv("TARNWICK_READY_FD");
    if (!text || !*text)
        return true;
    int fd = -1;
    const char* end = text + std::strlen(text);
    // from_chars must consume the whole text, so "3x" stops at 'x' and is refused; "-1" parses but
    // fails the sign test.
    if (std::from_chars(text, end, fd).ptr != end || fd < 0) {
        std::fprintf(stderr, "TARNWICK_READY_FD is not a file descriptor: %s\n", text);
        return false;
    }
    // Only once: a second call finds the variable gone.
    ::unsetenv("TARNWICK_READY_FD");
    static const char kLine[] = "ready\n";
    ssize_t written = 0;
    do
        written = ::write(fd, kLine, sizeof kLine - 1);
    while (written < 0 && errno == EINTR);
    const bool ok = written == static_cast<ssize_t>(sizeof kLine - 1);
    if (!ok)
        std::perror("TARNWICK_READY_FD");
    ::close(fd);
    return ok;
}

}  // namespace platform
