#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Hnodes.h"
#include "HnodesTestSupport.h"
#include "TestEnvironment.h"

using namespace hnodestest;

namespace {

struct LogTree {
    HNodeTreeT tree;
    HNodeT* logs = AddChild(tree.root, {{"TypeStr", "Logs"}});
    HNodeT* byDate = AddChild(logs, {{"TypeStr", "ByDate"}, {"Category", "By Date"}});
};

constexpr int kEntries = 4000;

// A log whose every entry carries the marker, so two logs of different
// markers give files of equal size and different content.
void FillLog(HNodeT* byDate, const std::string& marker)
{
    for (int i = 0; i < kEntries; ++i) {
        AddChild(byDate, {{"TypeStr", "LogEntry"},
                          {"Date", std::to_string(45000 - i) + ".5000"},
                          {"HumanDate", "Friday March 17, 2023 at 12:00pm"},
                          {"Label", "Entry " + marker},
                          {"Name", "Run"},
                          {"Points", std::to_string(i % 17)},
                          {"UnitCount", "1"},
                          {"Units", "1"}});
    }
}

// Two logs that differ in every entry and give files of the same size.
class HnodesSaveCrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillLog(a.byDate, "A");
        FillLog(b.byDate, "B");
        ASSERT_TRUE(a.tree.FormatXml(a.byDate, true, false, bytesA));
        ASSERT_TRUE(b.tree.FormatXml(b.byDate, true, false, bytesB));
        ASSERT_EQ(bytesA.size(), bytesB.size());
        ASSERT_NE(bytesA, bytesB);
    }

    testenv::TempDir dir;
    const std::string file = dir.file("shared.logxml");
    LogTree a;
    LogTree b;
    std::string bytesA;
    std::string bytesB;
};

}  // namespace

// A save killed at any moment leaves the file holding one complete document,
// the one before or the one being saved, and the next save works.
TEST_F(HnodesSaveCrash, KilledSaveLeavesTheOldOrTheNewFile)
{

    // The kill moments are spread over a few save cycles; which moment is hit
    // only changes what is tested, never whether the test passes.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(b.tree.SaveToXmlFile(b.byDate, file, true, false));
    ASSERT_TRUE(a.tree.SaveToXmlFile(a.byDate, file, true, false));
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const long spread = std::max<long>(1000, 2 * cycle.count());

    std::mt19937 random(12345);
    int sawA = 0;
    int sawB = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                if (!b.tree.SaveToXmlFile(b.byDate, file, true, false) || !a.tree.SaveToXmlFile(a.byDate, file, true, false))
                    _exit(3);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % spread));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process stopped by itself";

        const std::string now = testenv::ReadFile(file);
        const bool isA = now == bytesA;
        const bool isB = now == bytesB;
        ASSERT_TRUE(isA || isB) << "the file is neither document (" << now.size() << " bytes)";
        sawA += isA;
        sawB += isB;
        LogTree loaded;
        ASSERT_TRUE(loaded.logs->LoadFromXmlFile(file)) << loaded.tree.GetErrorText(false);
        ASSERT_EQ(ChildCount(loaded.byDate), kEntries);
        EXPECT_EQ(loaded.byDate->firstChild->properties.GetString("Label", ""), isA ? "Entry A" : "Entry B");
    }
    RecordProperty("KilledWithOldOrNewA", sawA);
    RecordProperty("KilledWithOldOrNewB", sawB);

    // A killed save leaves its temporary file under a name of its own; the
    // next save neither uses nor adds one.
    const std::vector<std::string> leftBehind = testenv::TemporaryFilesIn(dir.path());
    ASSERT_TRUE(b.tree.SaveToXmlFile(b.byDate, file, true, false));
    EXPECT_EQ(testenv::ReadFile(file), bytesB);
    EXPECT_EQ(testenv::TemporaryFilesIn(dir.path()), leftBehind);
}

// Two programs saving one log at the same time: every read of the file, and
// of its backup, finds one complete document, never a mix or a half. The
// writers save until the reader has read enough while they both write and
// each has saved a set number of times, so a slow machine makes the test
// longer, never weaker.
TEST_F(HnodesSaveCrash, TwoWritersNeverLeaveATornFile)
{
    constexpr int kSavesEach = 40;
    constexpr int kLeastReads = 50;
    ASSERT_TRUE(a.tree.SaveToXmlFile(a.byDate, file, true, false));

    // stop: closed by the reader when it has read enough. saved: a writer
    // writes a byte there once it has saved kSavesEach times.
    int stop[2];
    int saved[2];
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe2(saved, O_NONBLOCK), 0);
    std::vector<pid_t> writers;
    for (LogTree* log : {&a, &b}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(stop[1]);
            close(saved[0]);
            for (int i = 1;; ++i) {
                if (!log->tree.SaveToXmlFile(log->byDate, file, true, false))
                    _exit(3);
                if (i == kSavesEach && write(saved[1], "s", 1) != 1)
                    _exit(4);
                pollfd told{stop[0], POLLIN, 0};
                if (i >= kSavesEach && poll(&told, 1, 0) > 0)
                    _exit(0);
            }
        }
        writers.push_back(child);
    }
    close(stop[0]);
    close(saved[1]);

    int reads = 0;
    int torn = 0;
    int writersDone = 0;
    std::vector<int> statuses;
    // Every read here is made while both writers are saving; one that ends
    // before it is told to has failed.
    while (statuses.empty() && (reads < kLeastReads || writersDone < 2)) {
        for (const std::string& name : {file, file + ".bak"}) {
            if (!testenv::PathExists(name))
                continue;
            const std::string now = testenv::ReadFile(name);
            ++reads;
            torn += now != bytesA && now != bytesB;
        }
        char byte = 0;
        while (read(saved[0], &byte, 1) == 1)
            ++writersDone;
        for (pid_t& writer : writers) {
            int status = 0;
            if (writer > 0 && waitpid(writer, &status, WNOHANG) == writer) {
                statuses.push_back(status);
                writer = 0;
            }
        }
    }
    close(stop[1]);
    close(saved[0]);
    for (const pid_t writer : writers) {
        int status = 0;
        if (writer > 0 && waitpid(writer, &status, 0) == writer)
            statuses.push_back(status);
    }
    ASSERT_EQ(statuses.size(), writers.size());
    for (const int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    LogTree loaded;
    ASSERT_TRUE(loaded.logs->LoadFromXmlFile(file)) << loaded.tree.GetErrorText(false);
    EXPECT_EQ(ChildCount(loaded.byDate), kEntries);
    EXPECT_TRUE(testenv::TemporaryFilesIn(dir.path()).empty());
}
