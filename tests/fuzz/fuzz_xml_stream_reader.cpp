// The reader that reads a large file in parts on several threads, against
// TinyXML's whole parse of the same bytes. However many parts the text is cut
// into (forced here, whatever its size and the machine), a text the reader
// reads is one TinyXML reads, into the same tree: every node, every value the
// same string, a zero character a reference gave included. And a file loaded
// into a node tree through the reader in parts gives the nodes, and so the
// totals, that the whole parse gives.
#include <string>

#include <tinyxml.h>

#include "FuzzSupport.h"
#include "Hnodes.h"
#include "XmlNestingDepth.h"
#include "XmlStreamReader.h"
#include "XmlTreeDifference.h"

namespace {

constexpr unsigned kPartCounts[] = {1, 2, 3, 5, 8};

// Gives every element back as it is, so that the tree shows all the reader read.
class KeepEach final : public XmlStreamReader::Fold {
public:
    bool Takes(const std::string&) const override { return true; }
    TiXmlNode* Take(TiXmlElement* element) const override { return element; }
};

std::string Padded(std::string text)
{
    text.append(XmlTextPadding, '\0');  // and the string's own zero
    return text;
}

// A file's bytes as the load hands them to the parser: every CR LF and every
// lone CR made one LF.
std::string WithSingleLineEnds(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r')
            text += bytes[i];
        else if (i + 1 == bytes.size() || bytes[i + 1] != '\n')
            text += '\n';
    }
    return text;
}

void CheckReaderInParts(const std::string& text)
{
    TiXmlDocument parsed;
    parsed.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const KeepEach keepEach;
    for (const unsigned parts : kPartCounts) {
        XmlStreamReader reader;
        if (!reader.Read(text.c_str(), keepEach, {0, parts, HNodeTreeT::MaxXmlNesting}))
            continue;  // given up: the load parses the text whole
        const std::string where = " in " + std::to_string(parts) + " part(s): " + fuzzsupport::Excerpt(text);
        FUZZ_CHECK(!parsed.Error(), std::string("read a text TinyXML refuses (") + parsed.ErrorDesc() + ")" + where);
        const std::string difference = xmltree::TreeDifference(reader, parsed);
        FUZZ_CHECK(difference.empty(), "read otherwise than TinyXML, " + difference + where);
    }
}

// bytes: the file; text: the text the load parses.
void CheckLoadInParts(const std::string& bytes, const std::string& text)
{
    const std::string path = fuzzsupport::ScratchPath("parts.logxml");
    fuzzsupport::WriteScratchFile(path, bytes);

    TiXmlDocument parsed;
    parsed.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    HNodeTreeT whole;
    const bool wholeLoaded = !parsed.Error() && whole.LoadFromXmlDocument(parsed, "Root");
    const std::string wholeDump = whole.DebugDump();

    for (const unsigned parts : kPartCounts) {
        const XmlStreamReader::FixedParts fixed(0, parts);
        HNodeTreeT tree;
        const bool loaded = tree.LoadFromXmlFile(path);
        const std::string where = " in " + std::to_string(parts) + " part(s): " + fuzzsupport::Excerpt(bytes);
        FUZZ_CHECK(loaded == wholeLoaded, std::string(loaded ? "loaded" : "refused") + " a file the whole parse "
                                              + (wholeLoaded ? "loads" : "refuses") + where);
        FUZZ_CHECK(tree.DebugDump() == wholeDump,
                   "loaded\n" + tree.DebugDump() + "\nwhere the whole parse gives\n" + wholeDump + "\n" + where);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes = fuzzsupport::InputText(data, size);
    const std::string text = Padded(bytes);
    // A file nested deeper is refused before any parse (the parser recurses).
    if (XmlNestingDepth(text.c_str(), HNodeTreeT::MaxXmlNesting) > HNodeTreeT::MaxXmlNesting)
        return 0;
    CheckReaderInParts(text);
    const std::string loaded = Padded(WithSingleLineEnds(bytes));
    if (XmlNestingDepth(loaded.c_str(), HNodeTreeT::MaxXmlNesting) <= HNodeTreeT::MaxXmlNesting)
        CheckLoadInParts(bytes, loaded);
    return 0;
}
