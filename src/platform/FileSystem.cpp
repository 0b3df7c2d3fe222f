#include "FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string FolderPart(const std::string& path)
{
    const auto pos = path.find_last_of('/');
    if (pos == std::string::npos)
        return ".";
    if (pos == 0)
        return "/";
    return path.substr(0, pos);
}

}  // namespace

FileKind GetFileKind(const std::string& path)
{
    if (path.empty())
        return FileKind::Missing;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return FileKind::Missing;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    if (S_ISREG(st.st_mode))
        return FileKind::File;
    return FileKind::Other;
}

FileStamp GetFileStamp(const std::string& path)
{
    FileStamp stamp;
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return stamp;
    stamp.valid = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return stamp;
}

bool ReadRegularFile(const std::string& path, std::string& bytes, int* errorCode, std::size_t maxBytes)
{
    bytes.clear();
    int error = 0;
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = path.empty() ? ENOENT : errno;
    } else {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            error = errno;
        else if (!S_ISREG(st.st_mode))
            error = EINVAL;
        else if (static_cast<unsigned long long>(st.st_size) > maxBytes)
            error = EFBIG;
        else
            bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        while (error == 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno != EINTR)
                    error = errno;
                continue;
            }
            if (n == 0)
                break;
            if (bytes.size() + static_cast<std::size_t>(n) > maxBytes)
                error = EFBIG;
            else
                bytes.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }
    if (error != 0)
        bytes.clear();
    if (errorCode)
        *errorCode = error;
    return error == 0;
}

bool CopyFileContents(const std::string& source, const std::string& target, bool failIfExists)
{
    if (source.empty() || target.empty())
        return false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat srcStat;
    if (::fstat(in, &srcStat) != 0 || S_ISDIR(srcStat.st_mode)) {
        ::close(in);
        return false;
    }
    struct stat dstStat;
    if (::stat(target.c_str(), &dstStat) == 0) {
        // Opening the target for writing would truncate the very file we read.
        if (failIfExists || (dstStat.st_dev == srcStat.st_dev && dstStat.st_ino == srcStat.st_ino)) {
            ::close(in);
            return !failIfExists;
        }
    }
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    if (failIfExists)
        flags |= O_EXCL;
    const int out = ::open(target.c_str(), flags, srcStat.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    return ok;
}

bool MoveFileNoReplace(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty())
        return false;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV) {
        if (GetFileKind(source) != FileKind::File)
            return false;
        if (!CopyFileContents(source, target, true))
            return false;
        if (::unlink(source.c_str()) != 0) {
            ::unlink(target.c_str());
            return false;
        }
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // The file system has no no-replace rename: link refuses an existing target.
    if (::link(source.c_str(), target.c_str()) != 0)
        return false;
    if (::unlink(source.c_str()) != 0) {
        ::unlink(target.c_str());
        return false;
    }
    return true;
}

bool DeleteFileEntry(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool CreateFolder(const std::string& path)
{
    return !path.empty() && ::mkdir(path.c_str(), 0777) == 0;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes, bool sync)
{
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (ok && sync && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

bool ReplaceFile(const std::string& source, const std::string& target)
{
    return !source.empty() && !target.empty() && ::rename(source.c_str(), target.c_str()) == 0;
}

bool HardLink(const std::string& source, const std::string& target)
{
    return !source.empty() && !target.empty() && ::link(source.c_str(), target.c_str()) == 0;
}

bool SyncFolderOf(const std::string& path)
{
    const int fd = ::open(FolderPart(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string ResolveLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
        if (n <= 0)
            return current;
        std::string target(buffer.data(), static_cast<size_t>(n));
        if (target[0] != '/') {
            const std::string folder = FolderPart(current);
            target = (folder == "/" ? std::string("/") : folder + "/") + target;
        }
        current = target;
    }
    return current;
}

}  // namespace platform
