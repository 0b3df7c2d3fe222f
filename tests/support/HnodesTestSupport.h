#pragma once

#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "Hnodes.h"

namespace hnodestest {

using Properties = std::vector<std::pair<std::string, std::string>>;

// A detached node of the tree with the given properties.
inline HNodeT* MakeNode(HNodeTreeT& tree, const Properties& properties)
{
    auto* node = new HNodeT(&tree);
    for (const auto& [key, value] : properties)
        node->properties.SetString(key, value);
    return node;
}

// A new node appended under parent.
inline HNodeT* AddChild(HNodeT* parent, const Properties& properties)
{
    HNodeT* node = MakeNode(*parent->tree, properties);
    parent->AppendChild(node);
    return node;
}

inline int ChildCount(const HNodeT* node)
{
    int count = 0;
    for (const HNodeT* child = node->firstChild; child; child = child->nextSibling)
        ++count;
    return count;
}

inline HNodeT* ChildAt(HNodeT* node, int index)
{
    HNodeT* child = node->firstChild;
    while (child && index-- > 0)
        child = child->nextSibling;
    return child;
}

// What TinyXML's printer prints for the subtree: the document
// SaveAddTreeToXmlFile builds, laid out as the program lays out its files.
inline std::string TinyXmlPrint(HNodeTreeT& tree, HNodeT* start, bool writeTop, bool flattenSections)
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-16", ""));
    auto* root = new TiXmlElement("Root");
    document.LinkEndChild(root);
    if (!tree.SaveAddTreeToXmlFile(start, root, writeTop, flattenSections))
        return "(not built)";
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\r\n");
    document.Accept(&printer);
    return printer.Str();
}

}  // namespace hnodestest
