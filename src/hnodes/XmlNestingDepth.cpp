#include "XmlNestingDepth.h"

#include <cctype>

#include <tinyxml.h>

namespace {

// TinyXML's own lexical helpers, so that the scan reads every byte exactly as
// the parser will.
struct TinyXmlLexer : TiXmlBase {
    using TiXmlBase::GetEntity;
    using TiXmlBase::IsWhiteSpace;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

// The few helpers every tag passes through are repeated here, inline, with
// TinyXML's rules (its letters: the C library's below byte 127, every byte
// from 127 up; its white space: the C library's, CR and LF); calling into the
// library for each byte would make the scan cost a sixth of the whole load.
// The classes are taken from the C library once per scan, in the locale the
// parser will run in.
class ByteClasses {
public:
    ByteClasses()
    {
        for (int c = 0; c < 256; ++c) {
            const auto byte = static_cast<unsigned char>(c);
            unsigned char bits = 0;
            if (c != 0 && TinyXmlLexer::IsWhiteSpace(static_cast<char>(byte)))
                bits |= kBlank;
            if (c >= 127 || std::isalpha(c) || c == '_')
                bits |= kNameStart;
            if (c >= 127 || std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':')
                bits |= kNameByte;
            // Text runs on over white space and over single-byte characters
            // other than the end of the text, markup and references; in UTF-8
            // a lead byte (not white space) takes the bytes after it along.
            if (c == 0 || c == '<' || c == '&')
                bits |= kTextStopSingle | kTextStopUtf8;
            else if (!(bits & kBlank) && TiXmlBase::utf8ByteTable[c] != 1)
                bits |= kTextStopUtf8;
            bits_[byte] = bits;
        }
    }
    bool IsBlank(char c) const { return bits_[static_cast<unsigned char>(c)] & kBlank; }
    bool IsNameStart(char c) const { return bits_[static_cast<unsigned char>(c)] & kNameStart; }
    bool IsNameByte(char c) const { return bits_[static_cast<unsigned char>(c)] & kNameByte; }
    bool EndsTextRun(char c, TiXmlEncoding encoding) const
    {
        return bits_[static_cast<unsigned char>(c)] & (encoding == TIXML_ENCODING_UTF8 ? kTextStopUtf8 : kTextStopSingle);
    }

private:
    static constexpr unsigned char kBlank = 1;
    static constexpr unsigned char kNameStart = 2;
    static constexpr unsigned char kNameByte = 4;
    static constexpr unsigned char kTextStopSingle = 8;
    static constexpr unsigned char kTextStopUtf8 = 16;
    unsigned char bits_[256];
};

// TinyXML's ReadName without keeping the name.
inline const char* SkipName(const char* p, const ByteClasses& classes)
{
    if (!classes.IsNameStart(*p))
        return nullptr;
    ++p;
    while (classes.IsNameByte(*p))
        ++p;
    return p;
}

// TinyXML's SkipWhiteSpace; in UTF-8 it also skips byte-order marks, which
// is left to TinyXML.
inline const char* SkipBlanks(const char* p, TiXmlEncoding encoding, const ByteClasses& classes)
{
    if (encoding == TIXML_ENCODING_UTF8)
        return TinyXmlLexer::SkipWhiteSpace(p, encoding);
    if (!p || !*p)
        return nullptr;
    while (classes.IsBlank(*p))
        ++p;
    return p;
}

enum class NodeKind { Declaration, Comment, CData, Unknown, Element };

// The node kind TinyXML makes for the markup at p (which is at a '<').
NodeKind Identify(const char* p, TiXmlEncoding encoding, const ByteClasses& classes)
{
    if (p[1] == '?' || p[1] == '!') {
        if (TinyXmlLexer::StringEqual(p, "<?xml", true, encoding))
            return NodeKind::Declaration;
        if (TinyXmlLexer::StringEqual(p, "<!--", false, encoding))
            return NodeKind::Comment;
        if (TinyXmlLexer::StringEqual(p, "<![CDATA[", false, encoding))
            return NodeKind::CData;
        if (p[1] == '!')
            return NodeKind::Unknown;
    }
    return classes.IsNameStart(p[1]) ? NodeKind::Element : NodeKind::Unknown;
}

// Element text up to the next markup, read as TinyXML's ReadText reads it
// (p is past the leading white space); where TiXmlText::Parse returns, the
// '<' that ends the text, and null where the parser gives up. Every encoding
// takes the same care: a character reference runs from "&#" to the next ';'
// whatever lies between, a '<' included, and in UTF-8 a lead byte swallows
// the bytes after it.
const char* SkipText(const char* p, TiXmlEncoding encoding, const ByteClasses& classes)
{
    for (;;) {
        while (!classes.EndsTextRun(*p, encoding))
            ++p;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '<')
            return p[1] ? p : nullptr;
        if (c == 0)
            return nullptr;
        if (c == '&') {
            char value[8];
            int length = 0;
            p = TinyXmlLexer::GetEntity(p, value, &length, encoding);
            if (!p)
                return nullptr;
            continue;
        }
        const int length = TiXmlBase::utf8ByteTable[c];
        if (length <= 0)
            return nullptr;
        p += length;  // the text carries padding for a sequence cut off by its end
    }
}

// The start tag at p; opened tells whether content follows (no "/>").
const char* SkipStartTag(const char* p, TiXmlEncoding encoding, const ByteClasses& classes, bool& opened)
{
    p = SkipBlanks(p + 1, encoding, classes);
    if (!p)
        return nullptr;
    p = SkipName(p, classes);
    if (!p || !*p)
        return nullptr;
    for (;;) {
        p = SkipBlanks(p, encoding, classes);
        if (!p || !*p)
            return nullptr;
        if (*p == '/') {
            ++p;
            if (*p != '>')
                return nullptr;
            opened = false;
            return p + 1;
        }
        if (*p == '>') {
            opened = true;
            return p + 1;
        }
        TiXmlAttribute attribute;
        p = attribute.Parse(p, nullptr, encoding);
        if (!p || !*p)
            return nullptr;
    }
}

// The end tag at p ("</"). The name is not matched against the open element:
// where the parser would stop on a mismatch, the scan goes on.
const char* SkipEndTag(const char* p, TiXmlEncoding encoding, const ByteClasses& classes)
{
    p = SkipName(p + 2, classes);
    if (!p)
        return nullptr;
    p = SkipBlanks(p, encoding, classes);
    if (!p || *p != '>')
        return nullptr;
    return p + 1;
}

}  // namespace

int XmlNestingDepth(const char* text, int limit)
{
    if (!text)
        return 0;
    TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        encoding = TIXML_ENCODING_UTF8;

    const ByteClasses classes;
    int depth = 0;
    int deepest = 0;
    const char* p = SkipBlanks(text, encoding, classes);
    while (p && *p) {
        if (*p != '<') {
            if (depth == 0)
                break;  // the parser ignores whatever follows at the document level
            p = SkipText(p, encoding, classes);
        } else if (depth > 0 && p[1] == '/') {
            p = SkipEndTag(p, encoding, classes);
            --depth;
        } else {
            switch (Identify(p, encoding, classes)) {
            case NodeKind::Element: {
                if (depth + 1 > deepest) {
                    deepest = depth + 1;
                    if (deepest > limit)
                        return limit + 1;
                }
                bool opened = false;
                p = SkipStartTag(p, encoding, classes, opened);
                if (p && opened)
                    ++depth;
                break;
            }
            case NodeKind::Declaration: {
                TiXmlDeclaration declaration;
                p = declaration.Parse(p, nullptr, encoding);
                // Only the first declaration at the document level sets how
                // the rest of the document is read.
                if (depth == 0 && encoding == TIXML_ENCODING_UNKNOWN) {
                    const char* declared = declaration.Encoding();
                    if (!*declared || TinyXmlLexer::StringEqual(declared, "UTF-8", true, TIXML_ENCODING_UNKNOWN)
                        || TinyXmlLexer::StringEqual(declared, "UTF8", true, TIXML_ENCODING_UNKNOWN))
                        encoding = TIXML_ENCODING_UTF8;
                    else
                        encoding = TIXML_ENCODING_LEGACY;
                }
                break;
            }
            case NodeKind::Comment: {
                TiXmlComment comment;
                p = comment.Parse(p, nullptr, encoding);
                break;
            }
            case NodeKind::CData: {
                TiXmlText cdata("");
                cdata.SetCDATA(true);
                p = cdata.Parse(p, nullptr, encoding);
                break;
            }
            case NodeKind::Unknown: {
                TiXmlUnknown unknown;
                p = unknown.Parse(p, nullptr, encoding);
                break;
            }
            }
        }
        if (p)
            p = SkipBlanks(p, encoding, classes);
    }
    return deepest;
}
