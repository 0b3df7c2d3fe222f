#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "Hnodes.h"
#include "HnodesTestSupport.h"
#include "TestEnvironment.h"
#include "XmlNestingDepth.h"
#include "XmlStreamReader.h"
#include "XmlTreeDifference.h"

namespace {

// Takes the elements inside every child of Root and gives each back as it is.
class KeepEach final : public XmlStreamReader::Fold {
public:
    bool Takes(const std::string&) const override { return true; }
    TiXmlNode* Take(TiXmlElement* element) const override { return element; }
};
const KeepEach kKeepEach;

const XmlStreamReader::Parts kWhole{0, 1, 1000};
const XmlStreamReader::Parts kInParts{0, 3, 1000};

std::string Padded(const std::string& text)
{
    std::string padded = text;
    padded.append(1 + XmlTextPadding, '\0');
    return padded;
}

std::string Printed(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

// The reader, folding nothing away, against TinyXML's own parse of the same
// text: whatever it reads, TinyXML reads too, into the same document. It may
// give up on a text TinyXML reads (the load then parses it the usual way).
// Read whole on one thread, and in three parts at once however small.
::testing::AssertionResult ReadsAsTinyXml(const std::string& text, bool* read = nullptr)
{
    const std::string padded = Padded(text);
    TiXmlDocument parsed;
    parsed.Parse(padded.c_str());
    for (const XmlStreamReader::Parts& parts : {kWhole, kInParts}) {
        XmlStreamReader reader;
        const bool ok = reader.Read(padded.c_str(), kKeepEach, parts);
        if (read && parts.parts == 1)
            *read = ok;
        if (!ok)
            continue;
        if (parsed.Error())
            return ::testing::AssertionFailure() << "read in " << parts.parts << " part(s) a text TinyXML refuses ("
                                                 << parsed.ErrorDesc() << "): " << text;
        const std::string difference = xmltree::TreeDifference(reader, parsed);
        if (!difference.empty())
            return ::testing::AssertionFailure() << "read in " << parts.parts << " part(s) otherwise than TinyXML, "
                                                 << difference << "\n" << Printed(reader) << "\nwhere TinyXML read\n"
                                                 << Printed(parsed) << "\nfrom: " << text;
    }
    return ::testing::AssertionSuccess();
}

// Pieces that play on every way the parser reads markup, for random texts.
const std::vector<std::string>& Pieces()
{
    static const std::vector<std::string> pieces = {
        "<Root>", "</Root>", "<ByDate>", "</ByDate>", "<E>", "</E>", "<K>", "</K>", "v", " text ", "<e/>", "<e />",
        "<b x='1'>", "<b x=\"</b>\">", "</b>", " ", "\r\n", "<!-- <E> -->", "<!--Root-->", "<![CDATA[<K>]]>",
        "<![CDATA[]]>", "<?xml version='1.0' encoding='UTF-8'?>", "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>",
        "<?foo <a> ?>", "\xC3", "\xE2\x82", "\xE9", "&#x41;", "&amp;", "&#xZZ;", "&", "<!DOCTYPE x>", "<a b=c>",
        "\xEF\xBB\xBF", "<", ">", "/>", "'", "\"", "</Root >", "</ByDate\t>", "<Root\xEF\xBB\xBF>", "< Root>",
        "<Root >", "<Root\n>", "<Root x='1'>", "</ ByDate>", "</", "<?", "\t", "<_x>", "</_x>", "<Activities>",
        "</Activities>", "<Logs>", "</Logs>", "\n  <E>", "\n<K>", "<!--\n <E> -->", "<![CDATA[\n <E>]]>",
        "<b x='\n <E>'>", "&#0;", "&#x;", "&#x100;", "<b x='&#0;'/>", "\n<b>&#0;</b>"};
    return pieces;
}

}  // namespace

TEST(XmlStreamReader, ReadsTheProgramsFilesAsTinyXmlDoes)
{
    const std::string fixtures = std::string(TARNWICK_FIXTURES_DIR) + "/hnodes/";
    for (const char* name : {"diarylog.logxml", "myitems.itemxml"}) {
        SCOPED_TRACE(name);
        TiXmlDocument file;
        ASSERT_TRUE(file.LoadFile(fixtures + name));
        TiXmlPrinter printer;
        file.Accept(&printer);
        bool read = false;
        EXPECT_TRUE(ReadsAsTinyXml(printer.Str(), &read));
        EXPECT_TRUE(read);
    }
}

TEST(XmlStreamReader, HandsTheElementsInRootsChildrenToTheFoldInOrder)
{
    const std::string text = Padded(
        "<?xml version=\"1.0\"?><!-- c --><Root><Version>1</Version><ByDate><Category>By Date</Category>"
        "<!-- c --><E><K>1</K></E>text<E/></ByDate><Other><Deep><E><K>2</K></E></Deep></Other><Kept><E/></Kept></Root><!-- after -->");
    // Records each element it takes and puts a comment in its place; takes
    // none inside "Kept".
    class Recording final : public XmlStreamReader::Fold {
    public:
        bool Takes(const std::string& childName) const override { return childName != "Kept"; }
        TiXmlNode* Take(TiXmlElement* element) const override
        {
            taken.push_back(element->ValueStr());
            delete element;
            return new TiXmlComment("folded");
        }
        mutable std::vector<std::string> taken;
    } recording;
    XmlStreamReader reader;
    ASSERT_TRUE(reader.Read(text.c_str(), recording, kWhole));
    EXPECT_EQ(recording.taken, (std::vector<std::string>{"Category", "E", "E", "Deep"}));
    EXPECT_EQ(Printed(reader),
              "<?xml version=\"1.0\" ?>\n<!-- c -->\n<Root>\n    <Version>1</Version>\n    <ByDate>\n"
              "        <!--folded-->\n        <!-- c -->\n        <!--folded-->\n        text\n        <!--folded-->\n"
              "    </ByDate>\n    <Other>\n        <!--folded-->\n    </Other>\n    <Kept>\n        <E />\n    </Kept>\n"
              "</Root>\n<!-- after -->\n");
}

TEST(XmlStreamReader, GivesUpOnWhatItDoesNotReadItself)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"only blanks", " \n "},
        {"not well-formed", "<Root><E><K>1</K></E></ByDate></Root>"},
        {"unclosed", "<Root><ByDate><E><K>1</K></E>"},
        {"wrong end tag of Root", "<Root><ByDate></ByDate></Rot>"},
        {"wrong end tag of a child", "<Root><ByDate><E/></ByDat></Root>"},
        {"text running to the end", "<Root><ByDate>text"},
        {"broken element after Root", "<Root><ByDate><E/></ByDate></Root><a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Padded(c.text);
        XmlStreamReader reader;
        EXPECT_FALSE(reader.Read(text.c_str(), kKeepEach, kWhole));
    }
    // Kept white space is read the usual way.
    TiXmlBase::SetCondenseWhiteSpace(false);
    const std::string text = Padded("<Root><ByDate><E> a </E></ByDate></Root>");
    XmlStreamReader reader;
    EXPECT_FALSE(reader.Read(text.c_str(), kKeepEach, kWhole));
    TiXmlBase::SetCondenseWhiteSpace(true);
}

// Every byte value at every place the reader reads itself.
TEST(XmlStreamReader, EveryByteIsReadAsTheParserReadsIt)
{
    const std::vector<std::string> templates = {
        "@<Root><B><E>1</E></B></Root>", "<Root@><B><E>1</E></B></Root>", "<Root>@<B><E>1</E></B></Root>",
        "<Root><B@><E>1</E></B></Root>", "<Root><B>@<E>1</E></B></Root>", "<Root><B><E>1</E>@</B></Root>",
        "<Root><B><E>1</E></B@></Root>", "<Root><B><E>1</E></B></Root@>", "<Root><B><E>1</E></B></Root>@",
        "<Root><B><@>1</@></B></Root>", "<Root><B><E>@</E></B></Root>", "<R@ot><B><E>1</E></B></R@ot>",
        "<?xml version='1.0'?><Root><B@><E>\xC3</E></B@></Root>", "\xEF\xBB\xBF<Root><B@><E>1</E></B@></Root>",
        "<?xml version='1.0' encoding='UTF-16'?><Root><B>@</B><B><E/></B></Root>"};
    for (int byte = 1; byte < 256; ++byte) {
        for (std::string text : templates) {
            std::replace(text.begin(), text.end(), '@', static_cast<char>(byte));
            ASSERT_TRUE(ReadsAsTinyXml(text)) << "byte " << byte;
        }
    }
}

TEST(XmlStreamReader, RandomTextsAreReadAsTheParserReadsThem)
{
    const std::vector<std::string>& pieces = Pieces();
    std::mt19937 random(20240612);
    int read = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        if (random() % 3 == 0)
            text += pieces[21 + random() % 2];
        if (random() % 2 == 0)
            text += "<Root>";
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        if (random() % 2 == 0)
            text += "</Root>";
        bool ok = false;
        ASSERT_TRUE(ReadsAsTinyXml(text, &ok));
        read += ok;
    }
    EXPECT_GT(read, 1000);
}

// Parts start where a line seems to start an element; where that is inside
// a comment, a CDATA section, an attribute or an entry, the parts do not meet
// and the text between is read on the calling thread.
TEST(XmlStreamReader, PartsThatDoNotMeetAreReadHere)
{
    const std::string entry = "\n        <E>\n            <K>1</K>\n        </E>";
    std::vector<std::string> texts;
    for (const std::string& odd : {std::string("\n<!--\n        <E> -->"), std::string("<![CDATA[\n        <E>]]>"),
                                   std::string("\n<E x='\n        <E>'><K>2</K></E>"), std::string("\n text \n"),
                                   std::string("<E>\n<K>3</K>\n<K>4</K>\n</E>")}) {
        std::string text = "<Root>\n    <ByDate>";
        for (int i = 0; i < 12; ++i)
            text += i % 4 == 1 ? odd : entry;
        text += "\n    </ByDate>\n    <Other>" + entry + "\n    </Other>\n</Root>\n";
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        bool read = false;
        EXPECT_TRUE(ReadsAsTinyXml(text, &read));
        EXPECT_TRUE(read);
        for (unsigned parts = 2; parts <= 12; ++parts) {
            const std::string padded = Padded(text);
            XmlStreamReader reader;
            ASSERT_TRUE(reader.Read(padded.c_str(), kKeepEach,
                                    {0, parts, 1000}));
            TiXmlDocument parsed;
            parsed.Parse(padded.c_str());
            EXPECT_EQ(xmltree::TreeDifference(reader, parsed), "") << parts << " parts";
        }
    }
}

// A part reads a copy of its text up to a little past the next part's start:
// a child that runs on beyond the copy (an unclosed comment reads as closed
// at the end of the copy) must not be taken from the part.
TEST(XmlStreamReader, ChildrenLongerThanAPartsCopyAreReadHere)
{
    const std::string entry = "\n        <E>\n            <K>1</K>\n        </E>";
    std::string lines;
    while (lines.size() < (std::size_t(1) << 20))
        lines += entry;
    for (const std::string& open : {std::string("<!--"), std::string("<![CDATA[")}) {
        const std::string close = open == "<!--" ? "-->" : "]]>";
        const std::string text = "<Root>\n    <ByDate>" + lines + "\n        " + open + lines + close + lines
                                 + "\n    </ByDate>\n</Root>\n";
        const std::string padded = Padded(text);
        TiXmlDocument parsed;
        parsed.Parse(padded.c_str());
        ASSERT_FALSE(parsed.Error()) << open;
        for (unsigned parts : {3u, 5u, 8u}) {
            XmlStreamReader reader;
            ASSERT_TRUE(reader.Read(padded.c_str(), kKeepEach,
                                    {0, parts, 1000}));
            EXPECT_EQ(xmltree::TreeDifference(reader, parsed), "") << open << " in " << parts << " parts";
        }
    }
}

// A part that starts inside a comment would parse the comment's text as
// markup: it is not read when that text nests too deep for the parser.
TEST(XmlStreamReader, PartsInsideDeepMarkupAreNotParsed)
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "\n<a>";
    const std::string text = "<Root><ByDate><E><K>1</K></E><!--" + deep + "--><E><K>2</K></E></ByDate></Root>";
    bool read = false;
    EXPECT_TRUE(ReadsAsTinyXml(text, &read));
    EXPECT_TRUE(read);
}

// Keeps every element as it is, noting whether one named "b" was taken on
// another thread than the reading one.
class NotingThreads final : public XmlStreamReader::Fold {
public:
    bool Takes(const std::string&) const override { return true; }
    TiXmlNode* Take(TiXmlElement* element) const override
    {
        if (element->ValueStr() == "b" && std::this_thread::get_id() != reader_) {
            const std::lock_guard<std::mutex> lock(mutex_);
            elsewhere_ = true;
        }
        return element;
    }
    bool TookBElsewhere() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return elsewhere_;
    }

private:
    const std::thread::id reader_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    mutable bool elsewhere_ = false;
};

// The value TinyXML keeps for element b: its first attribute's, else its
// first text's, else that of the first text inside its first child.
std::string ValueOfB(const TiXmlDocument& document)
{
    const TiXmlElement* b = TiXmlHandle(const_cast<TiXmlDocument*>(&document))
                                .FirstChildElement("Root").FirstChildElement("ByDate").FirstChildElement("b")
                                .ToElement();
    if (!b)
        return "(no b)";
    if (const TiXmlAttribute* attribute = b->FirstAttribute())
        return attribute->ValueStr();
    const TiXmlNode* node = b->FirstChild();
    if (node && node->ToElement())
        node = node->FirstChild();
    return node ? node->ValueStr() : "(nothing)";
}

// A character reference can give a zero character (in a legacy encoding,
// any number that is a multiple of 256 does), which TinyXML keeps in the
// value it reads. An element read in a part, on another thread, holds the
// same value as in the whole parse, whichever part it falls in.
TEST(XmlStreamReader, ZeroCharactersFromReferencesAreKeptInEveryPart)
{
    const std::string zero(1, '\0');
    struct Case {
        const char* name;
        std::string declaration;
        std::string line;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"decimal zero", "", "<b>&#0;</b>", zero},
        {"hexadecimal without digits", "", "<b>&#x;</b>", zero},
        {"beyond a byte, legacy", "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\n", "<b>&#x100;</b>", zero},
        {"zero in UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n", "<b>a&#0;b</b>", "a" + zero + "b"},
        {"in an attribute", "", "<b v='x&#0;y'/>", "x" + zero + "y"},
        {"inside an entry", "", "<b><K>&#0;1</K></b>", zero + "1"},
        {"before an entry's elements", "", "<b>&#0;<Points>1000</Points></b>", zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool inAPart = false;
        for (int leading = 0; leading <= 10; ++leading) {
            std::string text = c.declaration + "<Root><ByDate>\n";
            for (int i = 0; i < leading; ++i)
                text += "<a/>\n";
            text += c.line + "\n<a/>\n</ByDate></Root>";
            const std::string padded = Padded(text);
            TiXmlDocument parsed;
            parsed.Parse(padded.c_str());
            ASSERT_EQ(ValueOfB(parsed), c.value);
            for (unsigned parts : {1u, 2u, 3u, 5u, 8u}) {
                const NotingThreads fold;
                XmlStreamReader reader;
                ASSERT_TRUE(reader.Read(padded.c_str(), fold, {0, parts, 1000}));
                EXPECT_EQ(xmltree::TreeDifference(reader, parsed), "") << leading << " lines before, " << parts << " parts";
                inAPart = inAPart || fold.TookBElsewhere();
            }
        }
        EXPECT_TRUE(inAPart);
    }

    // The smallest: two parts, the second starting at b.
    std::string text = "<Root><ByDate>\n";
    for (int i = 0; i < 6; ++i)
        text += "<a/>\n";
    text += "<b>&#0;</b>\n</ByDate></Root>";
    ASSERT_EQ(text.size(), 73u);
    const std::string padded = Padded(text);
    const NotingThreads fold;
    XmlStreamReader reader;
    ASSERT_TRUE(reader.Read(padded.c_str(), fold, {0, 2, 1000}));
    EXPECT_TRUE(fold.TookBElsewhere());
    EXPECT_EQ(ValueOfB(reader), zero);
}

// ---- the load through the reader ----------------------------------------------

namespace {

using hnodestest::AddChild;

// The three places a file is loaded into: an empty tree, the main window's
// "Logs" node with its by-date node, and a tree holding item files already.
struct Targets {
    HNodeTreeT empty;
    HNodeTreeT log;
    HNodeT* logs = AddChild(log.root, {{"TypeStr", "Logs"}});
    HNodeTreeT items;
    Targets()
    {
        AddChild(logs, {{"TypeStr", "ByDate"}, {"Category", "By Date"}});
        HNodeT* activities = AddChild(items.root, {{"TypeStr", "Activities"}});
        HNodeT* section = AddChild(activities, {{"TypeStr", "Section"}, {"Category", "A"}});
        AddChild(section, {{"TypeStr", "Activity"}, {"Name", "Old"}, {"CategoryPath", "A"}});
    }
};

struct Outcome {
    bool ok = false;
    std::string error;
    std::string dump;
};

// What a load without the reader gives: TinyXML's own load of the file,
// read into the tree by the same reader of elements.
Outcome ParsedWhole(const std::string& path, HNodeTreeT& tree, HNodeT* target)
{
    Outcome outcome;
    TiXmlDocument document;
    if (!document.LoadFile(path)) {
        outcome.error = "File '" + path + "' could not be loaded by TinyXml lib - " + document.ErrorDesc();
    } else {
        TiXmlNode* start = HNodeTreeT::FindXmlNodeByValue(&document, "Root");
        if (!start || !start->ToElement())
            outcome.error = "Could not find starting node in xml file labeled: Root";
        else
            outcome.ok = target ? target->LoadAddTreeFromXmlFile(start->ToElement())
                                : tree.LoadAddTreeFromXmlFile(start->ToElement(), tree.root);
    }
    outcome.dump = tree.DebugDump();
    return outcome;
}

Outcome Loaded(const std::string& path, HNodeTreeT& tree, HNodeT* target)
{
    Outcome outcome;
    outcome.ok = target ? target->LoadFromXmlFile(path) : tree.LoadFromXmlFile(path);
    outcome.error = tree.GetErrorText(true);
    outcome.dump = tree.DebugDump();
    return outcome;
}

::testing::AssertionResult LoadsAsParsedWhole(const std::string& path, const std::string& text)
{
    testenv::WriteFile(path, text);
    Targets mine;
    Targets theirs;
    const std::vector<std::pair<Outcome, Outcome>> outcomes = {
        {Loaded(path, mine.empty, nullptr), ParsedWhole(path, theirs.empty, nullptr)},
        {Loaded(path, mine.log, mine.logs), ParsedWhole(path, theirs.log, theirs.logs)},
        {Loaded(path, mine.items, nullptr), ParsedWhole(path, theirs.items, nullptr)},
    };
    for (const auto& [a, b] : outcomes) {
        if (a.ok != b.ok || a.error != b.error || a.dump != b.dump)
            return ::testing::AssertionFailure() << "loaded (" << a.ok << ", " << a.error << ")\n" << a.dump
                                                 << "\nwhere the whole parse gives (" << b.ok << ", " << b.error << ")\n"
                                                 << b.dump << "\nfrom: " << text;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(XmlStreamReader, LoadsGiveWhatTheWholeParseGives)
{
    testenv::TempDir dir;
    const std::string path = dir.file("case.logxml");
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n";
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"log", declaration + "<Root>\r\n    <ByDate>\r\n        <Category>By Date</Category>\r\n        <LogEntry>\r\n"
                              "            <Label>Caf\xE9 &amp; a   b</Label>\r\n            <Points>5</Points>\r\n"
                              "        </LogEntry>\r\n        <CustomEntry><Points>-1</Points></CustomEntry>\r\n"
                              "    </ByDate>\r\n</Root>\r\n"},
        {"items with sections", "<Root><Activities><Activity><Name>J</Name><CategoryPath>A.B</CategoryPath></Activity>"
                                "<Activity><Name>W</Name></Activity><Activity><CategoryPath>A</CategoryPath></Activity>"
                                "</Activities><Rewards><Reward><CategoryPath>T</CategoryPath></Reward></Rewards>"
                                "<FileInfo><Version>2</Version></FileInfo></Root>"},
        {"a child that has text after its entries is a property",
         "<Root><ByDate><LogEntry><Points>1</Points></LogEntry>late text</ByDate></Root>"},
        {"a child whose first text is empty CDATA stays a node",
         "<Root><ByDate><![CDATA[]]><LogEntry><Points>1</Points></LogEntry>late text</ByDate></Root>"},
        {"CDATA text makes a property", "<Root><ByDate><LogEntry><K>1</K></LogEntry><![CDATA[x]]></ByDate></Root>"},
        {"merge sections inside a child",
         "<Root><Logs><ByDate><E><K>1</K></E></ByDate><ByDate><E><K>2</K></E></ByDate></Logs></Root>"},
        {"merge sections twice at the top", "<Root><ByDate><E><K>1</K></E></ByDate><ByDate><E><K>2</K></E></ByDate></Root>"},
        {"an entry that is a property", "<Root><ByDate><E>text<K>1</K></E><E/><E></E><E><!-- c --></E></ByDate></Root>"},
        {"the kind set from the file", "<Root><ByDate><E><TypeStr>Other</TypeStr><K>1</K></E></ByDate></Root>"},
        {"a comment named Root first", "<!--Root--><Root><ByDate><E><K>1</K></E></ByDate></Root>"},
        {"Root inside an earlier element", "<A><Root><ByDate><E><K>1</K></E></ByDate></Root></A><Root><X><E><K>2</K></E></X></Root>"},
        {"two Roots", "<Root><ByDate><E><K>1</K></E></ByDate></Root><Root><ByDate><E><K>2</K></E></ByDate></Root>"},
        {"Root with attributes", "<Root a='1'><ByDate><E><K>1</K></E></ByDate></Root>"},
        {"a child with attributes", "<Root><ByDate a='1'><E><K>1</K></E></ByDate></Root>"},
        {"entries with attributes", "<Root><ByDate><E a='1'><K b='2'>1</K></E></ByDate></Root>"},
        {"UTF-8 declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><ByDate><E><K>\xC3\xA9</K></E></ByDate></Root>"},
        {"byte-order mark", "\xEF\xBB\xBF<Root><ByDate><E><K>\xC3\xA9</K></E></ByDate></Root>"},
        {"entities and references", "<Root><ByDate><E><K>&lt;&#x41;&#65;&quot;&apos;&#x0D;&#x0A;</K></E></ByDate></Root>"},
        {"deeper nodes", "<Root><ByDate><E><Sub><Activities><K>1</K></Activities><Activities><K>2</K></Activities></Sub>"
                         "<CategoryPath>X.Y</CategoryPath></E></ByDate></Root>"},
        {"text in Root", "<Root>before<ByDate><E><K>1</K></E></ByDate>after</Root>"},
        {"not well-formed", "<Root><ByDate><E><K>1</K></E></Bydate></Root>"},
        {"unclosed", "<Root><ByDate><E><K>1</K></E>"},
        {"no Root", "<Other><ByDate/></Other>"},
        {"empty Root", "<Root></Root>"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(LoadsAsParsedWhole(path, c.text));
    }
}

// Random logs and item files, some of them damaged, load as the whole parse
// loads them.
TEST(XmlStreamReader, RandomFilesLoadAsTheWholeParseLoadsThem)
{
    testenv::TempDir dir;
    const std::string path = dir.file("random.logxml");
    const std::vector<std::string> children = {"ByDate", "Logs", "Activities", "Rewards", "FileInfo", "Section"};
    const std::vector<std::string> kinds = {"LogEntry", "Activity", "ByDate", "Activities", "Section", "E"};
    const std::vector<std::string> keys = {"Points", "Label", "CategoryPath", "Category", "TypeStr", "Name"};
    const std::vector<std::string> values = {"1", "A", "A.B", "", "  x  y ", "&amp;", "\xE9", "By Date"};
    const std::vector<std::string> extras = {"", "", "", "<!-- c -->", "text", "<![CDATA[]]>", "<e/>", "\r\n"};
    std::mt19937 random(20240613);
    const auto pick = [&random](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    for (int round = 0; round < 1500; ++round) {
        std::string text = random() % 2 ? "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Root>" : "<Root>";
        for (int c = static_cast<int>(random() % 4); c > 0; --c) {
            const std::string child = pick(children);
            text += "<" + child + ">" + pick(extras);
            for (int e = static_cast<int>(random() % 5); e > 0; --e) {
                const std::string kind = pick(kinds);
                text += "<" + kind + ">" + pick(extras);
                for (int k = static_cast<int>(random() % 4); k > 0; --k) {
                    const std::string key = pick(keys);
                    text += "<" + key + ">" + pick(values) + "</" + key + ">";
                }
                text += "</" + kind + ">" + pick(extras);
            }
            text += "</" + child + ">";
        }
        text += "</Root>\r\n";
        // Damage one in four.
        if (random() % 4 == 0) {
            const std::size_t at = random() % text.size();
            if (random() % 2)
                text.erase(at, 1);
            else
                text.insert(at, 1, "<>/&!x"[random() % 6]);
        }
        ASSERT_TRUE(LoadsAsParsedWhole(path, text)) << "round " << round;
    }
}

// A log of three megabytes, large enough to be read in parts, with markup
// in odd places (comments and CDATA that look like entries).
std::string LargeLogText()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Root>\r\n    <ByDate>\r\n"
                       "        <Category>By Date</Category>\r\n";
    for (int i = 0; text.size() < (std::size_t(3) << 20); ++i) {
        text += "        <LogEntry>\r\n            <Date>" + std::to_string(45000 - i) + "</Date>\r\n"
                "            <Label>Entry  " + std::to_string(i) + " &amp; \xE9</Label>\r\n"
                "            <Points>" + std::to_string(i % 50) + "</Points>\r\n        </LogEntry>\r\n";
        if (i % 997 == 0)
            text += "        <!--\r\n        <LogEntry> -->\r\n";
        if (i % 1999 == 0)
            text += "        <![CDATA[\r\n        <LogEntry>]]>\r\n";
    }
    return text + "    </ByDate>\r\n</Root>\r\n";
}

// A log large enough to be read in parts, odd places and all, loads as the
// whole parse loads it.
TEST(XmlStreamReader, LargeLogsLoadAsTheWholeParseLoadsThem)
{
    testenv::TempDir dir;
    const std::string path = dir.file("large.logxml");
    std::string text = LargeLogText();
    EXPECT_TRUE(LoadsAsParsedWhole(path, text));
    // And one that is damaged at its end.
    text.erase(text.size() - 20, 1);
    EXPECT_TRUE(LoadsAsParsedWhole(path, text));
}

// An entry holding a zero character before its elements is a property of
// the by-date list in the whole parse (its text is not empty), not an entry
// worth its points; so it is in whichever part of a large log it falls.
TEST(XmlStreamReader, LargeLogsLoadTheSameInAnyNumberOfParts)
{
    testenv::TempDir dir;
    const std::string path = dir.file("zero.logxml");
    const auto lines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "<a/>\n";
        return text;
    };
    for (int before : {130000, 10000}) {
        testenv::WriteFile(path, "<Root><ByDate>\n" + lines(before) + "<E>&#0;<Points>1000</Points></E>\n" + lines(80000)
                                     + "</ByDate></Root>\n");
        Targets theirs;
        const Outcome whole = ParsedWhole(path, theirs.log, theirs.logs);
        ASSERT_TRUE(whole.ok);
        for (unsigned parts : {1u, 2u, 3u, 5u, 8u}) {
            SCOPED_TRACE(std::to_string(before) + " lines before, " + std::to_string(parts) + " parts");
            const XmlStreamReader::FixedParts fixed(0, parts);
            Targets mine;
            const Outcome loaded = Loaded(path, mine.log, mine.logs);
            EXPECT_TRUE(loaded.ok) << loaded.error;
            EXPECT_TRUE(loaded.dump == whole.dump);
            const HNodeT* byDate = mine.logs->FindChildByKeyValue("TypeStr", "ByDate", false);
            ASSERT_NE(byDate, nullptr);
            EXPECT_EQ(byDate->firstChild, nullptr);
            EXPECT_EQ(byDate->properties.GetString("E", "(none)"), std::string(1, '\0'));
        }
    }
}

// The progress of a reading, on one thread or in parts, and of a load: told
// on the reading thread only, from nothing read to all of it, never going
// back, often enough to move a bar along.
TEST(XmlStreamReader, TellsHowTheReadingComesOn)
{
    struct Report {
        std::size_t done;
        std::size_t total;
    };
    std::vector<Report> reports;
    bool otherThread = false;
    const std::thread::id reader = std::this_thread::get_id();
    const auto record = [&](std::size_t done, std::size_t total) {
        reports.push_back({done, total});
        otherThread = otherThread || std::this_thread::get_id() != reader;
    };
    const auto expectFromStartToEnd = [&](std::size_t total, std::size_t atLeast) {
        ASSERT_GE(reports.size(), atLeast);
        EXPECT_EQ(reports.front().done, 0u);
        EXPECT_EQ(reports.back().done, total);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].total, total);
            if (i > 0) {
                EXPECT_GE(reports[i].done, reports[i - 1].done);
            }
        }
        EXPECT_FALSE(otherThread);
        reports.clear();
    };

    const std::string text = LargeLogText();
    const std::string padded = Padded(text);
    for (const XmlStreamReader::Parts& parts : {kWhole, XmlStreamReader::Parts{0, 4, 1000}}) {
        SCOPED_TRACE(parts.parts);
        XmlStreamReader reading;
        ASSERT_TRUE(reading.Read(padded.c_str(), kKeepEach, parts, record));
        // On one thread, a report every step of the way.
        expectFromStartToEnd(text.size(), parts.parts == 1 ? text.size() / XmlStreamReader::kProgressStep : 2);
    }

    testenv::TempDir dir;
    const std::string path = dir.file("large.logxml");
    testenv::WriteFile(path, text);
    HNodeTreeT tree;
    ASSERT_TRUE(tree.root->LoadFromXmlFile(path, record));
    // The file's text, as the load reads it (line ends made single).
    ASSERT_FALSE(reports.empty());
    EXPECT_GT(reports.front().total, text.size() / 2);
    expectFromStartToEnd(reports.front().total, 2);
}
