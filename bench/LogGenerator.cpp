/*
 * Builds synthetic diary logs in memory and on disk for the benchmarks. DiaryLogTree lays out the
 * Root, Logs and ByDate nodes. FillDiaryLog draws dates and entry kinds from one seeded mt19937
 * and prepends each new node under ByDate, with HumanDate supplying the readable date.
 * WriteDiaryLog combines the two and saves the result, and GeneratedLog caches one file per size
 * in the temporary folder from BenchFolder, so later requests reuse the same path.
 */
#include "LogGenerator.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "Nxutils_mini.h"

namespace benchsupport {

namespace {

struct Item {
    const char* name;
    const char* label;
    // Negative for rewards that cost points, such as Dessert at -20 per serving.
    double pointsPerUnit;
    // A value of 1 marks a single-unit item: it draws no random unit count and gets a bare number
    // for Units.
    int maxUnits;
    const char* unitString;
};

// A small item file's worth of activities and rewards, the frequent ones first.
const std::vector<Item>& Items()
{
    static const std::vector<Item> items = {
        {"Water", "Drank a glass of water", 1, 8, "glasses"},
        {"Run", "Went for a run", 10, 20, "miles"},
        {"Read", "Read a chapter of a book", 5, 10, "chapters"},
        {"Meditate", "Meditated for 20 minutes", 15, 1, ""},
        {"Chores", "Did the household chores", 8, 1, ""},
        {"Practice", "Practised the piano", 12, 4, "sessions"},
        {"Dessert", "Had a dessert", -20, 3, "servings"},
        {"Movie", "Watched a movie", -50, 1, ""},
        {"GameHour", "Played video games", -15, 6, "hours"},
    };
    return items;
}

const std::vector<const char*>& Comments()
{
    static const std::vector<const char*> comments = {
        "Felt great afterwards.",
        "Rainy day, did it anyway & kept going.",
        "With Sam and Alex - a long one",
        "Tired but happy",
        "Hit a new personal best!",
        "Only half of it, still counts",
    };
    return comments;
}

// Both Units and Points start as the point value, and UnitCount starts empty; item entries
// overwrite Units and UnitCount later.
HNodeT* NewEntry(HNodeTreeT* tree, const std::string& kind, int points, double date)
{
    auto* entry = new HNodeT(tree);
    entry->properties.SetString("Units", IntToString(points));
    entry->properties.SetString("TypeStr", kind);
    entry->properties.SetString("Points", IntToString(points));
    entry->properties.SetString("Date", DoubleToString(date));
    entry->properties.SetString("HumanDate", HumanDate(date));
    entry->properties.SetString("UnitCount", "");
    return entry;
}

}  // namespace

// The nodes belong to tree through the constructor argument; logs and byDate are only handles into
// it.
DiaryLogTree::DiaryLogTree()
{
    logs = new HNodeT(&tree);
    logs->properties.SetString("TypeStr", "Logs");
    tree.root->AppendChild(logs);
    byDate = new HNodeT(&tree);
    byDate->properties.SetString("TypeStr", "ByDate");
    byDate->properties.SetString("Category", "By Date");
    logs->AppendChild(byDate);
}

std::string HumanDate(double dayCount)
{
    static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    const long day = static_cast<long>(std::floor(dayCount));
    // Minutes past midnight come from the fractional part, so 45800.75 gives 1080 minutes, which
    // is 6:00pm.
    int minutes = static_cast<int>(std::lround((dayCount - static_cast<double>(day)) * 1440.0));
    // A fraction such as 0.9999 rounds to 1440 minutes; clamping keeps the time on the same day at
    // 11:59pm.
    if (minutes >= 1440)
        minutes = 1439;
    // Civil date from days since 1 March 0000 (day count 0 is 30 December 1899).
    const long z = day + 693594 + 306 - 1;
    // Subtracting 146096 first makes the division round down for negative z.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long dayOfMonth = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Adding 7 offsets the negative remainder C++ gives for negative days, so day -1 yields 5,
    // Friday.
    const long weekday = ((day % 7) + 7 + 6) % 7;  // 30 December 1899 was a Saturday

    const int hour24 = minutes / 60;
    // Hour 0 shows as 12am and hour 13 as 1pm.
    const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    std::string text = days[weekday];
    text += " ";
    text += months[month - 1];
    text += " " + ZeroPaddedIntToString(static_cast<int>(dayOfMonth), 2) + ", " + IntToString(static_cast<int>(year));
    text += " at " + IntToString(hour12) + ":" + ZeroPaddedIntToString(minutes % 60, 2) + (hour24 < 12 ? "am" : "pm");
    return text;
}

void FillDiaryLog(HNodeT* byDate, int entries, std::uint32_t seed, double newestDate)
{
    // Every draw below happens in a fixed order, so one seed always reproduces the same log;
    // reordering draws changes every later entry.
    std::mt19937 random(seed);
    HNodeTreeT* tree = byDate->tree;
    // Dates go back from the newest; the program puts each new entry first,
    // so the oldest is made first and every later one is put before it.
    std::vector<double> dates(static_cast<std::size_t>(entries));
    double date = newestDate;
    for (int i = 0; i < entries; ++i) {
        // Rounding to four decimals keeps the saved date text short.
        dates[static_cast<std::size_t>(i)] = std::round(date * 10000.0) / 10000.0;
        // Each step back is 30 to 449 minutes, expressed in day units.
        date -= (30 + random() % 420) / 1440.0;  // half an hour to seven hours earlier
    }
    for (int i = entries - 1; i >= 0; --i) {
        const double when = dates[static_cast<std::size_t>(i)];
        // Rolls 0-7 give daily points (8%), 8-10 a daily loss (3%), 11-15 a custom entry (5%) and
        // the rest an item entry (84%).
        const unsigned roll = random() % 100;
        HNodeT* entry = nullptr;
        bool dailyEntry = false;
        if (roll < 8) {
            entry = NewEntry(tree, "DailyPoints", 10, when);
            entry->properties.SetString("Label", "Daily Points");
            dailyEntry = true;
        } else if (roll < 11) {
            // The loss ranges from -1 to -30.
            const int loss = -static_cast<int>(1 + random() % 30);
            entry = NewEntry(tree, "DailyLoss", loss, when);
            entry->properties.SetString("Label", "Daily Loss (5%)");
            dailyEntry = true;
        } else if (roll < 16) {
            // Custom points range from -80 to 119.
            const int points = static_cast<int>(random() % 200) - 80;
            entry = NewEntry(tree, "CustomEntry", points, when);
            // Rolls 11, 13 and 15 get the generic label; rolls 12 and 14 get the named one.
            entry->properties.SetString("Label", roll % 2 ? "Custom Entry" : "Helped a neighbour move");
        } else {
            const Item& item = Items()[random() % Items().size()];
            // Units range from 1 to maxUnits, for example 1 to 20 miles for Run.
            const int units = item.maxUnits > 1 ? static_cast<int>(1 + random() % item.maxUnits) : 1;
            // The product is truncated: 3 servings of Dessert give -60.
            const int points = static_cast<int>(units * item.pointsPerUnit);
            entry = NewEntry(tree, "LogEntry", points, when);
            entry->properties.SetString("Name", item.name);
            entry->properties.SetString("Label", item.label);
            entry->properties.SetString("UnitCount", IntToString(units));
            if (item.maxUnits > 1)
                entry->properties.SetString("Units", FormatThousands(units) + " " + item.unitString);
            else
                entry->properties.SetString("Units", IntToString(units));
        }
        // Only non-daily entries can get a comment, about one in ten of them.
        if (!dailyEntry && random() % 10 == 0)
            entry->properties.SetString("Comments", Comments()[random() % Comments().size()]);
        // Entries are made oldest first, so prepending leaves the newest as the first child.
        byDate->PrependChild(entry);
    }
}

bool WriteDiaryLog(const std::string& path, int entries, std::uint32_t seed)
{
    DiaryLogTree log;
    FillDiaryLog(log.byDate, entries, seed);
    return log.tree.SaveToXmlFile(log.byDate, path, true, false);
}

namespace {

// The folder of the generated files, removed with everything in it when the
// program ends. The removal belongs to the object that holds the name, so it
// runs while the name is still there.
class GeneratedFolder {
public:
    // mkdtemp replaces the XXXXXX in path_ in place, which is why the string's own writable buffer
    // is passed.
    GeneratedFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp.
        path_ = std::string(base && *base ? base : "/tmp") + "/tarnwick-bench-XXXXXX";
        if (!mkdtemp(path_.data()))
            throw std::runtime_error("cannot make a folder for the benchmark files");
    }
    ~GeneratedFolder()
    {
        // Removal errors are swallowed so that the destructor never throws during program exit.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    GeneratedFolder(const GeneratedFolder&) = delete;
    GeneratedFolder& operator=(const GeneratedFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

// The function-local static is made on the first call and destroyed at exit, which removes the
// folder and every log in it.
const std::string& BenchFolder()
{
    static const GeneratedFolder folder;
    return folder.Path();
}

// The cache lives for the whole run, so a size is generated at most once.
const std::string& GeneratedLog(int entries)
{
    static std::map<int, std::string> logs;
    auto found = logs.find(entries);
    if (found != logs.end())
        return found->second;
    const std::string path = BenchFolder() + "/diary-" + std::to_string(entries) + ".logxml";
    // A failed write leaves no cache entry, so the next call for that size tries again.
    if (!WriteDiaryLog(path, entries))
        throw std::runtime_error("cannot write " + path);
    // std::map keeps element references valid across later insertions, so the returned path stays
    // usable.
    return logs.emplace(entries, path).first->second;
}

}  // namespace benchsupport
