#include <chrono>
#include <random>
#include <string>
#include <thread>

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

}  // namespace

// A save killed at any moment leaves the file holding one complete document,
// the one before or the one being saved, and the next save works.
TEST(HnodesSaveCrash, KilledSaveLeavesTheOldOrTheNewFile)
{
    testenv::TempDir dir;
    const std::string file = dir.file("crash.logxml");
    LogTree a;
    LogTree b;
    FillLog(a.byDate, "A");
    FillLog(b.byDate, "B");
    std::string bytesA;
    std::string bytesB;
    ASSERT_TRUE(a.tree.FormatXml(a.byDate, true, false, bytesA));
    ASSERT_TRUE(b.tree.FormatXml(b.byDate, true, false, bytesB));
    ASSERT_EQ(bytesA.size(), bytesB.size());
    ASSERT_NE(bytesA, bytesB);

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

    ASSERT_TRUE(b.tree.SaveToXmlFile(b.byDate, file, true, false));
    EXPECT_EQ(testenv::ReadFile(file), bytesB);
    EXPECT_FALSE(testenv::PathExists(file + ".tmp"));
}
