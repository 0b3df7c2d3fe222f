#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testenv {

// A fresh folder under the test run's private root; removed with the run.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing slash.
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Points HOME, the XDG folders and the registry file at a private temporary
// root. Called once by the test mains before any test runs. It also puts
// SIGHUP and SIGINT back to their default, for the programs tests start.
void IsolateHome();

// The private root made by IsolateHome().
const std::string& TestRoot();

// Whole-file helpers for fixtures and checks.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// The names in folder that look like temporary files of a save (".tmp" in
// them), sorted: a save must leave none behind.
std::vector<std::string> TemporaryFilesIn(const std::string& folder);

// Every entry under folder (names relative to it) with what it is: a regular
// file's bytes, "<folder>", "<link to TARGET>" or "<not a regular file>" (a
// pipe is never opened); for checks that a step left a folder as it was.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

bool RunningAsRoot();

// ---- another user's links, which the program must not follow ----
// Only root can give a link away. Why this run cannot plant such a link, ""
// when it can; GTEST_SKIP must stand in the test or its fixture, so:
//   if (const std::string why = testenv::WhyOthersLinksCannotBePlanted(); !why.empty()) GTEST_SKIP() << why;
std::string WhyOthersLinksCannotBePlanted();
// Makes link a symbolic link to target that belongs to another user (uid
// 65534), as one they put in a folder they can write; whether it could.
bool PlantOthersLink(const std::string& target, const std::string& link);
// How the program tells that it did not follow such a link, at the name it
// was asked for: "the symbolic link 'LINK' belongs to another user, so it is
// not followed."
std::string RefusedLinkText(const std::string& link);
// The same for a link on the way to a folder: "the symbolic link 'LINK' on
// the way to it belongs to another user, so it is not followed."
std::string RefusedLinkOnTheWayText(const std::string& link);

// Waits until done() holds, looking every few milliseconds, for at most the
// given time, which leaves a busy machine room; whether done() holds.
bool WaitUntil(const std::function<bool()>& done, unsigned seconds = 120);
// Waits until something stands at path (another process makes it).
bool WaitForPath(const std::string& path);

// Ends the test program (SIGALRM) when the scope takes longer than the given
// time: for tests of calls that must not wait, which would otherwise hang.
class FailIfStuck {
public:
    explicit FailIfStuck(unsigned seconds);
    ~FailIfStuck();
    FailIfStuck(const FailIfStuck&) = delete;
    FailIfStuck& operator=(const FailIfStuck&) = delete;
};

// Limits the size of any file the process writes (RLIMIT_FSIZE) for the
// scope: a write beyond it fails with "File too large" (the signal it would
// raise is ignored meanwhile). An I/O failure that root cannot bypass.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long previousCurrent_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace testenv
