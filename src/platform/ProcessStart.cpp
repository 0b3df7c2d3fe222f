#include "ProcessStart.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ProgramPath.h"

namespace platform {

namespace {

// Between fork and exec only async-signal-safe calls are allowed: the parent
// has threads, and their locks may be held at the moment of the fork.
[[noreturn]] void ReportAndExit(int fd, int error)
{
    ssize_t written;
    do {
        written = ::write(fd, &error, sizeof error);
    } while (written < 0 && errno == EINTR);
    ::_exit(127);
}

}  // namespace

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workingFolder, int* errorCode)
{
    int error = 0;
    auto fail = [&](int cause) {
        if (errorCode)
            *errorCode = cause;
        return false;
    };
    if (program.empty())
        return fail(ENOENT);

    // The child enters workingFolder before exec, so a relative program path
    // is fixed now, against the folder it was found in.
    std::string path = program;
    if (path[0] != '/') {
        const std::string current = CurrentFolder();
        if (current.empty())
            return fail(ENOENT);
        path = current + "/" + path;
    }

    // Everything the child needs is made before the fork.
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(path);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const char* folder = workingFolder.empty() ? nullptr : workingFolder.c_str();

    // The exec closes the write end (close-on-exec): end of file means the
    // program runs, an int on the pipe is the errno of what failed.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(errno);

    const pid_t child = ::fork();
    if (child < 0) {
        error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(error);
    }
    if (child == 0) {
        ::close(report[0]);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::setsid() < 0)
            ReportAndExit(report[1], errno);
        const pid_t grandchild = ::fork();
        if (grandchild < 0)
            ReportAndExit(report[1], errno);
        if (grandchild > 0)
            ::_exit(0);
        if (folder && ::chdir(folder) != 0)
            ReportAndExit(report[1], errno);
        ::execv(argv[0], argv.data());
        ReportAndExit(report[1], errno);
    }

    ::close(report[1]);
    // The middle process ends at once; reaping it leaves no zombie, and the
    // program itself is the init process's child from now on.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof childError))
        return fail(childError != 0 ? childError : EIO);
    if (got != 0)
        return fail(got < 0 ? errno : EIO);
    if (errorCode)
        *errorCode = 0;
    return true;
}

}  // namespace platform
