#include "Hnodes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <tinyxml.h>

#include "Nxutils.h"
#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "XmlNestingDepth.h"
#include "XmlStreamReader.h"
#include "XmlTextWriter.h"

namespace {

const std::string kTypeKey = "TypeStr";
const std::string kEmpty;

// The text of a property without copying it; the empty text when missing.
const std::string& PropertyText(const HNodeT* node, const std::string& key)
{
    const auto it = node->properties.entries.find(key);
    if (it == node->properties.entries.end() || !it->second.isSet)
        return kEmpty;
    return it->second.value;
}

// A node that has neighbours, a parent, or is its tree's root belongs to a
// structure already; linking it again would tear that structure apart.
bool IsLinked(const HNodeT* node)
{
    return node->parent || node->prevSibling || node->nextSibling || (node->tree && node->tree->root == node);
}

bool CanLink(const HNodeT* host, const HNodeT* node)
{
    return node && !IsLinked(node) && !host->IsInSubtreeOf(node);
}

}  // namespace

// ---- HNodeT -------------------------------------------------------------------

HNodeT::HNodeT(HNodeTreeT* owner) : tree(owner) {}

HNodeT::~HNodeT()
{
    Unlink();
    DeleteAllChildren();
}

void HNodeT::DeleteAllChildren()
{
    // Leaves first, without recursion, so that no depth of tree can exhaust
    // the stack. Each deleted node is the first child of its parent, so its
    // own unlinking moves the parent's first child along.
    HNodeT* node = firstChild;
    while (node) {
        while (node->firstChild)
            node = node->firstChild;
        HNodeT* up = node->parent;
        HNodeT* next = node->nextSibling;
        delete node;
        if (next)
            node = next;
        else
            node = (up == this) ? nullptr : up;
    }
    firstChild = nullptr;
}

void HNodeT::DeleteFollowingSiblings()
{
    HNodeT* node = nextSibling;
    while (node) {
        HNodeT* next = node->nextSibling;
        delete node;
        node = next;
    }
    nextSibling = nullptr;
}

void HNodeT::Unlink()
{
    if (prevSibling)
        prevSibling->nextSibling = nextSibling;
    if (nextSibling)
        nextSibling->prevSibling = prevSibling;
    if (parent && parent->firstChild == this)
        parent->firstChild = nextSibling ? nextSibling : prevSibling;
    if (tree && tree->root == this)
        tree->root = nextSibling ? nextSibling : prevSibling;
    nextSibling = nullptr;
    prevSibling = nullptr;
    parent = nullptr;
}

HNodeT* HNodeT::LastSibling()
{
    HNodeT* node = this;
    while (node->nextSibling)
        node = node->nextSibling;
    return node;
}

HNodeT* HNodeT::LastChild()
{
    return firstChild ? firstChild->LastSibling() : nullptr;
}

bool HNodeT::AppendChild(HNodeT* node)
{
    if (!CanLink(this, node))
        return false;
    if (!firstChild) {
        firstChild = node;
    } else {
        HNodeT* last = LastChild();
        last->nextSibling = node;
        node->prevSibling = last;
    }
    node->parent = this;
    return true;
}

bool HNodeT::PrependChild(HNodeT* node)
{
    if (!CanLink(this, node))
        return false;
    if (firstChild) {
        node->nextSibling = firstChild;
        firstChild->prevSibling = node;
    }
    firstChild = node;
    node->parent = this;
    return true;
}

bool HNodeT::InsertAfter(HNodeT* node)
{
    if (!CanLink(this, node))
        return false;
    node->nextSibling = nextSibling;
    if (nextSibling)
        nextSibling->prevSibling = node;
    nextSibling = node;
    node->prevSibling = this;
    node->parent = parent;
    return true;
}

HNodeT* HNodeT::FindChildByKeyValue(const std::string& key, const std::string& value, bool recursive)
{
    for (HNodeT* child = firstChild; child; child = child->nextSibling) {
        const auto it = child->properties.entries.find(key);
        if (it != child->properties.entries.end() && (it->second.isSet ? it->second.value : kEmpty) == value)
            return child;
    }
    if (recursive) {
        for (HNodeT* child = firstChild; child; child = child->nextSibling) {
            if (HNodeT* found = child->FindChildByKeyValue(key, value, true))
                return found;
        }
    }
    return nullptr;
}

HNodeT* HNodeT::FindOrCreatePath(const std::string& key, const std::string& path, const std::string& kind, bool create)
{
    HNodeT* current = this;
    std::string rest = path;
    std::string segment;
    while (PopField(rest, segment, '.')) {
        HNodeT* next = current->FindChildByKeyValue(key, segment, false);
        if (!next) {
            if (!create)
                return nullptr;
            next = new HNodeT(tree);
            next->properties.SetString(kTypeKey, kind);
            next->properties.SetString(key, segment);
            current->AppendChild(next);
        }
        current = next;
    }
    return current;
}

std::string HNodeT::GetDottedPath(const std::string& key) const
{
    std::string result;
    for (const HNodeT* node = this; node; node = node->parent) {
        const std::string& text = PropertyText(node, key);
        if (text.empty())
            continue;
        result = result.empty() ? text : text + "." + result;
    }
    return result;
}

HNodeT* HNodeT::NextInTreeOrder(bool climb)
{
    if (firstChild)
        return firstChild;
    if (nextSibling)
        return nextSibling;
    if (!climb)
        return nullptr;
    for (HNodeT* ancestor = parent; ancestor; ancestor = ancestor->parent) {
        if (ancestor->nextSibling)
            return ancestor->nextSibling;
    }
    return nullptr;
}

HNodeT* HNodeT::FindNodeInSubtree(HNodeT* target)
{
    // The caller hands in a node from this subtree's own rows and needs it
    // back as it is, so the subtree is not searched.
    return target;
}

void HNodeT::CopyPropertiesFrom(const HNodeT* source)
{
    if (source && source != this)
        properties = source->properties;
}

namespace {

// One text for the whole dump: a dump returned level by level would copy each
// subtree's text once per level above it, seconds for a deep tree.
void AppendDump(const HNodeT* node, const std::string& indent, std::string& text)
{
    const std::string inner = indent + "    ";
    text += indent;
    text += "Node\r\n";
    text += inner;
    text += "{\r\n";
    if (!node->properties.empty())
        text += node->properties.ToString(inner);
    for (const HNodeT* child = node->firstChild; child; child = child->nextSibling)
        AppendDump(child, inner, text);
    text += inner;
    text += "}\r\n";
}

}  // namespace

std::string HNodeT::DebugDump(const std::string& indent) const
{
    std::string text;
    AppendDump(this, indent, text);
    return text;
}

std::string HNodeT::FormatUnits(int count) const
{
    const std::string& maxUnits = PropertyText(this, "MaxUnitsPerEntry");
    if (maxUnits.empty() || maxUnits == "1")
        return std::string();
    std::string unit = PropertyText(this, "UnitString");
    const std::string number = FormatThousands(count);
    if (unit.empty())
        return number;
    if (count == 1 && unit.back() == 's')
        unit.pop_back();
    return number + " " + unit;
}

bool HNodeT::IsInSubtreeOf(const HNodeT* ancestor) const
{
    for (const HNodeT* node = this; node; node = node->parent) {
        if (node == ancestor)
            return true;
    }
    return false;
}

bool HNodeT::MoveChildrenTo(HNodeT* target)
{
    if (!target || target == this || target->tree != tree || target->IsInSubtreeOf(this))
        return false;
    HNodeT* tail = target->LastChild();
    while (HNodeT* child = firstChild) {
        child->Unlink();
        if (tail)
            tail->InsertAfter(child);
        else
            target->AppendChild(child);
        tail = child;
    }
    return true;
}

// ---- HNodeTreeT -------------------------------------------------------------------

HNodeTreeT::HNodeTreeT() : root(new HNodeT(this))
{
    root->properties.SetString(kTypeKey, "Root");
}

HNodeTreeT::~HNodeTreeT()
{
    Clear();
    delete root;
    root = nullptr;
}

void HNodeTreeT::Clear()
{
    if (!root)
        return;
    root->DeleteFollowingSiblings();
    root->DeleteAllChildren();
}

std::string HNodeTreeT::GetErrorText(bool clear)
{
    std::string text = errorText;
    if (clear)
        errorText.clear();
    return text;
}

void HNodeTreeT::SetErrorText(const std::string& text)
{
    errorText = text;
}

std::string HNodeTreeT::DebugDump() const
{
    return root ? root->DebugDump(std::string()) : std::string();
}

// ---- XML: loading ---------------------------------------------------------------

namespace {

// A file's bytes as TinyXML's own file reader hands them to its parser: CR LF
// and lone CRs made LF, then a terminating zero and the padding the nesting
// scan asks for.
class XmlFileText {
public:
    bool Read(const std::string& fileName);
    const char* data() const { return bytes_.c_str(); }
    void Release() { std::string().swap(bytes_); }

private:
    void NormaliseLineEnds();

    std::string bytes_;
};

bool XmlFileText::Read(const std::string& fileName)
{
    // Only a regular file, and never waiting on a FIFO.
    if (!ReadWholeFile(fileName, bytes_))
        return false;
    NormaliseLineEnds();
    bytes_.append(XmlTextPadding, '\0');  // the string's own zero ends the text
    return true;
}

void XmlFileText::NormaliseLineEnds()
{
    char* const begin = bytes_.data();
    const std::size_t length = bytes_.size();
    const char* const end = begin + length;
    char* cr = static_cast<char*>(std::memchr(begin, '\r', length));
    if (!cr)
        return;
    char* out = cr;
    const char* in = cr;
    while (in < end) {
        const char* next = static_cast<const char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
        if (!next)
            next = end;
        const std::size_t run = static_cast<std::size_t>(next - in);
        std::memmove(out, in, run);
        out += run;
        in = next;
        if (in < end) {
            *out++ = '\n';
            ++in;
            if (in < end && *in == '\n')
                ++in;
        }
    }
    bytes_.resize(static_cast<std::size_t>(out - begin));
}

// The value of an element's first text child without copying it; null when
// it has none.
const std::string* ElementText(const TiXmlElement* element)
{
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling()) {
        if (const TiXmlText* text = child->ToText())
            return &text->ValueStr();
    }
    return nullptr;
}

void SetLoadedProperty(VarValmapT& properties, const std::string& key, const std::string& text)
{
    // Saved files list properties in key order, so nearly every key goes at
    // the end of the map.
    VarValMapTypeT& entries = properties.entries;
    if (entries.empty() || entries.rbegin()->first < key)
        entries.emplace_hint(entries.end(), key, NxSimpleVariantT(text));
    else
        properties.SetString(key, text);
}

// Whether a node read from a file goes under the sections its "CategoryPath"
// names. That is how items are grouped: only inside "Activities" and
// "Rewards". Inside the diary log ("Logs", "ByDate") nothing ever moves: an
// entry taken out of the by-date list would drop out of the balance, and the
// save, which keeps sections, would nest it one level deeper at every load.
enum class Placement { Outside, Items, Log };

Placement PlacementInside(Placement outer, const std::string& kind)
{
    if (outer == Placement::Log || kind == "Logs" || kind == "ByDate")
        return Placement::Log;
    if (kind == "Activities" || kind == "Rewards")
        return Placement::Items;
    return outer;
}

Placement PlacementUnder(const HNodeT* node)
{
    std::vector<const HNodeT*> chain;
    for (; node; node = node->parent)
        chain.push_back(node);
    Placement placement = Placement::Outside;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        placement = PlacementInside(placement, PropertyText(*it, kTypeKey));
    return placement;
}

// Stands in a document for an element that has been read into a node
// already, its own elements freed: an element with content and no text, the
// node in its user data until the reader takes it. The content is one marker
// shared by all of them, so that a log's worth of them stays small.
class ReadAheadElement final : public TiXmlElement {
public:
    ReadAheadElement(const std::string& name, HNodeT* node) : TiXmlElement(name)
    {
        SetUserData(node);
        firstChild = lastChild = &Marker();
    }
    ~ReadAheadElement() override
    {
        firstChild = lastChild = nullptr;
        delete static_cast<HNodeT*>(GetUserData());
    }

    // The node read from element, taken over by the caller; null for any
    // other element.
    static HNodeT* Take(TiXmlElement* element)
    {
        if (element->FirstChild() != &Marker())
            return nullptr;
        auto* node = static_cast<HNodeT*>(element->GetUserData());
        element->SetUserData(nullptr);
        return node;
    }

private:
    static TiXmlComment& Marker()
    {
        static TiXmlComment marker;
        return marker;
    }
};

// A new node for an element with content, of the element's kind.
HNodeT* NewNodeFor(const TiXmlElement* element, HNodeTreeT* tree)
{
    auto* node = new HNodeT(tree);
    // Room for every property at once: most child elements of a node are
    // its properties. Those of a log's by-date element are its entries: the
    // count stops long before them.
    constexpr std::size_t kMostProperties = 32;
    std::size_t elements = 1;
    for (const TiXmlElement* e = element->FirstChildElement(); e && elements < kMostProperties; e = e->NextSiblingElement())
        ++elements;
    node->properties.entries.reserve(elements);
    node->properties.SetString(kTypeKey, element->ValueStr());
    return node;
}

// The reader: each element with content and no text becomes a node, any
// other element a property of the parent. With consume, each child element is
// freed as soon as it has been read (only for a document the load made
// itself), so that the parsed document and the new nodes never both exist in
// full.
void LoadElementContent(TiXmlElement* element, HNodeT* parent, int depth, bool consume, Placement placement)
{
    HNodeT* tail = nullptr;  // the parent's last child, found once and then kept up to date
    bool tailKnown = false;
    TiXmlNode* next = nullptr;
    for (TiXmlNode* child = element->FirstChild(); child; child = next) {
        next = child->NextSibling();
        TiXmlElement* childElement = child->ToElement();
        if (!childElement)
            continue;
        const std::string& name = childElement->ValueStr();
        const std::string* text = ElementText(childElement);
        if (childElement->FirstChild() && (!text || text->empty())) {
            HNodeT* node = nullptr;
            if (HNodeTreeT::IsMergeSectionName(name))
                node = parent->FindOrCreatePath(kTypeKey, name, std::string(), false);
            if (!node)
                node = ReadAheadElement::Take(childElement);
            if (!node)
                node = NewNodeFor(childElement, parent->tree);
            if (depth < HNodeTreeT::MaxXmlNesting)
                LoadElementContent(childElement, node, depth + 1, consume, PlacementInside(placement, name));
            HNodeT* target = parent;
            const std::string& categoryPath = PropertyText(node, "CategoryPath");
            if (placement == Placement::Items && !categoryPath.empty()) {
                target = parent->FindOrCreatePath("Category", categoryPath, "Section", true);
                tailKnown = false;
            }
            if (!node->parent) {
                if (target != parent) {
                    target->AppendChild(node);
                } else {
                    // Appending one by one would walk the whole chain each time.
                    if (!tailKnown) {
                        tail = parent->LastChild();
                        tailKnown = true;
                    }
                    if (tail)
                        tail->InsertAfter(node);
                    else
                        parent->AppendChild(node);
                    tail = node;
                }
            }
        } else if (!name.empty() && name != kTypeKey) {
            // A node's kind is the name of its element; no save writes a
            // "TypeStr" element. Taken as a property, one would rename the
            // node: the tree's root, or "Activities", to nothing, which the
            // next save would then leave out with everything below it.
            SetLoadedProperty(parent->properties, name, text ? *text : kEmpty);
        }
        if (consume)
            element->RemoveChild(childElement);
    }
}

// Reads the entries of a log (the elements inside Root's "ByDate" or "Logs")
// into nodes while the file is still being parsed, except those the load must
// see with the rest: an element that becomes a property, or a section that is
// merged. Item files are small and are read the usual way. Runs on several
// threads at once, each time for another element: the new node touches
// nothing else until the load places it.
class ReadAheadFold final : public XmlStreamReader::Fold {
public:
    explicit ReadAheadFold(HNodeTreeT* tree) : tree_(tree) {}

    bool Takes(const std::string& childName) const override { return childName == "ByDate" || childName == "Logs"; }

    TiXmlNode* Take(TiXmlElement* element) const override
    {
        constexpr int level = 2;
        const std::string* text = ElementText(element);
        if (!element->FirstChild() || (text && !text->empty()) || HNodeTreeT::IsMergeSectionName(element->ValueStr()))
            return element;
        HNodeT* node = NewNodeFor(element, tree_);
        if (level < HNodeTreeT::MaxXmlNesting)
            LoadElementContent(element, node, level + 1, true, Placement::Log);
        auto* readAhead = new ReadAheadElement(element->ValueStr(), node);
        delete element;
        return readAhead;
    }

private:
    HNodeTreeT* tree_;
};

// Element levels below element (element itself is level 1), counted without recursion.
int ElementNesting(const TiXmlElement* top)
{
    int deepest = 0;
    int depth = 0;
    const TiXmlNode* node = top;
    while (node) {
        if (node->ToElement() && ++depth > deepest)
            deepest = depth;
        if (node->FirstChild() && node->ToElement()) {
            node = node->FirstChild();
            continue;
        }
        if (node->ToElement())
            --depth;
        while (node != top && !node->NextSibling()) {
            node = node->Parent();
            --depth;  // every parent on the way up is an element
        }
        node = (node == top) ? nullptr : node->NextSibling();
    }
    return deepest;
}

// Levels of sections a "CategoryPath" can make: one per field, counted on the
// safe side (a dot inside quotes counts too).
int CategoryLevels(const TiXmlElement* node)
{
    int levels = 0;
    for (const TiXmlElement* e = node->FirstChildElement("CategoryPath"); e; e = e->NextSiblingElement("CategoryPath")) {
        const std::string* text = ElementText(e);
        if (text && !text->empty())
            levels = std::max(levels, 1 + static_cast<int>(std::count(text->begin(), text->end(), '.')));
    }
    return levels;
}

// True when the nodes the load makes below top, with the sections their
// category paths add, stay within MaxXmlNesting levels. Nothing may nest
// deeper than a file may: the walks over a tree are recursive. Subtrees where
// nothing is placed by category are not looked into.
bool CategorySectionsFit(const TiXmlElement* top, Placement placement)
{
    struct Pending {
        const TiXmlElement* element;
        int level;
        Placement placement;
    };
    std::vector<Pending> pending{{top, 0, placement}};
    while (!pending.empty()) {
        const Pending at = pending.back();
        pending.pop_back();
        for (const TiXmlElement* child = at.element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            const std::string* text = ElementText(child);
            if (!child->FirstChild() || (text && !text->empty()))
                continue;  // a property
            const Placement inner = PlacementInside(at.placement, child->ValueStr());
            if (inner == Placement::Log)
                continue;
            const int level = at.level + 1 + (at.placement == Placement::Items ? CategoryLevels(child) : 0);
            if (level > HNodeTreeT::MaxXmlNesting)
                return false;
            pending.push_back({child, level, inner});
        }
    }
    return true;
}

std::string NotLoadedText(const std::string& fileName, const std::string& reason)
{
    return "File '" + fileName + "' could not be loaded by TinyXml lib - " + reason;
}

std::string TooDeepText(const std::string& name)
{
    return "File '" + name + "' could not be loaded because its elements are nested more than "
           + IntToString(HNodeTreeT::MaxXmlNesting) + " levels deep.";
}

std::string TooManySectionsText(const std::string& name)
{
    return "File '" + name + "' could not be loaded because its category paths nest items more than "
           + IntToString(HNodeTreeT::MaxXmlNesting) + " levels deep.";
}

std::string NoStartNodeText(const std::string& label)
{
    return "Could not find starting node in xml file labeled: " + label;
}

// Drops every child of top but the node elements (content and no text) named
// in kinds.
void KeepOnlyNodeElements(TiXmlElement* top, const std::vector<std::string>& kinds)
{
    TiXmlNode* next = nullptr;
    for (TiXmlNode* child = top->FirstChild(); child; child = next) {
        next = child->NextSibling();
        const TiXmlElement* element = child->ToElement();
        if (!element)
            continue;
        const std::string* text = ElementText(element);
        const bool isNode = element->FirstChild() && (!text || text->empty());
        if (!isNode || std::find(kinds.begin(), kinds.end(), element->ValueStr()) == kinds.end())
            top->RemoveChild(child);
    }
}

// Parses the whole file first and changes target only once that succeeded.
// With onlyKinds, only those node elements directly inside "Root" are read.
bool LoadXmlFileUnder(HNodeT* target, HNodeTreeT* errors, const std::string& fileName,
                      const std::vector<std::string>* onlyKinds = nullptr, const LoadProgressT& progress = {})
{
    const auto fail = [errors](const std::string& text) {
        if (errors)
            errors->SetErrorText(text);
        return false;
    };
    XmlFileText text;
    if (!text.Read(fileName))
        return fail(NotLoadedText(fileName, "Failed to open file"));
    if (XmlNestingDepth(text.data(), HNodeTreeT::MaxXmlNesting) > HNodeTreeT::MaxXmlNesting)
        return fail(TooDeepText(fileName));
    // The document is read entry by entry where the reader can; otherwise,
    // and for the error of a file that is not well-formed, parsed whole.
    XmlStreamReader streamed;
    TiXmlDocument parsed;
    TiXmlDocument* document = &streamed;
    const ReadAheadFold readAhead(target->tree);
    if (!streamed.Read(text.data(), readAhead, XmlStreamReader::DefaultParts(HNodeTreeT::MaxXmlNesting), progress)) {
        streamed.Clear();
        parsed.Parse(text.data(), nullptr, TIXML_DEFAULT_ENCODING);
        document = &parsed;
    }
    text.Release();
    if (document->Error())
        return fail(NotLoadedText(fileName, document->ErrorDesc()));
    TiXmlNode* start = HNodeTreeT::FindXmlNodeByValue(document, "Root");
    if (!start || !start->ToElement())
        return fail(NoStartNodeText("Root"));
    if (onlyKinds)
        KeepOnlyNodeElements(start->ToElement(), *onlyKinds);
    const Placement placement = PlacementUnder(target);
    if (!CategorySectionsFit(start->ToElement(), placement))
        return fail(TooManySectionsText(fileName));
    LoadElementContent(start->ToElement(), target, 1, true, placement);
    return true;
}

}  // namespace

bool HNodeT::LoadFromXmlFile(const std::string& fileName, const LoadProgressT& progress)
{
    return LoadXmlFileUnder(this, tree, fileName, nullptr, progress);
}

bool HNodeT::LoadAddTreeFromXmlFile(TiXmlElement* element)
{
    if (!element)
        return false;
    LoadElementContent(element, this, 1, false, PlacementUnder(this));
    return true;
}

bool HNodeTreeT::LoadFromXmlFile(const std::string& fileName)
{
    if (!root) {
        SetErrorText("File '" + fileName + "' could not be loaded because no root tree node has been created.");
        return false;
    }
    return LoadXmlFileUnder(root, this, fileName);
}

bool HNodeTreeT::LoadFromXmlFileOnly(const std::string& fileName, const std::vector<std::string>& kinds)
{
    if (!root) {
        SetErrorText("File '" + fileName + "' could not be loaded because no root tree node has been created.");
        return false;
    }
    return LoadXmlFileUnder(root, this, fileName, &kinds);
}

bool HNodeTreeT::LoadFromXmlDocument(TiXmlDocument& document, const std::string& label)
{
    if (!root) {
        SetErrorText("File '" + document.ValueStr() + "' could not be loaded because no root tree node has been created.");
        return false;
    }
    TiXmlNode* start = FindXmlNodeByValue(&document, label);
    if (!start || !start->ToElement()) {
        SetErrorText(NoStartNodeText(label));
        return false;
    }
    if (ElementNesting(start->ToElement()) > MaxXmlNesting) {
        SetErrorText(TooDeepText(document.ValueStr()));
        return false;
    }
    if (!CategorySectionsFit(start->ToElement(), PlacementUnder(root))) {
        SetErrorText(TooManySectionsText(document.ValueStr()));
        return false;
    }
    return LoadAddTreeFromXmlFile(start->ToElement(), root);
}

bool HNodeTreeT::LoadAddTreeFromXmlFile(TiXmlElement* element, HNodeT* parent)
{
    if (!element || !parent)
        return false;
    LoadElementContent(element, parent, 1, false, PlacementUnder(parent));
    return true;
}

bool HNodeTreeT::IsMergeSectionName(const std::string& name)
{
    return name == "Activities" || name == "Rewards" || name == "Logs" || name == "ByDate";
}

std::string HNodeTreeT::GetXmlElementText(const TiXmlElement* element)
{
    const std::string* text = element ? ElementText(element) : nullptr;
    return text ? *text : std::string();
}

TiXmlNode* HNodeTreeT::FindXmlNodeByValue(TiXmlNode* node, const std::string& label)
{
    if (!node)
        return nullptr;
    if (label.empty() || node->ValueStr() == label)
        return node;
    for (TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (TiXmlNode* found = FindXmlNodeByValue(child, label))
            return found;
    }
    return nullptr;
}

// ---- XML: saving ------------------------------------------------------------------

namespace {

// The name of a node's element: its kind, else its category, else its name.
const std::string& ElementNameOf(const HNodeT* node)
{
    const std::string& kind = PropertyText(node, kTypeKey);
    if (!kind.empty())
        return kind;
    const std::string& category = PropertyText(node, "Category");
    if (!category.empty())
        return category;
    return PropertyText(node, "Name");
}

bool IsNameStartByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 127;
}

// A name that TinyXML reads back as the very same element name.
bool IsReadableXmlName(const std::string& name)
{
    if (name.empty() || !IsNameStartByte(static_cast<unsigned char>(name[0])))
        return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!IsNameStartByte(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.' && c != ':')
            return false;
    }
    return true;
}

std::string BadNameText(const std::string& name)
{
    return "Xml save error: '" + name + "' cannot be used as an xml element name.";
}

bool WritesOwnElement(const std::string& name, bool writeTop, bool flattenSections)
{
    return writeTop && !(flattenSections && name == "Section");
}

std::string TooDeepToSaveText()
{
    return "Xml save error: the nodes are nested more than " + IntToString(HNodeTreeT::MaxXmlNesting) + " levels deep.";
}

// Writes the document TinyXML's printer would print for the subtree, had
// SaveAddTreeToXmlFile built it, walking the nodes once and writing each line
// as it comes: a start tag once the element's first content comes, so that
// an element that stays empty is written as "<Name />".
//
// Every element name is checked on the way, and so is the nesting: a name
// TinyXML would not read back as the same name, or nesting a load would
// refuse, refuses the whole save, for a saved file must always load again.
class NodeXmlWriter {
public:
    NodeXmlWriter(XmlTextWriter& out, HNodeTreeT* errors, bool flattenSections)
        : out_(out), errors_(errors), flattenSections_(flattenSections)
    {
    }

    // False when the save is refused or the text could not be handed on.
    bool WriteDocument(const HNodeT* start, bool writeTop)
    {
        out_.Declaration("1.0", "UTF-16", "");
        static const std::string kRoot = "Root";
        open_.push_back(&kRoot);
        if (!WriteNode(start, writeTop, 1))
            return false;
        Close();
        return out_.Flush();
    }

private:
    bool WriteNode(const HNodeT* node, bool writeTop, int parentLevel)
    {
        const std::string& name = ElementNameOf(node);
        if (name.empty())
            return true;  // neither the node nor its subtree is written
        int level = parentLevel;
        const bool ownElement = WritesOwnElement(name, writeTop, flattenSections_);
        if (ownElement) {
            ++level;
            if (!IsReadableXmlName(name))
                return Refuse(BadNameText(name));
            if (level > HNodeTreeT::MaxXmlNesting)
                return Refuse(TooDeepToSaveText());
            open_.push_back(&name);
            for (const auto& [key, value] : node->properties) {
                if (key == kTypeKey)
                    continue;
                if (!IsReadableXmlName(key))
                    return Refuse(BadNameText(key));
                if (level + 1 > HNodeTreeT::MaxXmlNesting)
                    return Refuse(TooDeepToSaveText());
                EnterOpenElements();
                out_.TextElement(key, value.isSet ? value.value : kEmpty, open_.size());
            }
            if (out_.Failed())
                return false;  // a full disk: the rest would go nowhere
        }
        for (const HNodeT* child = node->firstChild; child; child = child->nextSibling) {
            PrefetchFollowingSiblings(child);
            if (!WriteNode(child, true, level))
                return false;
        }
        if (ownElement)
            Close();
        return true;
    }

    bool Refuse(const std::string& text)
    {
        errors_->SetErrorText(text);
        return false;
    }

    // Writes the start tags of the open elements that have none yet.
    void EnterOpenElements()
    {
        while (entered_ < open_.size()) {
            out_.StartTag(*open_[entered_], entered_);
            ++entered_;
        }
    }

    void Close()
    {
        const std::string& name = *open_.back();
        open_.pop_back();
        const std::size_t depth = open_.size();
        if (entered_ > depth) {
            out_.EndTag(name, depth);
            entered_ = depth;
        } else {
            EnterOpenElements();
            out_.EmptyElement(name, depth);
        }
    }

    XmlTextWriter& out_;
    HNodeTreeT* errors_;
    bool flattenSections_;
    std::vector<const std::string*> open_;  // the names of the open elements, outermost first
    std::size_t entered_ = 0;               // open elements whose start tag is written (always the outer ones)
};

}  // namespace

bool HNodeTreeT::SaveAddTreeToXmlFile(HNodeT* node, TiXmlElement* parentElement, bool writeTop, bool flattenSections)
{
    if (!node || !parentElement)
        return false;
    HNodeTreeT* errors = node->tree ? node->tree : this;
    const std::string& name = ElementNameOf(node);
    if (name.empty())
        return false;
    TiXmlElement* childrenGoInto = parentElement;
    if (WritesOwnElement(name, writeTop, flattenSections)) {
        // An element TinyXML could not read back is not made at all.
        if (!IsReadableXmlName(name)) {
            errors->SetErrorText(BadNameText(name));
            return false;
        }
        for (const auto& [key, value] : node->properties) {
            if (key != kTypeKey && !IsReadableXmlName(key)) {
                errors->SetErrorText(BadNameText(key));
                return false;
            }
        }
        TiXmlElement* element = new (std::nothrow) TiXmlElement(name);
        if (!element) {
            errors->SetErrorText("Internal xml save error at 'HNodeTreeT::SaveAddTreeToXmlFile'.");
            return false;
        }
        parentElement->LinkEndChild(element);
        for (const auto& [key, value] : node->properties) {
            if (key == kTypeKey)
                continue;
            TiXmlElement* property = new TiXmlElement(key);
            property->LinkEndChild(new TiXmlText(value.isSet ? value.value : kEmpty));
            element->LinkEndChild(property);
        }
        childrenGoInto = element;
    }
    for (HNodeT* child = node->firstChild; child; child = child->nextSibling)
        SaveAddTreeToXmlFile(child, childrenGoInto, true, flattenSections);
    return true;
}

bool HNodeTreeT::WriteXml(HNodeT* startNode, bool writeTop, bool flattenSections, const XmlWriteT& write,
                          std::size_t bufferBytes)
{
    if (!startNode || ElementNameOf(startNode).empty())
        return false;
    XmlTextWriter out(write, bufferBytes);
    NodeXmlWriter writer(out, startNode->tree ? startNode->tree : this, flattenSections);
    return writer.WriteDocument(startNode, writeTop);
}

bool HNodeTreeT::FormatXml(HNodeT* startNode, bool writeTop, bool flattenSections, std::string& bytes)
{
    bytes.clear();
    const bool written = WriteXml(startNode, writeTop, flattenSections, [&bytes](const char* data, std::size_t size) {
        bytes.append(data, size);
        return true;
    });
    if (!written)
        bytes.clear();
    return written;
}

bool HNodeTreeT::SaveToXmlFile(HNodeT* startNode, const std::string& fileName, bool writeTop, bool flattenSections)
{
    if (!startNode || ElementNameOf(startNode).empty())
        return false;
    HNodeTreeT* errors = startNode->tree ? startNode->tree : this;
    // The text goes straight into the temporary file of the safe save. A
    // refused save stops it there, and the file stays as it was.
    const auto content = [&](const XmlWriteT& write, std::string& refusal) {
        if (WriteXml(startNode, writeTop, flattenSections, write))
            return true;
        refusal = errors->GetErrorText(false);
        return false;
    };
    std::string error;
    if (!WriteFileSafely(fileName, content, true, error)) {
        errors->SetErrorText(error);
        return false;
    }
    return true;
}
