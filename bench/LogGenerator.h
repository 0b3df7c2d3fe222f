#pragma once

#include <cstdint>
#include <string>

#include "Hnodes.h"

// Realistic diary logs for the benchmarks: the entry kinds and keys the
// program writes (item entries, quick custom entries, daily points and daily
// losses, comments on some), dated one after another going back in time.
namespace benchsupport {

// The main window's log layout: Root > Logs > ByDate ("By Date").
struct DiaryLogTree {
    DiaryLogTree();
    HNodeTreeT tree;
    HNodeT* logs = nullptr;
    HNodeT* byDate = nullptr;
};

// Puts entries new log entries under byDate, newest first, the newest dated
// newestDate (a day count). The same seed gives the same log.
void FillDiaryLog(HNodeT* byDate, int entries, std::uint32_t seed = 1, double newestDate = 45800.75);

// Saves a generated log of the given size to path the way the program saves
// its log (the by-date node with its own element).
bool WriteDiaryLog(const std::string& path, int entries, std::uint32_t seed = 1);

// The readable date of the program's log entries for a day count:
// "Friday March 17, 2023 at 6:05pm".
std::string HumanDate(double dayCount);

// A private folder for generated files, removed when the process ends.
const std::string& BenchFolder();

// The path of a generated log of that many entries in BenchFolder(), made
// on first use and reused for the rest of the run.
const std::string& GeneratedLog(int entries);

}  // namespace benchsupport
