#include "FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <string_view>
#include <sys/random.h>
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
        std::size_t size = 0;
        if (::fstat(fd, &st) != 0)
            error = errno;
        else if (!S_ISREG(st.st_mode))
            error = EINVAL;
        else if (static_cast<unsigned long long>(st.st_size) > maxBytes)
            error = EFBIG;
        else
            size = static_cast<std::size_t>(st.st_size);
        if (error == 0) {
            // Read straight into the text, with room for a caller's terminator.
            bytes.reserve(size + kReadRoom);
            bytes.resize(size);
        }
        std::size_t got = 0;
        char more[4096];
        while (error == 0) {
            // Past the size fstat gave, the file has grown: read on in pieces.
            const bool inPlace = got < size;
            char* into = inPlace ? &bytes[got] : more;
            const ssize_t n = ::read(fd, into, inPlace ? size - got : sizeof more);
            if (n < 0) {
                if (errno != EINTR)
                    error = errno;
                continue;
            }
            if (n == 0)
                break;
            if (got + static_cast<std::size_t>(n) > maxBytes)
                error = EFBIG;
            else if (!inPlace)
                bytes.append(more, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
        }
        if (error == 0)
            bytes.resize(got);  // shrunk since fstat
        ::close(fd);
    }
    if (error != 0)
        bytes.clear();
    if (errorCode)
        *errorCode = error;
    return error == 0;
}

bool ReadFileLines(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    std::string bytes;
    if (!ReadRegularFile(path, bytes))
        return false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool MoveFileNoReplace(const std::string& source, const std::string& target)
{
    if (source.empty() || target.empty())
        return false;
    std::string refusedLink;
    if (!FolderReachedByOwnLinks(FolderPart(target), refusedLink))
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

namespace {

// As many links as the kernel follows on one path before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;

bool IsOwnLink(const struct stat& st)
{
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// The parts of path between its separators, in order ("." and empty parts kept out).
std::vector<std::string> PathParts(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start && path.compare(start, end - start, ".") != 0)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Follows the links at path to the final name. With ownOnly a link of
// another user than this one (or root) is not followed, on the way to the
// name's folder either: false, with that link in refusedLink.
bool FollowLinks(const std::string& path, bool ownOnly, std::string& target, std::string& refusedLink)
{
    refusedLink.clear();
    target = path;
    for (int hops = 0; hops < kMaxLinkHops; ++hops) {
        if (ownOnly && !FolderReachedByOwnLinks(FolderPart(target), refusedLink))
            return false;
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (ownOnly && !IsOwnLink(st)) {
            refusedLink = target;
            return false;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size() - 1);
        if (n <= 0)
            return true;
        std::string next(buffer.data(), static_cast<size_t>(n));
        if (next[0] != '/') {
            const std::string folder = FolderPart(target);
            next = (folder == "/" ? std::string("/") : folder + "/") + next;
        }
        target = next;
    }
    return true;
}

}  // namespace

std::string ResolveLinks(const std::string& path)
{
    std::string target;
    std::string refused;
    FollowLinks(path, false, target, refused);
    return target;
}

bool FolderReachedByOwnLinks(const std::string& folder, std::string& refusedLink)
{
    refusedLink.clear();
    std::string path = folder;
    if (path.empty() || path[0] != '/') {
        std::vector<char> cwd(PATH_MAX + 1);
        if (!::getcwd(cwd.data(), cwd.size()))
            return true;  // nothing can be made there either
        path = std::string(cwd.data()) + "/" + path;
    }
    // The parts still to walk, the next one last; reached: the folder walked
    // so far, free of links ("" for the root).
    std::vector<std::string> pending = PathParts(path);
    std::reverse(pending.begin(), pending.end());
    std::string reached;
    int hops = 0;
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part == "..") {
            // reached holds no link, so its parent is the kernel's too.
            reached.erase(std::min(reached.size(), reached.find_last_of('/')));
            continue;
        }
        const std::string next = reached + "/" + part;
        struct stat st;
        // What is not there yet is made as a folder of the user's own; what
        // cannot be looked at cannot be written through either.
        if (::lstat(next.c_str(), &st) != 0)
            return true;
        if (!S_ISLNK(st.st_mode)) {
            reached = next;
            continue;
        }
        if (!IsOwnLink(st)) {
            refusedLink = next;
            return false;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(next.c_str(), buffer.data(), buffer.size() - 1);
        if (n <= 0 || ++hops > kMaxLinkHops)
            return true;
        const std::string linked(buffer.data(), static_cast<std::size_t>(n));
        if (linked[0] == '/')
            reached.clear();
        std::vector<std::string> parts = PathParts(linked);
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    }
    return true;
}

bool ResolveOwnLinks(const std::string& path, std::string& target, std::string& refusedLink)
{
    // In a folder others can write, their link would make this user's
    // program write wherever they point it.
    return FollowLinks(path, true, target, refusedLink);
}

// ---- the safe write ---------------------------------------------------------

namespace {

std::atomic<SafeWriteHook> safeWriteHook{nullptr};

void ReachStep(SafeWriteStep step, const std::string& temporary)
{
    if (const SafeWriteHook hook = safeWriteHook.load())
        hook(step, temporary);
}

std::string SystemReason(int code)
{
    char buffer[256];
    return strerror_r(code, buffer, sizeof buffer);
}

// How every failed save of path reads: what went wrong, and the system's reason when there is one.
std::string SaveFailure(const std::string& path, const std::string& what, int code)
{
    return "Could not save '" + path + "': " + what + (code != 0 ? " (" + SystemReason(code) + ")." : ".");
}

std::string ForeignLinkRefusal(const std::string& link)
{
    return "the symbolic link '" + link + "' belongs to another user, so it is not followed";
}

constexpr std::size_t kUniqueSuffixLength = 6;
// What the safe save puts between a file's name and the unique suffix of its
// temporary file, and of its backup's while the backup is replaced.
constexpr std::string_view kTemporaryInfix = ".tmp.";
constexpr std::string_view kBackupTemporaryInfix = ".tmpbak.";

// Six letters or digits that no other writer is likely to pick.
std::string UniqueSuffix()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    unsigned char random[kUniqueSuffixLength];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // Without the kernel's randomness the process, time and a counter still differ.
        unsigned long long mix = static_cast<unsigned long long>(::getpid()) * 2654435761ULL
                                 ^ static_cast<unsigned long long>(std::time(nullptr)) ^ (counter++ * 40503ULL);
        for (unsigned char& byte : random) {
            byte = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string suffix;
    for (const unsigned char byte : random)
        suffix += kLetters[byte % (sizeof kLetters - 1)];
    return suffix;
}

// Runs attempt on fresh names "<base>XXXXXX" while it fails with EEXIST.
template <typename Attempt>
bool WithUniqueName(const std::string& base, std::string& name, Attempt attempt)
{
    for (int tries = 0; tries < 100; ++tries) {
        name = base + UniqueSuffix();
        if (attempt(name))
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// A new file of a unique name; the mode is cut by the umask as for any new file.
int CreateUniqueFile(const std::string& base, mode_t mode, std::string& name)
{
    int fd = -1;
    WithUniqueName(base, name, [&fd, mode](const std::string& candidate) {
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0;
    });
    return fd;
}

std::string NamePart(const std::string& path)
{
    const auto pos = path.find_last_of('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// The files this process is saving right now, by their folder (device and
// inode: one key for every spelling of the path) and name, so that removing
// the leftovers of killed saves never takes a temporary file still in use.
struct SaveKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string name;

    bool operator==(const SaveKey&) const = default;
};

std::mutex savesMutex;
std::vector<SaveKey> savesInProgress;

class SaveInProgress {
public:
    explicit SaveInProgress(const std::string& target)
    {
        struct stat folder;
        // A folder that cannot be looked at fails the save before any file is made.
        if (::stat(FolderPart(target).c_str(), &folder) != 0)
            return;
        key_ = {static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino),
                NamePart(target)};
        const std::lock_guard<std::mutex> lock(savesMutex);
        savesInProgress.push_back(key_);
        registered_ = true;
    }
    ~SaveInProgress()
    {
        if (!registered_)
            return;
        const std::lock_guard<std::mutex> lock(savesMutex);
        for (auto it = savesInProgress.begin(); it != savesInProgress.end(); ++it)
            if (*it == key_) {
                savesInProgress.erase(it);
                break;
            }
    }
    SaveInProgress(const SaveInProgress&) = delete;
    SaveInProgress& operator=(const SaveInProgress&) = delete;

private:
    SaveKey key_;
    bool registered_ = false;
};

// True for the names the safe save of the file name gives its temporary
// files: "<name>.tmp.XXXXXX" and its backup's "<name>.tmpbak.XXXXXX". Neither
// can be the temporary name of another file's save (as "<name>.bak.tmp.XXXXXX"
// is that of a save of "<name>.bak", which another copy may have open).
bool IsTemporaryNameOf(const std::string& entry, const std::string& name)
{
    if (entry.size() <= name.size() + kUniqueSuffixLength || entry.compare(0, name.size(), name) != 0)
        return false;
    const std::string middle = entry.substr(name.size(), entry.size() - name.size() - kUniqueSuffixLength);
    if (middle != kTemporaryInfix && middle != kBackupTemporaryInfix)
        return false;
    for (std::size_t i = entry.size() - kUniqueSuffixLength; i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Gives the new file the permission bits of the file it replaces. A file
// system without permissions (FAT on a stick) cannot take them, and the
// content still has to be saved, so a failure here is no failure of the write.
void KeepMode(int fd, mode_t mode)
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != mode)
        static_cast<void>(::fchmod(fd, mode));
}

// Syncs and closes fd once its content is written (failure: 0, or the errno
// of a failed write); 0 or the errno of the first failure.
int SyncAndClose(int fd, int failure)
{
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    return failure;
}

// Writes bytes to fd, syncs and closes it; 0 or the errno of the failure.
int FinishFile(int fd, const char* data, std::size_t size)
{
    return SyncAndClose(fd, WriteAll(fd, data, size) ? 0 : errno);
}

// Takes a content's pieces into the file: every write checked, and the disk
// set to work on what is written while the rest is still being made, so that
// the fsync at the end has little left to wait for.
class ContentOutput {
public:
    explicit ContentOutput(int fd) : fd_(fd) {}

    bool Write(const char* data, std::size_t size)
    {
        if (failure_ != 0)
            return false;
        if (!WriteAll(fd_, data, size)) {
            failure_ = errno;
            return false;
        }
        written_ += static_cast<off_t>(size);
        if (written_ - started_ >= kWritebackStep) {
            // Only a head start: the fsync is what makes the file durable.
            static_cast<void>(::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE));
            started_ = written_;
        }
        return true;
    }

    // 0, or the errno of the write that failed.
    int Failure() const { return failure_; }

private:
    static constexpr off_t kWritebackStep = 8 << 20;
    int fd_;
    int failure_ = 0;
    off_t written_ = 0;
    off_t started_ = 0;
};

// A copy of source under a unique name "<base>XXXXXX", synced; 0 or an errno.
int CopyToUniqueFile(const std::string& source, mode_t mode, const std::string& base, std::string& name)
{
    std::string bytes;
    int failure = 0;
    if (!ReadRegularFile(source, bytes, &failure))
        return failure;
    const int fd = CreateUniqueFile(base, mode, name);
    if (fd < 0)
        return errno;
    KeepMode(fd, mode);
    failure = FinishFile(fd, bytes.data(), bytes.size());
    if (failure != 0)
        ::unlink(name.c_str());
    return failure;
}

// Makes the current file the backup without a moment in which there is none:
// a second name of it (or a copy) is renamed over the backup. 0 or an errno.
int ReplaceBackup(const std::string& target, mode_t mode, const std::string& backup)
{
    const std::string base = target + std::string(kBackupTemporaryInfix);
    std::string staged;
    if (!WithUniqueName(base, staged, [&target](const std::string& candidate) {
            return ::link(target.c_str(), candidate.c_str()) == 0;
        })) {
        // No hard links here (FAT, some network file systems): a copy serves.
        const int failure = CopyToUniqueFile(target, mode, base, staged);
        if (failure != 0)
            return failure;
    }
    ReachStep(SafeWriteStep::BackupStaged, staged);
    int failure = 0;
    if (::rename(staged.c_str(), backup.c_str()) != 0)
        failure = errno;
    // A failed rename leaves the staged name, and so does a rename between two
    // names of one file (the backup was a link of the file already).
    struct stat st;
    if (::lstat(staged.c_str(), &st) == 0)
        ::unlink(staged.c_str());
    return failure;
}

}  // namespace

void SetSafeWriteHookForTests(SafeWriteHook hook)
{
    safeWriteHook.store(hook);
}

namespace {

// The safe save; a file that is not there yet is made with newFileMode (cut by the umask).
bool SaveSafely(const std::string& path, const FileContentT& content, bool keepBackup, mode_t newFileMode,
                std::string& error)
{
    error.clear();
    const auto fail = [&error, &path](const std::string& what, int code) {
        error = SaveFailure(path, what, code);
        return false;
    };
    if (path.empty())
        return fail("no file name was given", 0);
    std::string target;
    std::string foreignLink;
    if (!ResolveOwnLinks(path, target, foreignLink))
        return fail(ForeignLinkRefusal(foreignLink), 0);
    const SaveInProgress saving(target);
    struct stat previous;
    bool hadFile = false;
    if (::stat(target.c_str(), &previous) == 0) {
        if (!S_ISREG(previous.st_mode))
            return fail("it is not a regular file", 0);
        hadFile = true;
    } else if (errno != ENOENT) {
        return fail("its folder cannot be reached", errno);
    }
    const mode_t mode = hadFile ? (previous.st_mode & 07777) : newFileMode;

    std::string temporary;
    const int fd = CreateUniqueFile(target + std::string(kTemporaryInfix), mode, temporary);
    if (fd < 0)
        return fail("a temporary file cannot be created beside it", errno);
    if (hadFile)
        KeepMode(fd, mode);
    ContentOutput output(fd);
    std::string refusal;
    bool made = false;
    try {
        made = content([&output](const char* data, std::size_t size) { return output.Write(data, size); }, refusal);
    } catch (const std::exception& e) {
        // Out of memory while the content was made: the save fails as any other.
        refusal = "Could not save '" + path + "': its content could not be made (" + e.what() + ").";
    }
    if (!made && output.Failure() == 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        if (refusal.empty())
            return fail("its content could not be made", 0);
        error = refusal;
        return false;
    }
    int failure = SyncAndClose(fd, output.Failure());
    if (failure != 0) {
        ::unlink(temporary.c_str());
        return fail("writing the temporary file '" + temporary + "' failed", failure);
    }
    ReachStep(SafeWriteStep::TemporaryWritten, temporary);

    if (keepBackup && hadFile) {
        failure = ReplaceBackup(target, mode, target + ".bak");
        if (failure != 0) {
            ::unlink(temporary.c_str());
            return fail("the previous file cannot be kept as '" + target + ".bak'", failure);
        }
    }
    ReachStep(SafeWriteStep::BackupReplaced, temporary);

    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        failure = errno;
        ::unlink(temporary.c_str());
        return fail("the temporary file cannot replace it", failure);
    }
    // The rename is done; a folder that cannot be synced does not undo it.
    static_cast<void>(SyncFolderOf(target));
    return true;
}

// Reads fd to its end and hands each piece to write. 0; the errno of a read
// that failed; -1 once write gave false.
template <typename Write>
int ReadPieces(int fd, Write write)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (!write(buffer.data(), static_cast<std::size_t>(n)))
            return -1;
    }
}

// The copy that must not replace anything: target made anew, never through a
// link, and removed again when the copy fails midway.
bool CreateCopy(int in, const std::string& source, const std::string& target, mode_t mode, std::string& error)
{
    std::string foreignLink;
    if (!FolderReachedByOwnLinks(FolderPart(target), foreignLink)) {
        error = SaveFailure(target, ForeignLinkRefusal(foreignLink), 0);
        return false;
    }
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0) {
        error = SaveFailure(target, errno == EEXIST ? "something of that name is there already" : "it cannot be made",
                            errno == EEXIST ? 0 : errno);
        return false;
    }
    int writeFailure = 0;
    const int readFailure = ReadPieces(in, [out, &writeFailure](const char* data, std::size_t size) {
        if (!WriteAll(out, data, size))
            writeFailure = errno;
        return writeFailure == 0;
    });
    const int failure = SyncAndClose(out, writeFailure);
    if (readFailure <= 0 && failure == 0)
        return true;
    ::unlink(target.c_str());
    error = readFailure > 0 ? SaveFailure(target, "the file '" + source + "' cannot be read", readFailure)
                            : SaveFailure(target, "writing it failed", failure);
    return false;
}

bool CopyRegularFile(const std::string& source, const std::string& target, bool failIfExists, std::string& error)
{
    if (target.empty()) {
        error = SaveFailure(target, "no file name was given", 0);
        return false;
    }
    // Only a regular file is copied, and a FIFO must not block the open.
    const int in = source.empty() ? -1 : ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0) {
        error = SaveFailure(target, "the file '" + source + "' cannot be read", source.empty() ? ENOENT : errno);
        return false;
    }
    struct stat srcStat;
    if (::fstat(in, &srcStat) != 0 || !S_ISREG(srcStat.st_mode)) {
        error = SaveFailure(target, "the file '" + source + "' is not a regular file", 0);
        ::close(in);
        return false;
    }
    const mode_t mode = srcStat.st_mode & 0777;
    bool copied = false;
    std::string resolved;
    std::string foreignLink;
    struct stat dstStat;
    if (failIfExists) {
        copied = CreateCopy(in, source, target, mode, error);
    } else if (ResolveOwnLinks(target, resolved, foreignLink) && ::stat(resolved.c_str(), &dstStat) == 0 &&
               dstStat.st_dev == srcStat.st_dev && dstStat.st_ino == srcStat.st_ino) {
        // Written over, the very file read would be cut short.
        copied = true;
    } else {
        const auto content = [in, &source, &target](const FileWriteT& write, std::string& refusal) {
            const int failure = ReadPieces(in, write);
            if (failure > 0)
                refusal = SaveFailure(target, "the file '" + source + "' cannot be read", failure);
            return failure == 0;
        };
        copied = SaveSafely(target, content, false, mode, error);
    }
    ::close(in);
    return copied;
}

}  // namespace

bool WriteFileSafely(const std::string& path, const FileContentT& content, bool keepBackup, std::string& error)
{
    return SaveSafely(path, content, keepBackup, 0666, error);
}

bool CopyFileContents(const std::string& source, const std::string& target, bool failIfExists, std::string* error)
{
    std::string why;
    const bool copied = CopyRegularFile(source, target, failIfExists, why);
    if (error)
        *error = copied ? std::string() : why;
    return copied;
}

bool RemoveSafeWriteLeftovers(const std::string& path, std::string& error)
{
    error.clear();
    std::string target;
    std::string foreignLink;
    // A name whose link is not followed is never saved, so it has no leftovers of ours.
    if (path.empty() || !ResolveOwnLinks(path, target, foreignLink))
        return true;
    const std::string folder = FolderPart(target);
    const std::string name = NamePart(target);
    const auto unreadable = [&error, &folder](int code) {
        error = "The folder '" + folder + "' cannot be read for leftover temporary files (" + SystemReason(code) + ").";
        return false;
    };
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return errno == ENOENT || unreadable(errno);
    DIR* listing = ::fdopendir(folderFd);
    if (!listing) {
        const int code = errno;
        ::close(folderFd);
        return unreadable(code);
    }
    // Held throughout, so no save of this process starts one of these names meanwhile.
    const std::lock_guard<std::mutex> lock(savesMutex);
    struct stat folderStat;
    bool inUse = true;
    if (::fstat(folderFd, &folderStat) == 0) {
        const SaveKey key{static_cast<std::uint64_t>(folderStat.st_dev),
                          static_cast<std::uint64_t>(folderStat.st_ino), name};
        inUse = std::find(savesInProgress.begin(), savesInProgress.end(), key) != savesInProgress.end();
    }
    while (!inUse) {
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        const std::string entryName = entry->d_name;
        if (!IsTemporaryNameOf(entryName, name))
            continue;
        // Only a plain file of this user's: never a link, a folder or what another user left.
        struct stat st;
        if (::fstatat(folderFd, entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        if (::unlinkat(folderFd, entryName.c_str(), 0) != 0 && errno != ENOENT) {
            const std::string reason = SystemReason(errno);
            error += std::string(error.empty() ? "" : " ") + "The leftover temporary file '" + folder + "/" +
                     entryName + "' cannot be removed (" + reason + ").";
        }
    }
    ::closedir(listing);
    return error.empty();
}

bool ProbeFolderWritable(const std::string& folder, const std::string& namePrefix)
{
    std::string refusedLink;
    if (folder.empty() || !FolderReachedByOwnLinks(folder, refusedLink))
        return false;
    // A name of its own, made anew: whatever stands at any other name (a
    // pipe, a link) is never opened.
    std::string probe;
    const int fd = CreateUniqueFile(folder + "/" + namePrefix, 0600, probe);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, "x", 1);
    const bool closed = ::close(fd) == 0;
    const bool removed = ::unlink(probe.c_str()) == 0;
    return written && closed && removed;
}

bool WriteFileSafely(const std::string& path, const std::string& bytes, bool keepBackup, std::string& error)
{
    const auto content = [&bytes](const FileWriteT& write, std::string&) { return write(bytes.data(), bytes.size()); };
    return WriteFileSafely(path, content, keepBackup, error);
}

}  // namespace platform
