// The node tree's XML writer against TinyXML's printer. Node trees come from
// the input two ways: loaded from it as an item file and as a diary log (as
// the program loads them), and built by it, byte by byte, with any bytes in
// kinds, keys and values (control bytes, markup, quotes, high bytes, empty
// names, kinds that are no element names). For every tree and every way of
// saving it: a tree that is written gives exactly the bytes TinyXML's
// printer prints for the document SaveAddTreeToXmlFile builds, through any
// size of buffer and in the saved file alike; a refused tree says why, and
// its save leaves the file as it was.
#include <cstdint>
#include <algorithm>
#include <string>
#include <utility>

#include <unistd.h>

#include <tinyxml.h>

#include "FuzzSupport.h"
#include "Hnodes.h"
#include "Nxutils_win.h"

namespace {

using fuzzsupport::Excerpt;

std::string TinyXmlPrint(HNodeTreeT& tree, HNodeT* start, bool writeTop, bool flattenSections, bool& built)
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-16", ""));
    auto* root = new TiXmlElement("Root");
    document.LinkEndChild(root);
    built = tree.SaveAddTreeToXmlFile(start, root, writeTop, flattenSections);
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\r\n");
    document.Accept(&printer);
    return printer.Str();
}

void CheckWriter(HNodeTreeT& tree, HNodeT* start, bool writeTop, bool flatten, std::size_t bufferBytes)
{
    // Told only when a check fails.
    const auto shape = [&] {
        return std::string(writeTop ? "top" : "no top") + (flatten ? ", flattened" : "") + ", buffer " +
               std::to_string(bufferBytes) + "\ntree: " + Excerpt(tree.DebugDump());
    };
    tree.GetErrorText(true);
    std::string whole;
    const bool formatted = tree.FormatXml(start, writeTop, flatten, whole);
    const std::string refusal = tree.GetErrorText(true);
    FUZZ_CHECK(formatted || whole.empty(), "a refused tree gives bytes\n" + shape());

    std::string pieces;
    bool badPiece = false;
    const bool written = tree.WriteXml(start, writeTop, flatten, [&](const char* data, std::size_t size) {
        badPiece = badPiece || size == 0 || size > bufferBytes;
        pieces.append(data, size);
        return true;
    }, bufferBytes);
    FUZZ_CHECK(written == formatted && tree.GetErrorText(true) == refusal,
               "the buffer's size changes whether the tree is written: " + refusal + "\n" + shape());
    FUZZ_CHECK(!badPiece, "a piece is empty or larger than the buffer\n" + shape());

    if (formatted) {
        FUZZ_CHECK(pieces == whole, "the buffer's size changes the bytes:\n" + Excerpt(whole) + "\nthen\n" +
                                        Excerpt(pieces) + "\n" + shape());
        bool built = false;
        const std::string printed = TinyXmlPrint(tree, start, writeTop, flatten, built);
        FUZZ_CHECK(built, "TinyXML's document could not be built of a tree that is written\n" + shape());
        FUZZ_CHECK(printed == whole, "the bytes are not TinyXML's:\n" + Excerpt(whole) + "\nTinyXML:\n" +
                                         Excerpt(printed) + "\n" + shape());
    } else if (refusal.empty()) {
        // Only a start node without a name is left unwritten without a reason.
        bool built = true;
        TinyXmlPrint(tree, start, writeTop, flatten, built);
        FUZZ_CHECK(!built, "a tree is refused without a reason\n" + shape());
    }
    tree.GetErrorText(true);

    // The safe save streams the same bytes, or refuses and changes nothing.
    const std::string path = fuzzsupport::ScratchPath("written.xml");
    fuzzsupport::WriteScratchFile(path, "previous");
    ::unlink((path + ".bak").c_str());
    const bool saved = tree.SaveToXmlFile(start, path, writeTop, flatten);
    const std::string saveError = tree.GetErrorText(true);
    std::string onDisk;
    FUZZ_CHECK(ReadWholeFile(path, onDisk), "the saved file cannot be read");
    FUZZ_CHECK(saved == formatted, "the save and the text disagree: " + saveError + "\n" + shape());
    if (saved) {
        FUZZ_CHECK(onDisk == whole, "the file differs from the text:\n" + Excerpt(onDisk) + "\n" + shape());
        FUZZ_CHECK(ReadWholeFile(path + ".bak", onDisk) && onDisk == "previous", "the backup is not the old file");
    } else {
        FUZZ_CHECK(onDisk == "previous" && !IsRegularFile(path + ".bak"), "a refused save changed the file\n" + shape());
        FUZZ_CHECK(saveError == refusal, "the save's refusal differs: " + saveError + " / " + refusal + "\n" + shape());
    }
}

// The sizes of buffer a tree is written through, small ones the most often.
std::size_t BufferBytes(unsigned char choice)
{
    static const std::size_t sizes[] = {1, 2, 3, 5, 8, 13, 64, 4096};
    return sizes[choice % (sizeof sizes / sizeof sizes[0])];
}

// ---- trees loaded from the input ---------------------------------------------

void CheckLoaded(const std::string& input)
{
    const std::string path = fuzzsupport::ScratchPath("loaded.xml");
    fuzzsupport::WriteScratchFile(path, input);
    const std::size_t buffer = BufferBytes(input.empty() ? 0 : static_cast<unsigned char>(input.back()));
    {
        HNodeTreeT tree;
        if (tree.LoadFromXmlFile(path)) {
            for (const bool writeTop : {false, true}) {
                for (const bool flatten : {true, false})
                    CheckWriter(tree, tree.root, writeTop, flatten, buffer);
            }
        }
    }
    HNodeTreeT tree;
    HNodeT logs(&tree);
    logs.properties.SetString("TypeStr", "Logs");
    if (logs.LoadFromXmlFile(path)) {
        if (HNodeT* byDate = logs.FindChildByKeyValue("TypeStr", "ByDate", false))
            CheckWriter(tree, byDate, true, false, buffer);
        CheckWriter(tree, &logs, true, false, buffer);
    }
}

// ---- trees built by the input ----------------------------------------------

// Reads the input as steps that build a tree.
class TreeBuilder {
public:
    explicit TreeBuilder(std::string input) : input_(std::move(input)) {}

    // Builds under tree's root; gives the node the save starts at.
    HNodeT* Build(HNodeTreeT& tree)
    {
        HNodeT* current = tree.root;
        HNodeT* start = tree.root;
        while (at_ < input_.size()) {
            switch (Byte() % 8) {
            case 0:
            case 1: {
                auto* child = new HNodeT(&tree);
                current->AppendChild(child);
                current = child;
                break;
            }
            case 2:
                if (current->parent)
                    current = current->parent;
                break;
            case 3: {  // any key, any value
                const std::string key = Text();
                current->properties.SetString(key, Text());
                break;
            }
            case 4:
                current->properties.SetString(Pick(kKeys), Text());
                break;
            case 5:
                current->properties.SetString("TypeStr", Pick(kKinds));
                break;
            case 6:  // a value that is not set, whatever its text
                current->properties.entries[Pick(kKeys)] = NxSimpleVariantT();
                current->properties.entries[Pick(kKeys)].value = Text();
                break;
            case 7:
                start = current;
                break;
            }
        }
        return start;
    }

private:
    static constexpr const char* kKeys[] = {"TypeStr", "Category", "Name", "Label", "Comments", "Points", "", "Unit Count"};
    static constexpr const char* kKinds[] = {"Section",  "LogEntry", "ByDate", "Activities", "",     "Log Entry",
                                             "9Lives",   "a:b",      "_x-1.y", "\xC3\xA9t\xE9", "a<b", "Root"};

    unsigned char Byte() { return at_ < input_.size() ? static_cast<unsigned char>(input_[at_++]) : 0; }

    template <std::size_t N>
    const char* Pick(const char* const (&choices)[N])
    {
        return choices[Byte() % N];
    }

    // A text of up to 31 bytes of the input, as they are.
    std::string Text()
    {
        const std::size_t wanted = Byte() % 32;
        const std::size_t length = std::min(wanted, input_.size() - at_);
        const std::string text = input_.substr(at_, length);
        at_ += length;
        return text;
    }

    std::string input_;
    std::size_t at_ = 0;
};

void CheckBuilt(const std::string& input)
{
    if (input.empty())
        return;
    const auto flags = static_cast<unsigned char>(input[0]);
    HNodeTreeT tree;
    TreeBuilder builder(input.substr(1));
    HNodeT* start = builder.Build(tree);
    CheckWriter(tree, start, (flags & 8) != 0, (flags & 16) != 0, BufferBytes(flags));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzzsupport::InputText(data, size);
    CheckLoaded(input);
    CheckBuilt(input);
    return 0;
}
