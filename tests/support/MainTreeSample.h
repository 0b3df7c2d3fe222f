/*
 * Builds a small node tree shaped like the main window's (Activities with a Sports section of two
 * items, Rewards with one item, and Logs with a ByDate element holding one entry), keeping
 * pointers to the key nodes so tests can hand them to data sources. The helpers read a source's
 * column names and a cell's text by column name.
 */
#pragma once

#include <string>
#include <vector>

#include "HNodeDataSource.h"
#include "Hnodes.h"
#include "HnodesTestSupport.h"

// The main tree as the main window holds it (activities in a section,
// rewards, the log with one entry) for tests of the lists over it, and
// helpers that read a data source's columns and cells.
namespace listtest {

using Props = hnodestest::Properties;

inline HNodeT* Add(HNodeT* parent, const Props& props)
{
    return hnodestest::AddChild(parent, props);
}

// Names come out in the order of source.Columns; with visibleOnly set, columns marked Hidden are
// skipped.
inline std::vector<std::string> ColumnNames(const HNodeDataSource& source, bool visibleOnly)
{
    std::vector<std::string> names;
    for (const auto& column : source.Columns)
        if (!visibleOnly || !column->Hidden)
            names.push_back(column->ColumnName);
    return names;
}

// The column is found by name through ColumnIndexOf, and the cell's TextValue is returned.
inline std::string CellText(const HNodeDataSource& source, int row, const std::string& column)
{
    return source.GetCellValue(row, source.ColumnIndexOf(column)).TextValue;
}

struct MainTreeSample {
    MainTreeSample()
    {
        HNodeT* root = tree.root;
        activities = Add(root, {{"TypeStr", "Activities"}});
        rewards = Add(root, {{"TypeStr", "Rewards"}});
        logs = Add(root, {{"TypeStr", "Logs"}});

        sports = Add(activities, {{"TypeStr", "Section"}, {"Category", "Sports"}});
        // running carries extra keys such as MyOwnKey, while swimming has Zeta and no Name, so the
        // two items differ in their sets of keys.
        running = Add(sports, {{"TypeStr", "Item"},
                               {"Name", "running"},
                               {"Label", "Go running"},
                               {"Description", "Half an hour or more"},
                               {"PointsPerUnit", "10"},
                               {"CategoryPath", "Sports"},
                               {"MyOwnKey", "hand-made"},
                               {"Reward", "10 points"}});
        swimming = Add(sports, {{"TypeStr", "Item"}, {"Label", "Swim"}, {"Reward", "5 points"}, {"Zeta", "z"}});

        Add(rewards, {{"TypeStr", "Item"}, {"Label", "Cinema"}, {"Cost", "100"}, {"Description", "A film"}});

        byDate = Add(logs, {{"TypeStr", "ByDate"}, {"Category", "By Date"}});
        entry = Add(byDate, {{"TypeStr", "LogEntry"},
                             {"Name", "running"},
                             {"Label", "Go running"},
                             {"Units", "1"},
                             {"UnitCount", "1"},
                             {"Points", "10"},
                             {"Date", "39812.7500"},
                             {"HumanDate", "Wednesday December 31, 2008 at 6:00pm"},
                             {"Comments", "felt good"}});
    }

    // The constructor fills these pointers with nodes of tree.
    HNodeTreeT tree;
    HNodeT* activities = nullptr;
    HNodeT* rewards = nullptr;
    HNodeT* logs = nullptr;
    HNodeT* sports = nullptr;
    HNodeT* running = nullptr;
    HNodeT* swimming = nullptr;
    HNodeT* byDate = nullptr;
    HNodeT* entry = nullptr;
};

}  // namespace listtest
