#include "FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// A name removed and made again between our open and our lock is tried
// again; more than a few rounds means something keeps changing it.
constexpr int kAttempts = 8;

std::string Reason(int code)
{
    return std::error_code(code, std::generic_category()).message();
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

FileLock::~FileLock()
{
    Release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, std::string()))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, std::string());
    }
    return *this;
}

FileLock::Outcome FileLock::Acquire(const std::string& lockPath, std::string& error)
{
    Release();
    error.clear();
    const auto fail = [&error, &lockPath](const std::string& why) {
        error = "The lock file '" + lockPath + "' " + why;
        return Outcome::Failed;
    };
    if (lockPath.empty())
        return fail("has no name.");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Read-only is enough for flock; O_NONBLOCK keeps a FIFO planted at
        // the name from stopping the program, O_NOFOLLOW a link from making
        // a file somewhere else.
        const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0)
            return fail("cannot be made or opened (" + Reason(errno) + ").");
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return fail("is not a regular file.");
        }
        // Another user's file there could be held or removed by that user at will.
        if (opened.st_uid != ::geteuid()) {
            ::close(fd);
            return fail("belongs to another user.");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK)
                return Outcome::HeldElsewhere;
            return fail("cannot be locked (" + Reason(code) + ").");
        }
        // The holder before us may have removed the file between our open and
        // our lock: only the file that still has the name counts.
        struct stat named {};
        if (::lstat(lockPath.c_str(), &named) == 0 && SameFile(named, opened)) {
            fd_ = fd;
            path_ = lockPath;
            return Outcome::Acquired;
        }
        ::close(fd);
    }
    return fail("keeps being replaced.");
}

void FileLock::Release()
{
    if (fd_ < 0)
        return;
    // Removed while still locked, so whoever opens the name next makes a new
    // file and finds it free; a process waiting on the old one tries again.
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 && SameFile(opened, named))
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace platform
