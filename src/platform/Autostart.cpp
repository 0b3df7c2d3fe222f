#include "Autostart.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool MakeFolders(const std::string& folder)
{
    std::string path;
    std::size_t pos = 0;
    while (pos <= folder.size()) {
        std::size_t next = folder.find('/', pos);
        if (next == std::string::npos)
            next = folder.size();
        path = folder.substr(0, next);
        if (!path.empty() && ::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        pos = next + 1;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Desktop entries quote an argument in double quotes, where the characters
// " ` $ and the backslash take a backslash, and '%' (a field code) is doubled.
// The string escapes of the file format then apply on top, doubling each
// backslash once more.
std::string QuoteExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string EscapeStringValue(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

std::string AutostartFolder()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/autostart";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/autostart";
    return std::string();
}

}  // namespace

std::string AutostartEntryPath(const std::string& name)
{
    const std::string folder = AutostartFolder();
    if (folder.empty() || name.empty())
        return std::string();
    return folder + "/" + name + ".desktop";
}

bool AddAutostartEntry(const std::string& name, const std::string& programPath)
{
    const std::string path = AutostartEntryPath(name);
    if (path.empty() || programPath.empty() || programPath[0] != '/')
        return false;
    if (!MakeFolders(AutostartFolder()))
        return false;

    const std::string content = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=" + EscapeStringValue(name) + "\n"
                                "Exec=" + EscapeStringValue(QuoteExecArgument(programPath)) + "\n";

    // A temporary name that does not end in ".desktop" is never taken for an entry.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool RemoveAutostartEntry(const std::string& name)
{
    const std::string path = AutostartEntryPath(name);
    if (path.empty())
        return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
