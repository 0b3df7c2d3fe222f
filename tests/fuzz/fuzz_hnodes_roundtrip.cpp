// The node tree's load, save and load again, the two ways the program does
// it: an item file (loaded into a tree, saved from its root with sections
// flattened) and a diary log (loaded into a "Logs" node, saved from its
// by-date node). Whatever the file, the load neither crashes nor runs out of
// stack; a tree that was loaded is saved, or refused with a reason; a saved
// file always loads again; and a second cycle gives the very same file, so
// that no load-save cycle moves anything further (the first cycle may still
// tidy: blanks, empty elements).
#include <string>

#include "FuzzSupport.h"
#include "Hnodes.h"

namespace {

constexpr int kCycles = 3;

struct ItemFile {
    static bool Load(HNodeTreeT& tree, HNodeT&, const std::string& path) { return tree.LoadFromXmlFile(path); }
    static HNodeT* Start(HNodeTreeT& tree, HNodeT&) { return tree.root; }
    static constexpr bool writeTop = false;
    static constexpr bool flattenSections = true;
};

struct DiaryLog {
    static bool Load(HNodeTreeT&, HNodeT& logs, const std::string& path) { return logs.LoadFromXmlFile(path); }
    static HNodeT* Start(HNodeTreeT&, HNodeT& logs) { return logs.FindChildByKeyValue("TypeStr", "ByDate", false); }
    static constexpr bool writeTop = true;
    static constexpr bool flattenSections = false;
};

template <typename Kind>
void CheckCycles(const std::string& input, const std::string& path)
{
    std::string saved[kCycles];
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        HNodeTreeT tree;
        HNodeT logs(&tree);
        logs.properties.SetString("TypeStr", "Logs");
        const bool loaded = Kind::Load(tree, logs, path);
        const std::string error = tree.GetErrorText(true);
        if (cycle > 0) {
            FUZZ_CHECK(loaded, "a saved file does not load again: " + error + "\nsaved: " +
                                   fuzzsupport::Excerpt(saved[cycle - 1]) + "\ninput: " + fuzzsupport::Excerpt(input));
        }
        if (!loaded) {
            FUZZ_CHECK(!error.empty(), "a failed load gives no reason");
            return;
        }
        // What the program does with a tree it loaded: the debug page's dump
        // and the tree list's search walk every level.
        tree.DebugDump();
        logs.DebugDump("");
        tree.root->FindChildByKeyValue("Name", "\x01", true);

        HNodeT* start = Kind::Start(tree, logs);
        if (!start) {
            // An empty by-date node is saved as an empty element, which reads
            // back as a property (as every empty node does).
            FUZZ_CHECK(cycle == 0 || logs.properties.Has("ByDate"), "the by-date node is gone after a save");
            return;
        }
        if (!tree.FormatXml(start, Kind::writeTop, Kind::flattenSections, saved[cycle])) {
            FUZZ_CHECK(cycle == 0, "a tree read from a saved file cannot be saved: " + tree.GetErrorText(false));
            FUZZ_CHECK(!tree.GetErrorText(false).empty(), "a refused save gives no reason");
            return;
        }
        fuzzsupport::WriteScratchFile(path, saved[cycle]);
    }
    FUZZ_CHECK(saved[kCycles - 1] == saved[kCycles - 2],
               "load and save do not settle:\n" + fuzzsupport::Excerpt(saved[kCycles - 2]) + "\nthen\n" +
                   fuzzsupport::Excerpt(saved[kCycles - 1]) + "\ninput: " + fuzzsupport::Excerpt(input));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = fuzzsupport::InputText(data, size);
    const std::string path = fuzzsupport::ScratchPath("roundtrip.xml");
    fuzzsupport::WriteScratchFile(path, input);
    CheckCycles<ItemFile>(input, path);
    fuzzsupport::WriteScratchFile(path, input);
    CheckCycles<DiaryLog>(input, path);
    return 0;
}
