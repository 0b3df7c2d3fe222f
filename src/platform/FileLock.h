#pragma once

#include <string>

namespace platform {

// A lock that one process at a time holds through a lock file (flock(2) on
// it). The system drops the lock when its holder ends in any way, so a copy
// of the program that was killed never leaves a lock that blocks the next.
// The holder removes the file when it lets go; a process that locked a file
// just removed (or replaced) under the name tries again on the new one, so
// two processes never both believe they hold the lock.
class FileLock {
public:
    enum class Outcome {
        Acquired,       // this object holds the lock now
        HeldElsewhere,  // another process (or another lock object) holds it
        Failed,         // the lock file cannot be made or locked here (error says why)
    };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Tries once, without waiting, to lock lockPath (made when missing, mode
    // 0644 cut by the umask). A name that is a symbolic link, a FIFO or
    // anything else than a regular file, or a file of another user, is
    // refused. A lock this object held before is released first, whatever
    // the outcome.
    Outcome Acquire(const std::string& lockPath, std::string& error);
    // Removes the lock file and lets go of the lock; nothing when none is held.
    void Release();

    bool Held() const { return fd_ >= 0; }
    // The lock file held; empty when none is.
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform
