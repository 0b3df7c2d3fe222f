#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Hnodes.h"
#include "NodeKeys.h"
#include "TestEnvironment.h"

// Item-definition files and diary logs for tests, written through the node
// tree's own save: the same bytes the program writes (declaration, elements
// named by kind, properties in key order, four-blank indent, CR LF).
namespace testfiles {

using Props = std::vector<std::pair<std::string, std::string>>;

namespace detail {

inline HNodeT* AddNode(HNodeT* parent, const std::string& kind, const Props& props)
{
    auto* node = new HNodeT(parent->tree);
    node->properties.SetString(nodekey::kTypeStr, kind);
    for (const auto& [key, value] : props)
        node->properties.SetString(key, value);
    parent->AppendChild(node);
    return node;
}

// The file's bytes; start is written as an element unless it is the root.
inline std::string Format(HNodeTreeT& tree, HNodeT* start)
{
    std::string bytes;
    tree.FormatXml(start, start != tree.root, false, bytes);
    return bytes;
}

}  // namespace detail

// An item-definition file: "Activities" and "Rewards" elements (each only
// when it has an item), their items in the order given.
class ItemFile {
public:
    ItemFile& Activity(const Props& item, const std::string& kind = "Item")
    {
        detail::AddNode(Top(activities_, nodekind::kActivities), kind, item);
        return *this;
    }
    ItemFile& Reward(const Props& item, const std::string& kind = "Item")
    {
        detail::AddNode(Top(rewards_, nodekind::kRewards), kind, item);
        return *this;
    }

    std::string Bytes() { return detail::Format(tree_, tree_.root); }
    void Write(const std::string& path) { testenv::WriteFile(path, Bytes()); }

private:
    HNodeT* Top(HNodeT*& top, const char* kind)
    {
        if (!top)
            top = detail::AddNode(tree_.root, kind, {});
        return top;
    }

    HNodeTreeT tree_;
    HNodeT* activities_ = nullptr;
    HNodeT* rewards_ = nullptr;
};

// A diary log: the by-date element with its category, then its entries in
// the order given (a log keeps them newest first).
class LogFile {
public:
    LogFile() : byDate_(detail::AddNode(tree_.root, nodekind::kByDate, {{nodekey::kCategory, nodekind::kByDateCategory}})) {}

    LogFile& Entry(const Props& entry, const std::string& kind = nodekind::kLogEntry)
    {
        detail::AddNode(byDate_, kind, entry);
        return *this;
    }

    std::string Bytes() { return detail::Format(tree_, byDate_); }
    void Write(const std::string& path) { testenv::WriteFile(path, Bytes()); }

private:
    HNodeTreeT tree_;
    HNodeT* byDate_;
};

}  // namespace testfiles
