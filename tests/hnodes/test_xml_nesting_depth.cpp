#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "XmlNestingDepth.h"

namespace {

int Depth(const std::string& text, int limit = 100000)
{
    std::string padded = text;
    padded.append(1 + XmlTextPadding, '\0');
    return XmlNestingDepth(padded.c_str(), limit);
}

// Element levels of what TinyXML built, a failed parse's partial tree included.
int TinyXmlDepth(const TiXmlNode* node)
{
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        const int depth = TinyXmlDepth(child) + (child->ToElement() ? 1 : 0);
        if (depth > deepest)
            deepest = depth;
    }
    return deepest;
}

}  // namespace

TEST(XmlNestingDepth, CountsElementLevelsAsTheParserSeesThem)
{
    struct Case {
        const char* name;
        std::string text;
        int depth;
    };
    const std::vector<Case> cases = {
        {"empty", "", 0},
        {"one empty element", "<a/>", 1},
        {"log layout", "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>\r\n<Root><ByDate><E><K>v</K></E></ByDate></Root>", 4},
        {"siblings do not add up", "<a><b/><b></b><b>t</b></a>", 2},
        {"markup inside a comment", "<a><!-- <b><c><d> --></a>", 1},
        {"markup inside CDATA", "<a><![CDATA[<b><c><d>]]></a>", 1},
        {"markup inside an attribute", "<a x=\"<b><c>\" y='</a>'><b/></a>", 2},
        {"closing tags inside an attribute do not hide levels", "<a><b x='</b></a>'><c><d/></c></b></a>", 4},
        {"text after the document element", "<a/>text<b><c/></b>", 1},
        {"second document element", "<a/><b><c/></b>", 2},
        {"end tag at the document level", "</x><a><b/></a>", 2},
        // In a UTF-8 document a lead byte swallows the '<' after it, so the
        // end tag below is text to the parser and the next <a> goes deeper.
        {"UTF-8 lead byte swallows an end tag", "<?xml version=\"1.0\"?><a>\xC3</a><a><b/></a>", 3},
        {"single-byte text keeps the end tag", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xC3</a><a><b/></a>", 2},
        {"byte-order mark means UTF-8", "\xEF\xBB\xBF<a>\xC3</a><a><b/></a>", 3},
        // A character reference runs to the next ';' over any markup, in
        // every encoding: the end tags below are part of the text.
        {"hexadecimal reference swallows an end tag", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>&#x</a>x;<a><a/></a></a></a>", 3},
        {"decimal reference swallows an end tag", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>&#</a>#;<a><a/></a></a></a>", 3},
        {"reference in UTF-8", "<a>&#x</a>x;<a><a/></a></a></a>", 3},
        {"a broken reference ends the parse", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>&#x</a>z;<b><c/></b></a>", 1},
        {"named entities end at their own ';'", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>&amp;</a><b><c/></b>", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Depth(c.text), c.depth);
    }
}

TEST(XmlNestingDepth, StopsAtTheLimit)
{
    std::string text;
    for (int i = 0; i < 1000000; ++i)
        text += "<a>";
    EXPECT_EQ(Depth(text, 1000), 1001);
    EXPECT_EQ(Depth("<a><b><c/></b></a>", 3), 3);
    EXPECT_EQ(Depth("<a><b><c/></b></a>", 2), 3);
}

namespace {

// The scan against what TinyXML builds from the same text: never less, and
// the same whenever TinyXML accepts the text.
::testing::AssertionResult AgreesWithTinyXml(const std::string& text, bool* accepted = nullptr)
{
    std::string padded = text;
    padded.append(1 + XmlTextPadding, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str());
    const int built = TinyXmlDepth(&document);
    const int scanned = XmlNestingDepth(padded.c_str(), 100000);
    if (accepted)
        *accepted = !document.Error();
    if (document.Error() ? scanned >= built : scanned == built)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "scanned " << scanned << ", TinyXML built " << built
                                         << (document.Error() ? " before failing" : "") << ": " << text;
}

}  // namespace

// Every byte value at every place of a tag, text and declaration.
TEST(XmlNestingDepth, EveryByteIsReadAsTheParserReadsIt)
{
    const std::vector<std::string> templates = {
        "<@><b/></@>", "<a@/>", "<a@b><c/></a@b>", "<a @/>", "<a>x</a @><b><c/></b>", "@<a><b/></a>",
        "<a>@</a><b><c/></b>", "<a>&#@</a>#;<b/></a>", "<a>&#x@</a>x;<b/></a>",
        "<?xml version='1.0' encoding='UTF-16'?><a>&#x@</a>@;<b/></a>", "<?xml version='1.0' encoding='UTF-16'?><a>&@</a><b><c/></b>",
        "<a><@/></a>", "<a x='@'><b/></a>", "<a x=@><b/></a>", "<!@><a><b/></a>",
        "<?@><a><b/></a>", "<?xml version='1.0'?><a>@</a><a><b/></a>", "<?xml version='1.0'?><a@><b/></a@>",
        "\xEF\xBB\xBF<a>@</a><a><b/></a>"};
    for (int byte = 1; byte < 256; ++byte) {
        for (const std::string& pattern : templates) {
            std::string text = pattern;
            for (char& c : text) {
                if (c == '@')
                    c = static_cast<char>(byte);
            }
            ASSERT_TRUE(AgreesWithTinyXml(text)) << "byte " << byte;
        }
    }
}

// Random documents built from pieces that play on every way the parser skips
// or swallows markup: the scan must never see less nesting than TinyXML
// builds, and exactly as much whenever TinyXML accepts the document.
TEST(XmlNestingDepth, NeverBelowWhatTinyXmlBuilds)
{
    const std::vector<std::string> pieces = {
        "<a>", "</a>", "<b x='1'>", "<b x=\"</b>\">", "<c/>", "<c />", "</b>", "text", " ", "\r\n",
        "<!-- <a> -->", "<![CDATA[<a>]]>", "<?xml version='1.0' encoding='UTF-8'?>", "<?xml version='1.0'?>",
        "<?xml version=\"1.0\" encoding=\"UTF-16\" ?>", "<?foo <a> ?>", "<?xml encoding='x>' <a>?>", "\xC3",
        "\xE2\x82", "\xF0", "&#x41;", "&amp;", "&#xZZ;", "&", "<!DOCTYPE x>", "<a b=c>", "<a b=c/>",
        "\xEF\xBB\xBF", "\xEF\xBF\xBE", "<", ">", "/>", "'", "\"", "<_x>", "</_x>", "<\xE9>", "</\xE9>",
        "</a >", "<a\xEF\xBB\xBF>", "</a\xEF\xBB\xBF>", "<a:b>", "</a:b>", "<a b='1' b='2'>", "\t", "<!--",
        "-->", "]]>", "</", "<?", "\xA0", "<a\t>", "< a>", "</ a>", "&#60;", "&lt;", "&#x", "&#", "&#X", "x;", "#;",
        "4;", ";", "<?xml version='1.0' encoding='ISO-8859-1'?>"};
    std::mt19937 random(20240611);
    int accepted = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        if (random() % 3 == 0)
            text += pieces[12 + random() % 3];
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        bool ok = false;
        ASSERT_TRUE(AgreesWithTinyXml(text, &ok));
        accepted += ok;
    }
    EXPECT_GT(accepted, 5000);
}
