// The nesting check against TinyXML itself on the same bytes. A file the
// check lets through must never nest deeper in TinyXML's parse than the check
// said (the parser recurses once per level, so a file that got past it could
// overflow the stack), and where TinyXML accepts the file the two agree.
// TinyXML parses only what the check let through, so the parse itself can
// never run out of stack here.
#include <algorithm>
#include <string>

#include <tinyxml.h>

#include "FuzzSupport.h"
#include "Hnodes.h"
#include "XmlNestingDepth.h"

namespace {

// Element levels of what TinyXML built, a failed parse's partial tree
// included, counted without recursion.
int BuiltDepth(const TiXmlNode* top)
{
    int deepest = 0;
    int depth = 0;
    const TiXmlNode* node = top->FirstChild();
    while (node) {
        if (node->ToElement())
            deepest = std::max(deepest, ++depth);
        if (node->FirstChild()) {
            node = node->FirstChild();
            continue;
        }
        if (node->ToElement())
            --depth;
        while (node && !node->NextSibling()) {
            node = node->Parent();
            if (node == top)
                return deepest;
            if (node->ToElement())
                --depth;
        }
        node = node ? node->NextSibling() : nullptr;
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzzsupport::InputText(data, size);
    text.append(XmlTextPadding, '\0');  // and the string's own zero
    const int limit = HNodeTreeT::MaxXmlNesting;
    const int scanned = XmlNestingDepth(text.c_str(), limit);
    if (scanned > limit)
        return 0;  // refused: TinyXML never sees the file
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const int built = BuiltDepth(&document);
    FUZZ_CHECK(built <= scanned, "the check saw " + std::to_string(scanned) + " levels, TinyXML built " +
                                     std::to_string(built) + ": " + fuzzsupport::Excerpt(text));
    if (!document.Error()) {
        FUZZ_CHECK(built == scanned, "the check saw " + std::to_string(scanned) + " levels of a file TinyXML reads with " +
                                         std::to_string(built) + ": " + fuzzsupport::Excerpt(text));
    }
    return 0;
}
