// Start-up as a user meets it: the built program started offscreen with a
// generated diary log as its argument, timed from exec until it says it is
// ready (start-up over, the window shown with the log loaded), beside
// TinyXML's bare load of the same file as a whole process, timed the same way
// in the same run. For both: the peak resident memory up to a moment after
// ready, and the resident memory at that moment, once the load has settled.
//
// The two programs take turns, after one unmeasured start of each (the first
// start of the program sets up its configuration folder); the figures are the
// medians of the measured starts.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "LogGenerator.h"
#include "TestEnvironment.h"

extern char** environ;

namespace {

using benchsupport::Clock;
using benchsupport::Seconds;

constexpr double kKiBPerMiB = 1024.0;
// How long after ready the resident memory is read: the load is over, and a
// user would just be looking at the window.
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr int kReadyTimeoutMs = 300000;
// The descriptor the started program says "ready" on.
constexpr int kReadyFd = 3;

struct Start {
    double seconds = 0;
    double peakMiB = 0;
    double settledMiB = 0;
};

// A field of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); negative when missing.
double StatusKiB(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::strtod(line.c_str() + field.size() + 1, nullptr);
    }
    return -1;
}

// Ends a started program and collects it: SIGTERM, then SIGKILL when it has
// not ended a while later.
void EndProcess(pid_t pid)
{
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The last lines a failed start wrote to its standard error.
std::string Tail(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Starts program with file as its argument and waits for its ready line.
bool StartUntilReady(const std::string& program, const std::string& file, Start& start, std::string& error)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    // Above the descriptor the child gets it on, so that dup2 always makes a copy.
    const int writeEnd = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10);
    ::close(pipeFds[1]);
    const int readEnd = pipeFds[0];
    const std::string errorFile = benchsupport::BenchFolder() + "/stderr.txt";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, kReadyFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), nullptr};

    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(writeEnd);
    if (spawned != 0) {
        ::close(readEnd);
        error = "cannot start " + program;
        return false;
    }

    std::string line;
    bool ready = false;
    pollfd wait{readEnd, POLLIN, 0};
    while (!ready) {
        const int polled = ::poll(&wait, 1, kReadyTimeoutMs);
        if (polled < 0 && errno == EINTR)
            continue;
        char buffer[64];
        const ssize_t n = polled > 0 ? ::read(readEnd, buffer, sizeof buffer) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // ended, or no word in time
        line.append(buffer, static_cast<std::size_t>(n));
        ready = line.find('\n') != std::string::npos;
    }
    const auto t1 = Clock::now();
    ::close(readEnd);
    if (!ready || line != "ready\n") {
        EndProcess(pid);
        error = program + " did not get ready: " + Tail(errorFile);
        return false;
    }

    std::this_thread::sleep_for(kSettle);
    const double settled = StatusKiB(pid, "VmRSS");
    const double peak = StatusKiB(pid, "VmHWM");
    EndProcess(pid);
    if (settled < 0 || peak < 0) {
        error = "cannot read the memory of " + program;
        return false;
    }
    start.seconds = Seconds(t1 - t0);
    start.peakMiB = peak / kKiBPerMiB;
    start.settledMiB = settled / kKiBPerMiB;
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Medians {
    double seconds;
    double peakMiB;
    double settledMiB;
};

Medians MediansOf(const std::vector<Start>& starts)
{
    std::vector<double> seconds, peak, settled;
    for (const Start& s : starts) {
        seconds.push_back(s.seconds);
        peak.push_back(s.peakMiB);
        settled.push_back(s.settledMiB);
    }
    return {Median(seconds), Median(peak), Median(settled)};
}

void BM_StartUpVsTinyXml(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const int rounds = static_cast<int>(state.range(1));
    const std::string& log = benchsupport::GeneratedLog(entries);

    std::vector<Start> program;
    std::vector<Start> bare;
    for (auto _ : state) {
        std::string error;
        Start start;
        // The unmeasured first starts.
        if (!StartUntilReady(TINYXML_BARELOAD, log, start, error) || !StartUntilReady(TARNWICK_PROGRAM, log, start, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (int i = 0; i < rounds; ++i) {
            if (!StartUntilReady(TINYXML_BARELOAD, log, start, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            bare.push_back(start);
            if (!StartUntilReady(TARNWICK_PROGRAM, log, start, error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            program.push_back(start);
        }
        state.SetIterationTime(MediansOf(program).seconds);
    }
    const Medians p = MediansOf(program);
    const Medians b = MediansOf(bare);
    struct stat file;
    state.counters["file_MB"] = ::stat(log.c_str(), &file) == 0 ? static_cast<double>(file.st_size) / (1024.0 * 1024.0) : 0;
    state.counters["program_ms"] = p.seconds * 1e3;
    state.counters["tinyxml_ms"] = b.seconds * 1e3;
    state.counters["ratio"] = p.seconds / b.seconds;
    state.counters["program_peak_MiB"] = p.peakMiB;
    state.counters["tinyxml_peak_MiB"] = b.peakMiB;
    state.counters["peak_ratio"] = p.peakMiB / b.peakMiB;
    state.counters["program_settled_MiB"] = p.settledMiB;
    state.counters["tinyxml_settled_MiB"] = b.settledMiB;
}

}  // namespace

// One iteration holds all the starts of a size: the second argument is the
// number of measured starts of each program.
BENCHMARK(BM_StartUpVsTinyXml)
    ->Args({1000, 7})
    ->Args({10000, 7})
    ->Args({100000, 5})
    ->ArgNames({"entries", "starts"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The started programs get a private home and XDG folders, offscreen.
    testenv::IsolateHome();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TARNWICK_READY_FD", std::to_string(kReadyFd).c_str(), 1);
    return benchsupport::RunBenchmarks(argc, argv);
}
