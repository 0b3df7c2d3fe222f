/*
 * Builds one private temporary root for the whole test run and gives the tests small helpers that
 * work inside it. IsolateHome makes the root once, points HOME, the XDG folders and the
 * registry-file variable into it, and registers RemoveRoot to run at exit. Every TempDir calls
 * IsolateHome first, so a folder made before the main's call still lands under the same root.
 * TempDir and RemoveRoot both give owner permissions back before removing, so folders a test left
 * read-only still go. The other helpers read, write and list files, wait for conditions, and scope
 * an alarm or a file-size limit.
 */
#include "TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testenv {

namespace {
// Empty until IsolateHome succeeds; that emptiness is what lets IsolateHome do its work once and
// lets RemoveRoot do nothing when no root was made.
std::string g_root;
// Counts the TempDir folders made by this process; together with the process id it keeps names
// apart, e.g. the third folder of process 4321 is t4321-3.
int g_counter = 0;

// Runs through atexit, so it removes the root when the test program returns from main or calls
// exit.
void RemoveRoot()
{
    if (!g_root.empty()) {
        // Errors go into ec instead of being thrown, since an exception leaving an atexit handler
        // would end the process through std::terminate.
        std::error_code ec;
        // A test may leave a folder without write permission behind.
        for (auto it = fs::recursive_directory_iterator(g_root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(g_root, ec);
    }
}
}  // namespace

void IsolateHome()
{
    // A second call, from a TempDir or another main, keeps the root and the variables set by the
    // first call.
    if (!g_root.empty())
        return;
    // The tests send SIGHUP and SIGINT to the programs they start, which must
    // end on them as anywhere else: a run under nohup, or in the background
    // of a shell without job control, would hand them on ignored.
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::string pattern = (fs::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX inside pattern's own buffer and makes the folder for
    // the owner only, so pattern then holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make the test folder");
    g_root = pattern;
    const std::string home = g_root + "/home";
    fs::create_directories(home + "/.config");
    fs::create_directories(home + "/.local/share");
    fs::create_directories(home + "/.cache");
    fs::create_directories(home + "/Documents");
    // The last argument 1 overwrites any value inherited from the developer's own session, so no
    // test reads or writes the real home.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
    fs::create_directories(g_root + "/runtime");
    // replace sets exactly the owner's read, write and search bits instead of adding to the old
    // ones, since the XDG rules want the runtime folder to be its owner's alone.
    fs::permissions(g_root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("TARNWICK_REGISTRY_FILE", (g_root + "/registry.ini").c_str(), 1);
    // Only the first successful call gets this far, so RemoveRoot is registered once.
    std::atexit(RemoveRoot);
}

const std::string& TestRoot()
{
    // Empty until IsolateHome has run.
    return g_root;
}

TempDir::TempDir()
{
    // A TempDir built before the main's IsolateHome call still gets the same private root.
    IsolateHome();
    path_ = g_root + "/t" + std::to_string(getpid()) + "-" + std::to_string(++g_counter);
    fs::create_directories(path_);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Each entry gets its permission back before the iterator steps into it, so a folder a test
    // left without read, write or search permission can still be entered and then emptied.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path)
{
    // A missing or unreadable file gives an empty string, because nothing can be streamed out of a
    // stream that failed to open.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::path p(path);
    // Missing parent folders are made first, so a fixture can write a deep path in one call.
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    // trunc replaces any earlier content, and binary keeps line ends and other bytes exactly as
    // given.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool PathExists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link counts as present; on an error the
    // status is not_found and the result is false.
    return fs::exists(fs::symlink_status(path, ec));
}

std::vector<std::string> TemporaryFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The text may stand anywhere in the name, e.g. both a.tmp and a.tmp123 are listed.
        if (name.find(".tmp") != std::string::npos)
            names.push_back(name);
    }
    // Sorting gives a fixed order whatever order the directory lists its entries in.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> FolderSnapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder, ec).string();
        // The entry's own status is used, so a link is reported as a link; the iterator does not
        // follow links to folders by default, so their content is not listed.
        const fs::file_status status = it->symlink_status(ec);
        if (fs::is_symlink(status))
            entries[name] = "<link to " + fs::read_symlink(it->path(), ec).string() + ">";
        else if (fs::is_directory(status))
            entries[name] = "<folder>";
        else if (fs::is_regular_file(status))
            entries[name] = ReadFile(it->path().string());
        else
            entries[name] = "<not a regular file>";
    }
    return entries;
}

bool RunningAsRoot()
{
    return geteuid() == 0;
}

std::string WhyOthersLinksCannotBePlanted()
{
    // An empty string means a link can be planted, which is what the header's usage line tests
    // for.
    return RunningAsRoot() ? std::string() : "only root can give a link to another user";
}

bool PlantOthersLink(const std::string& target, const std::string& link)
{
    // The ids the header gives for the other user.
    constexpr uid_t kOtherUser = 65534;
    constexpr gid_t kOtherGroup = 65534;
    // lchown changes the owner of the link itself, not its target; if the link is made but lchown
    // fails, the link stays behind owned by this user and the result is false.
    return ::symlink(target.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), kOtherUser, kOtherGroup) == 0;
}

std::string RefusedLinkText(const std::string& link)
{
    return "the symbolic link '" + link + "' belongs to another user, so it is not followed.";
}

std::string RefusedLinkOnTheWayText(const std::string& link)
{
    return "the symbolic link '" + link + "' on the way to it belongs to another user, so it is not followed.";
}

bool WaitUntil(const std::function<bool()>& done, unsigned seconds)
{
    // A steady clock keeps a change of wall-clock time from stretching or cutting the wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        // The limit is checked only after done() has returned false, so done() gets at least one
        // call even when seconds is 0.
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        // Ten milliseconds between looks: with the default of 120 seconds that is at most about
        // 12000 calls of done().
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool WaitForPath(const std::string& path)
{
    // Uses WaitUntil's default of 120 seconds.
    return WaitUntil([&path] { return PathExists(path); });
}

FailIfStuck::FailIfStuck(unsigned seconds)
{
    // With SIGALRM at its default action, the whole test program ends when the time runs out; a
    // process holds one alarm, so a nested FailIfStuck replaces the outer one's time.
    alarm(seconds);
}

FailIfStuck::~FailIfStuck()
{
    // alarm(0) cancels a pending alarm, so a scope that ends in time leaves no alarm for later
    // tests.
    alarm(0);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    // SIGXFSZ is ignored before the limit is set, so a write beyond the limit fails with EFBIG
    // instead of ending the process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("getrlimit failed");
    // Only the soft limit changes; the hard limit stays, so setrlimit fails when bytes is above
    // it.
    previousCurrent_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit {};
    // The limits are read again and only the soft one put back, then the old handler, undoing the
    // constructor in reverse order.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previousCurrent_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler_);
}

}  // namespace testenv
