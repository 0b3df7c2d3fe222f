// The XML writer against TinyXML's printer: the text of a text node, the
// lines, any size of buffer, a sink that fails, and the program's real files
// (generated diary logs and the item files it ships).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "Hnodes.h"
#include "HnodesTestSupport.h"
#include "LogGenerator.h"
#include "TestEnvironment.h"
#include "XmlTextWriter.h"

using namespace hnodestest;

namespace {

std::string TinyXmlEncoded(const std::string& text)
{
    std::string encoded;
    TiXmlBase::EncodeString(text, &encoded);
    return encoded;
}

std::string Encoded(const std::string& text)
{
    std::string encoded = "kept ";
    XmlTextWriter::EncodeText(text, encoded);
    return encoded.substr(5);
}

std::string Printed(const TiXmlNode& node)
{
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\r\n");
    node.Accept(&printer);
    return printer.Str();
}

// The bytes a writer with a buffer of the given size gives, in one text.
template <typename Writing>
std::string WrittenWith(std::size_t bufferBytes, Writing writing)
{
    std::string bytes;
    XmlTextWriter writer([&bytes](const char* data, std::size_t size) {
        bytes.append(data, size);
        return true;
    }, bufferBytes);
    writing(writer);
    EXPECT_TRUE(writer.Flush());
    return bytes;
}

// The subtree's bytes through a buffer of the given size, with a check that
// no piece is empty or larger than the buffer.
std::string WrittenInPieces(HNodeTreeT& tree, HNodeT* start, bool writeTop, bool flatten, std::size_t bufferBytes)
{
    std::string bytes;
    EXPECT_TRUE(tree.WriteXml(start, writeTop, flatten, [&](const char* data, std::size_t size) {
        EXPECT_GT(size, 0u);
        EXPECT_LE(size, bufferBytes);
        bytes.append(data, size);
        return true;
    }, bufferBytes)) << tree.GetErrorText(false);
    return bytes;
}

}  // namespace

TEST(XmlTextWriter, EncodesTextsAsTinyXml)
{
    for (int c = 0; c < 256; ++c) {
        const std::string alone(1, static_cast<char>(c));
        EXPECT_EQ(Encoded(alone), TinyXmlEncoded(alone)) << c;
        const std::string amid = "ab" + alone + "cd" + alone;
        EXPECT_EQ(Encoded(amid), TinyXmlEncoded(amid)) << c;
    }
    const std::vector<std::string> texts = {
        "",
        "plain text, 12.5 points",
        "Tom & Jerry <3> \"quoted\" 'single'",
        "&#x41; &#x41 &#x &# & &amp; &lt;&gt;",
        "a&#x4<1;b",
        std::string("nul\0inside\0", 11),
        "Line1\r\nLine2\tTab\x1F\x7F",
        "Caf\xE9 \xC3\xA9 \xFF\xFE",
        std::string(300, '&') + std::string(300, 'x') + std::string(300, '\x01'),
    };
    for (const std::string& text : texts)
        EXPECT_EQ(Encoded(text), TinyXmlEncoded(text)) << text;
}

TEST(XmlTextWriter, DeclarationsAsTinyXmlPrintsThem)
{
    struct Case {
        const char* version;
        const char* encoding;
        const char* standalone;
    };
    for (const Case& c : std::vector<Case>{{"1.0", "UTF-16", ""}, {"1.0", "", ""}, {"", "", ""}, {"1.1", "UTF-8", "yes"}}) {
        const std::string written =
            WrittenWith(4096, [&](XmlTextWriter& writer) { writer.Declaration(c.version, c.encoding, c.standalone); });
        EXPECT_EQ(written, Printed(TiXmlDeclaration(c.version, c.encoding, c.standalone)));
    }
}

// Elements deeper than the writer's quick indentation, texts larger than its
// buffer and a buffer of one byte: the bytes stay TinyXML's.
TEST(XmlTextWriter, AnyBufferSizeGivesTheSameBytes)
{
    HNodeTreeT tree;
    HNodeT* node = AddChild(tree.root, {{"TypeStr", "Top"}, {"Note", std::string(200000, '<') + "end"}});
    for (int level = 0; level < 12; ++level)
        node = AddChild(node, {{"TypeStr", "Level" + std::to_string(level)}, {"Value", "v&" + std::to_string(level)}});
    AddChild(node, {{"TypeStr", "Empty"}});
    AddChild(node, {{"TypeStr", "Big"}, {"Text", std::string(70000, 'x')}, {"Blank", ""}});
    const std::string expected = TinyXmlPrint(tree, tree.root, false, false);
    std::string whole;
    ASSERT_TRUE(tree.FormatXml(tree.root, false, false, whole));
    EXPECT_TRUE(whole == expected);
    for (const std::size_t buffer : {1, 2, 7, 64, 4096, 65536, 1 << 20})
        EXPECT_TRUE(WrittenInPieces(tree, tree.root, false, false, buffer) == expected) << buffer;
}

// Once the sink has failed, nothing more is handed to it and the write fails.
TEST(XmlTextWriter, FailedSinkIsNotCalledAgain)
{
    HNodeTreeT tree;
    for (int i = 0; i < 200; ++i)
        AddChild(tree.root, {{"TypeStr", "Entry"}, {"Label", "entry " + std::to_string(i)}});
    for (const int failingCall : {1, 2, 5}) {
        int calls = 0;
        const bool written = tree.WriteXml(tree.root, true, false, [&](const char*, std::size_t) {
            ++calls;
            return calls < failingCall;
        }, 256);
        EXPECT_FALSE(written);
        EXPECT_EQ(calls, failingCall);
        EXPECT_EQ(tree.GetErrorText(true), "");  // a failed write is no refusal of the tree
    }
}

// Generated diary logs of several seeds, saved as the main window saves its
// log: the file holds exactly TinyXML's print, and so does the text.
TEST(XmlTextWriterFiles, GeneratedLogsAreWrittenAsTinyXmlPrintsThem)
{
    testenv::TempDir dir;
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        benchsupport::DiaryLogTree log;
        benchsupport::FillDiaryLog(log.byDate, 3000, seed);
        // Odd texts as users type them into a comment.
        AddChild(log.byDate, {{"TypeStr", "CustomEntry"},
                              {"Label", "<b>&nbsp;\"it's\"</b> \x01\x1F\x7F\xC3\xA9\xFF"},
                              {"Comments", "&#x41;\r\n\ttabbed"},
                              {"Points", ""}});
        const std::string expected = TinyXmlPrint(log.tree, log.byDate, true, false);
        const std::string file = dir.file("log-" + std::to_string(seed) + ".logxml");
        ASSERT_TRUE(log.tree.SaveToXmlFile(log.byDate, file, true, false)) << log.tree.GetErrorText(false);
        EXPECT_TRUE(testenv::ReadFile(file) == expected);
        EXPECT_TRUE(WrittenInPieces(log.tree, log.byDate, true, false, 4093) == expected);
    }
}

// The item files the program ships, loaded and saved as the item editor and
// the main window do; every way of writing them gives TinyXML's print.
TEST(XmlTextWriterFiles, ShippedItemFilesAreWrittenAsTinyXmlPrintsThem)
{
    testenv::TempDir dir;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TARNWICK_DATA_DIR)) {
        if (entry.path().extension() != ".itemxml")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        HNodeTreeT tree;
        ASSERT_TRUE(tree.LoadFromXmlFile(entry.path().string())) << tree.GetErrorText(false);
        for (const bool writeTop : {false, true}) {
            for (const bool flatten : {true, false}) {
                const std::string expected = TinyXmlPrint(tree, tree.root, writeTop, flatten);
                const std::string file = dir.file("items.itemxml");
                ASSERT_TRUE(tree.SaveToXmlFile(tree.root, file, writeTop, flatten)) << tree.GetErrorText(false);
                EXPECT_TRUE(testenv::ReadFile(file) == expected);
                EXPECT_TRUE(WrittenInPieces(tree, tree.root, writeTop, flatten, 61) == expected);
            }
        }
    }
    EXPECT_GE(files, 3);
}
