/*
 * Tests for the functions that turn diary items into log entries. MakeItemEntryNode and
 * MakeLogEntryNode build a LogEntry-style node as the first child of the ByDate node, with points,
 * unit text and date. ItemEntryPoints and ItemPointsPerUnit do the arithmetic, and
 * RewardCheckMessage and AddItemEntry decide whether a reward may be bought. The fixture builds a
 * tree holding one ByDate node and makes item nodes that are never attached, which TearDown
 * deletes. Entries are attached under ByDate, and the tests do not delete them.
 */
#include "LogEntries.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "DateTimeUtil.h"
#include "Hnodes.h"

namespace {

using Props = std::map<std::string, std::string>;

// Lists the property names in the map's iteration order, which the tests expect to be sorted by
// name.
std::vector<std::string> Keys(const HNodeT* node)
{
    std::vector<std::string> keys;
    for (const auto& entry : node->properties)
        keys.push_back(entry.first);
    return keys;
}

// A missing key reads as <missing>, so a test can tell it apart from an empty value.
std::string Prop(const HNodeT* node, const std::string& key)
{
    return node->properties.GetString(key, "<missing>");
}

class LogEntriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // byDate is appended to the root, so entries made under it belong to the tree.
        byDate = new HNodeT(&tree);
        byDate->properties.SetString("TypeStr", "ByDate");
        byDate->properties.SetString("Category", "By Date");
        ASSERT_TRUE(tree.root->AppendChild(byDate));
    }

    // Items are built on the tree but not attached to it, so TearDown has to delete them. Every
    // value is given as a string.
    HNodeT* MakeItem(const Props& props)
    {
        HNodeT* item = new HNodeT(&tree);
        for (const auto& [key, value] : props)
            item->properties.SetString(key, value);
        items.push_back(item);
        return item;
    }

    void TearDown() override
    {
        for (HNodeT* item : items)
            delete item;
    }

    HNodeTreeT tree;
    HNodeT* byDate = nullptr;
    std::vector<HNodeT*> items;
    // 7 January 2008, 5:07pm
    const TDateTime now = EncodeDateTime(2008, 1, 7, 17, 7);
};

TEST_F(LogEntriesTest, ItemEntryCarriesTheItemsNamesUnitTextAndTheMoment)
{
    const HNodeT* item = MakeItem({{"Name", "walk"}, {"Label", "Go for a Walk"}, {"PointsPerUnit", "0.5"},
                                   {"MaxUnitsPerEntry", "240"}, {"UnitString", "minutes"}, {"Cost", ""}});
    // 31 units at 0.5 points make 15.5, which is cut to 15. With 240 units allowed, Units is the
    // count followed by UnitString.
    HNodeT* entry = MakeItemEntryNode(item, byDate, 31, "felt good\r\nrain later", now);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(byDate->firstChild, entry);
    EXPECT_EQ(entry->tree, &tree);
    EXPECT_EQ(Keys(entry), (std::vector<std::string>{"Comments", "Date", "HumanDate", "Label", "Name", "Points",
                                                     "TypeStr", "UnitCount", "Units"}));
    EXPECT_EQ(Prop(entry, "TypeStr"), "LogEntry");
    EXPECT_EQ(Prop(entry, "Name"), "walk");
    EXPECT_EQ(Prop(entry, "Label"), "Go for a Walk");
    EXPECT_EQ(Prop(entry, "Points"), "15");  // 15.5 truncated
    EXPECT_EQ(Prop(entry, "Units"), "31 minutes");
    EXPECT_EQ(Prop(entry, "UnitCount"), "31");
    // Date is the TDateTime value written with four decimals. 17:07 is 1027 of the day's 1440
    // minutes, which gives the fraction .7132.
    EXPECT_EQ(Prop(entry, "Date"), "39454.7132");
    EXPECT_EQ(Prop(entry, "HumanDate"), FormatDateTime(kHumanDatePattern, now));
    EXPECT_NE(Prop(entry, "HumanDate").find("2008 at 5:07pm"), std::string::npos);
    // Comments are stored as given, CRLF included.
    EXPECT_EQ(Prop(entry, "Comments"), "felt good\r\nrain later");
}

TEST_F(LogEntriesTest, ItemEntryWithoutUnitTextCountsUnitsAndLeavesEmptyCommentsOut)
{
    // One unit allowed: the unit text is empty, so "Units" is the count.
    const HNodeT* item = MakeItem({{"Name", "dishes"}, {"Label", "Do the Dishes"}, {"PointsPerUnit", "10"},
                                   {"MaxUnitsPerEntry", "1"}, {"UnitString", "loads"}, {"DefaultUnits", "3"}});
    HNodeT* entry = MakeItemEntryNode(item, byDate, 3, "", now);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Prop(entry, "Units"), "3");
    EXPECT_EQ(Prop(entry, "UnitCount"), "3");
    EXPECT_EQ(Prop(entry, "Points"), "30");
    // An empty comment adds no Comments key at all.
    EXPECT_FALSE(entry->properties.Has("Comments"));
}

TEST_F(LogEntriesTest, ItemWithoutKeysGivesEmptyNamesAndOnePoint)
{
    // ADD on a section row takes the section itself as the item.
    const HNodeT* section = MakeItem({{"TypeStr", "Section"}, {"Category", "Sports"}});
    // A null item and an item without Name, Label or PointsPerUnit behave the same way: empty
    // names and one point per unit.
    for (const HNodeT* item : {section, static_cast<const HNodeT*>(nullptr)}) {
        HNodeT* entry = MakeItemEntryNode(item, byDate, 1, "", now);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Prop(entry, "Name"), "");
        EXPECT_EQ(Prop(entry, "Label"), "");
        EXPECT_EQ(Prop(entry, "Points"), "1");
        EXPECT_EQ(Prop(entry, "Units"), "1");
    }
}

TEST_F(LogEntriesTest, QuantitiesBelowOneCountAsOne)
{
    const HNodeT* item = MakeItem({{"Label", "Read"}, {"PointsPerUnit", "4"}});
    // Zero, negative counts and the smallest int are all raised to one unit, giving 4 points each.
    for (int typed : {0, -7, INT_MIN}) {
        EXPECT_EQ(ItemEntryUnits(typed), 1);
        EXPECT_EQ(ItemEntryPointsFor(item, typed), 4);
        HNodeT* entry = MakeItemEntryNode(item, byDate, typed, "", now);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Prop(entry, "UnitCount"), "1") << typed;
        EXPECT_EQ(Prop(entry, "Points"), "4") << typed;
    }
}

TEST_F(LogEntriesTest, NewEntriesGoFirst)
{
    const HNodeT* item = MakeItem({{"Label", "A"}});
    HNodeT* older = MakeItemEntryNode(item, byDate, 1, "", now);
    HNodeT* custom = MakeLogEntryNode(byDate, "CustomEntry", "Custom Entry", 5, "", "", now + 0.01);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(custom, nullptr);
    // Each new entry is put before the existing ones, so the newest is always firstChild.
    EXPECT_EQ(byDate->firstChild, custom);
    EXPECT_EQ(custom->nextSibling, older);
    EXPECT_EQ(older->nextSibling, nullptr);
    EXPECT_EQ(custom->parent, byDate);
}

TEST_F(LogEntriesTest, CustomAndDailyEntries)
{
    struct Case {
        const char* kind;
        const char* defaultLabel;
        int points;
        const char* comments;
        const char* label;
        const char* wantLabel;
    };
    // An empty label falls back to the default label. Units repeats the points, UnitCount is
    // present but empty, and there is no Name.
    const Case cases[] = {
        {"CustomEntry", "Custom Entry", -40, "", "", "Custom Entry"},
        {"CustomEntry", "Custom Entry", 12, "late night", "Tidied the garage", "Tidied the garage"},
        {"DailyPoints", "", 25, "", "Daily Points", "Daily Points"},
        {"DailyLoss", "", -7, "", "Daily Loss (2.5%)", "Daily Loss (2.5%)"},
    };
    for (const Case& c : cases) {
        HNodeT* entry = MakeLogEntryNode(byDate, c.kind, c.defaultLabel, c.points, c.comments, c.label, now);
        ASSERT_NE(entry, nullptr);
        const std::string points = std::to_string(c.points);
        EXPECT_EQ(Prop(entry, "TypeStr"), c.kind);
        EXPECT_EQ(Prop(entry, "Label"), c.wantLabel);
        EXPECT_EQ(Prop(entry, "Points"), points);
        EXPECT_EQ(Prop(entry, "Units"), points);
        EXPECT_EQ(Prop(entry, "UnitCount"), "");
        EXPECT_EQ(Prop(entry, "Date"), "39454.7132");
        EXPECT_EQ(Prop(entry, "HumanDate"), FormatDateTime(kHumanDatePattern, now));
        EXPECT_FALSE(entry->properties.Has("Name"));
        EXPECT_EQ(entry->properties.Has("Comments"), *c.comments != '\0') << c.label;
        if (*c.comments) {
            EXPECT_EQ(Prop(entry, "Comments"), c.comments);
        }
    }
}

TEST_F(LogEntriesTest, NoByDateNodeMakesNothing)
{
    const HNodeT* item = MakeItem({{"Label", "A"}});
    // Without a ByDate node nothing is built, and null is returned.
    EXPECT_EQ(MakeItemEntryNode(item, nullptr, 1, "", now), nullptr);
    EXPECT_EQ(MakeLogEntryNode(nullptr, "CustomEntry", "Custom Entry", 1, "", "", now), nullptr);
}

TEST(ItemEntryPoints, TruncatesTowardZeroAndClampsToThe32BitRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int units;
        double perUnit;
        int want;
    };
    // Points are units times perUnit, cut toward zero and clamped to the int range. For example, 2
    // × 1073741823.5 is exactly 2147483647, which is INT_MAX. NaN gives 0, and each infinity
    // clamps to the matching limit.
    const Case cases[] = {
        {3, 2.5, 7},
        {3, -2.5, -7},
        {1, 0.99, 0},
        {1, -0.99, 0},
        {2, -20, -40},
        {2, 1073741823.5, INT_MAX},
        {2, -1073741824.0, INT_MIN},
        {1000000, 1e6, INT_MAX},
        {1000000, -1e6, INT_MIN},
        {INT_MAX, 2.0, INT_MAX},
        {5, 1e300, INT_MAX},
        {1, inf, INT_MAX},
        {1, -inf, INT_MIN},
        {5, nan, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemEntryPoints(c.units, c.perUnit), c.want) << c.units << " x " << c.perUnit;
}

TEST_F(LogEntriesTest, PointsPerUnitOfTheItem)
{
    struct Case {
        const char* perUnit;  // nullptr: key missing
        double want;
    };
    // A missing key means 1 point per unit, while an empty or non-numeric value reads as 0.
    const Case cases[] = {{nullptr, 1.0}, {"-25", -25.0}, {"2.5", 2.5}, {"", 0.0}, {"lots", 0.0}};
    for (const Case& c : cases) {
        HNodeT* item = MakeItem({{"Label", "x"}});
        if (c.perUnit)
            item->properties.SetString("PointsPerUnit", c.perUnit);
        EXPECT_DOUBLE_EQ(ItemPointsPerUnit(item), c.want) << (c.perUnit ? c.perUnit : "(missing)");
    }
}

TEST_F(LogEntriesTest, HugePointsPerUnitIsClampedInTheEntry)
{
    const HNodeT* item = MakeItem({{"Label", "Jackpot"}, {"PointsPerUnit", "1e300"}, {"MaxUnitsPerEntry", "9"}});
    HNodeT* entry = MakeItemEntryNode(item, byDate, 5, "", now);
    ASSERT_NE(entry, nullptr);
    // 1e300 × 5 is far past the int range, so Points is written as INT_MAX.
    EXPECT_EQ(Prop(entry, "Points"), "2147483647");
}

TEST_F(LogEntriesTest, RewardIsMarkedByCostWhateverItsText)
{
    // Only the presence of Cost matters. An item with Reward text is an activity.
    EXPECT_TRUE(IsRewardItem(MakeItem({{"Cost", ""}})));
    EXPECT_TRUE(IsRewardItem(MakeItem({{"Cost", "20 points"}})));
    EXPECT_FALSE(IsRewardItem(MakeItem({{"Reward", "10 points"}})));
    EXPECT_FALSE(IsRewardItem(nullptr));
}

const char* const kWouldPutInDebt =
    "Sorry Charlie!\r\n\r\nYou can't purchase this reward since it would put you in point debt,\r\n"
    "and in today's economy that's just not a good idea.\r\n\r\n"
    "Change program options if you wish to be able to purchase rewards on credit.";
const char* const kAlreadyInDebt =
    "Sorry Charlie!\r\n\r\nYou can't purchase this reward since you are in point debt already,\r\n"
    "and I want to see you work off your debt first, for your own good.\r\n\r\n"
    "Change program options if you wish to be able to purchase rewards on credit.";

TEST(RewardCheck, AllowsOrRefusesWithTheExactMessage)
{
    struct Case {
        int64_t balance;
        int points;
        bool reward;
        bool credit;
        const char* want;
    };
    // A reward is refused when balance plus points falls below zero, with the sum taken in 64
    // bits. The message is kAlreadyInDebt if the balance is already negative, otherwise
    // kWouldPutInDebt. Buying on credit, or a non-reward, is never refused. So −5 + 10 = 5 is
    // allowed, and 20 − 20 = 0 is allowed.
    const Case cases[] = {
        {20, -20, true, false, ""},               // 20 - 20 = 0 is allowed
        {20, -40, true, false, kWouldPutInDebt},  // two units of -20
        {0, -1, true, false, kWouldPutInDebt},
        {0, 0, true, false, ""},
        {-5, -10, true, false, kAlreadyInDebt},
        {-5, 0, true, false, kAlreadyInDebt},
        {-5, -10, true, true, ""},                // on credit
        {-5, -1000, false, false, ""},            // activities are never refused
        {-5, 10, true, false, ""},                // a reward that pays back
        {20, -40, false, false, ""},
        // The sum must not wrap around in 32 bits.
        {INT_MIN, INT_MIN, true, false, kAlreadyInDebt},
        {INT_MAX, INT_MAX, true, false, ""},
        {INT_MAX, INT_MIN, true, false, kWouldPutInDebt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RewardCheckMessage(c.balance, c.points, c.reward, c.credit), c.want)
            << c.balance << " + " << c.points << (c.reward ? " reward" : " activity") << (c.credit ? " credit" : "");
}

// The check uses the item's points for the units asked (raised to 1), and a
// refused reward adds nothing.
TEST_F(LogEntriesTest, AnItemEntryIsAddedOnlyWhenTheRewardCheckAllowsIt)
{
    const HNodeT* reward = MakeItem({{"Label", "Cinema"}, {"Cost", "20"}, {"PointsPerUnit", "-20"}});
    struct Case {
        int units;
        int64_t balance;
        bool credit;
        const char* refusal;
    };
    // The reward costs 20 per unit. 0 units are raised to 1 and cost 20, which a balance of 20
    // allows. 2 units cost 40 and are refused unless bought on credit.
    const Case cases[] = {
        {1, 20, false, ""}, {0, 20, false, ""}, {2, 20, false, kWouldPutInDebt}, {1, -5, false, kAlreadyInDebt},
        {2, 20, true, ""},
    };
    for (const Case& c : cases) {
        const HNodeT* before = byDate->firstChild;
        const ItemEntryResult added = AddItemEntry(reward, byDate, c.units, "", c.balance, c.credit, now);
        EXPECT_EQ(added.refusal, c.refusal) << c.units << " at " << c.balance;
        if (*c.refusal) {
            EXPECT_EQ(added.entry, nullptr);
            // A refusal leaves the ByDate children as they were.
            EXPECT_EQ(byDate->firstChild, before);
        } else {
            ASSERT_NE(added.entry, nullptr);
            EXPECT_EQ(byDate->firstChild, added.entry);
            EXPECT_EQ(Prop(added.entry, "Points"), std::to_string(-20 * std::max(c.units, 1)));
        }
    }
}

TEST(AddedEntryStatus, NamesThePointsUnlessThereAreNone)
{
    // Points are grouped by thousands. With the second flag they are shown as money at one
    // hundredth each, so 1250 becomes $12.50. Zero points leave the parenthesis out.
    EXPECT_EQ(AddedEntryStatusText(1250, false), "Added new item to log (1,250 points).");
    EXPECT_EQ(AddedEntryStatusText(1250, true), "Added new item to log ($12.50).");
    EXPECT_EQ(AddedEntryStatusText(-40, false), "Added new item to log (-40 points).");
    EXPECT_EQ(AddedEntryStatusText(0, false), "Added new item to log.");
    EXPECT_EQ(AddedEntryStatusText(0, true), "Added new item to log.");
}

}  // namespace
