#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Varvalmap.h"

class HNodeTreeT;
class TiXmlElement;
class TiXmlNode;
class TiXmlDocument;

// How far the load of a file has come: the bytes of its text read so far,
// and in all. The load calls it on its own thread, now and then (every few
// hundred kilobytes, and a few times a second while it waits for threads
// reading parts of a large file).
using LoadProgressT = std::function<void(std::size_t done, std::size_t total)>;

// One node of a node tree: a property map ("TypeStr" is the kind) and links
// to its neighbours. A node owns its children.
class HNodeT {
public:
    explicit HNodeT(HNodeTreeT* tree);
    ~HNodeT();
    HNodeT(const HNodeT&) = delete;
    HNodeT& operator=(const HNodeT&) = delete;

    void DeleteAllChildren();
    void DeleteFollowingSiblings();
    void Unlink();
    HNodeT* LastSibling();
    HNodeT* LastChild();

    // The linking operations take a detached node. A node that is still
    // linked, or that would end up inside its own subtree, is refused (false).
    bool AppendChild(HNodeT* node);
    bool PrependChild(HNodeT* node);
    bool InsertAfter(HNodeT* node);

    HNodeT* FindChildByKeyValue(const std::string& key, const std::string& value, bool recursive);
    HNodeT* FindOrCreatePath(const std::string& key, const std::string& path, const std::string& kind, bool create);
    std::string GetDottedPath(const std::string& key) const;
    HNodeT* NextInTreeOrder(bool climb);
    HNodeT* FindNodeInSubtree(HNodeT* target);
    void CopyPropertiesFrom(const HNodeT* source);
    std::string DebugDump(const std::string& indent) const;
    std::string FormatUnits(int count) const;

    // XML: merges the content of the file's "Root" element under this node.
    // The file is parsed whole first: a load that fails changes nothing and
    // leaves its error text with the node's tree. Items inside "Activities"
    // and "Rewards" go under the sections their "CategoryPath" names; every
    // other node, a diary entry above all, stays where the file has it. A
    // progress is told how the reading comes on.
    bool LoadFromXmlFile(const std::string& fileName, const LoadProgressT& progress = {});
    bool LoadAddTreeFromXmlFile(TiXmlElement* element);

    // True when ancestor is this node or one of its ancestors.
    bool IsInSubtreeOf(const HNodeT* ancestor) const;

    // Moves every child of this node, in order, to the end of target's
    // children. Both must belong to the same tree, and target must not lie in
    // this node's subtree; false (nothing moved) otherwise.
    bool MoveChildrenTo(HNodeT* target);

    VarValmapT properties;
    HNodeTreeT* tree = nullptr;
    HNodeT* nextSibling = nullptr;
    HNodeT* prevSibling = nullptr;
    HNodeT* firstChild = nullptr;
    HNodeT* parent = nullptr;
};

// Asks the memory early for the two siblings after node and their properties.
// The children of a large log lie far apart in memory, and a walk over them
// would otherwise wait on every one; a node read from a file has its
// properties allocated right after it.
inline void PrefetchFollowingSiblings(const HNodeT* node)
{
    const HNodeT* next = node->nextSibling;
    if (!next)
        return;
    if (const HNodeT* after = next->nextSibling) {
        const char* bytes = reinterpret_cast<const char*>(after);
        for (int line = 0; line < 1024; line += 64)
            __builtin_prefetch(bytes + line);
    }
    if (!next->properties.empty()) {
        const char* bytes = reinterpret_cast<const char*>(&*next->properties.begin());
        for (int line = 0; line < 256; line += 64)
            __builtin_prefetch(bytes + line);
    }
}

// A node tree: the root node (kind "Root") and the text of the last error.
class HNodeTreeT {
public:
    HNodeTreeT();
    ~HNodeTreeT();
    HNodeTreeT(const HNodeTreeT&) = delete;
    HNodeTreeT& operator=(const HNodeTreeT&) = delete;

    void Clear();
    std::string GetErrorText(bool clear);
    void SetErrorText(const std::string& text);
    std::string DebugDump() const;

    bool LoadFromXmlFile(const std::string& fileName);
    // The same, reading only the nodes of the given kinds directly inside the
    // file's "Root" (merged as LoadFromXmlFile merges them); everything else
    // the file holds, properties of "Root" included, is ignored.
    bool LoadFromXmlFileOnly(const std::string& fileName, const std::vector<std::string>& kinds);
    bool LoadFromXmlDocument(TiXmlDocument& document, const std::string& label);
    bool LoadAddTreeFromXmlFile(TiXmlElement* element, HNodeT* parent);
    static bool IsMergeSectionName(const std::string& name);
    static std::string GetXmlElementText(const TiXmlElement* element);
    static TiXmlNode* FindXmlNodeByValue(TiXmlNode* node, const std::string& label);

    // Writes the subtree of startNode safely (WriteFileSafely): the text
    // straight into a temporary file of a unique name beside the file, the previous
    // file kept as name.bak, then the temporary file renamed over name, so
    // that name always holds one complete document. A failure to write sets
    // the error text with the system's reason. A kind, category, name or key
    // TinyXML could not read back as an element name, or nesting deeper than
    // MaxXmlNesting, refuses the save: false, an error text, no file touched.
    bool SaveToXmlFile(HNodeT* startNode, const std::string& fileName, bool writeTop, bool flattenSections);
    bool SaveAddTreeToXmlFile(HNodeT* node, TiXmlElement* parentElement, bool writeTop, bool flattenSections);

    // The exact bytes SaveToXmlFile writes for the subtree (empty and false
    // when the subtree cannot be written).
    bool FormatXml(HNodeT* startNode, bool writeTop, bool flattenSections, std::string& bytes);

    // The same bytes handed to write in pieces of at most bufferBytes, as they
    // are made. False when the subtree cannot be written (the error text then
    // says why, and write may have had a part of the text) or write gave false.
    using XmlWriteT = std::function<bool(const char* data, std::size_t size)>;
    bool WriteXml(HNodeT* startNode, bool writeTop, bool flattenSections, const XmlWriteT& write,
                  std::size_t bufferBytes = kXmlWriteBufferBytes);
    static constexpr std::size_t kXmlWriteBufferBytes = 512 * 1024;

    // Files nested deeper than this many element levels are neither loaded
    // nor written: TinyXML's recursive parser would run out of stack.
    static constexpr int MaxXmlNesting = 1000;

    HNodeT* root = nullptr;
    std::string errorText;
};
