#pragma once

// Compares two TinyXML trees node by node, every value as the string TinyXML
// holds (a zero character included, which its printer and its C strings
// would hide). Shared by the tests and the fuzz targets: TinyXML only.

#include <string>

#include <tinyxml.h>

namespace xmltree {

inline std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            static const char digits[] = "0123456789ABCDEF";
            quoted += "\\x";
            quoted += digits[byte >> 4];
            quoted += digits[byte & 0xF];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// What differs between one node of each tree, leaving their children aside;
// empty when nothing does.
inline std::string NodeDifference(const TiXmlNode& a, const TiXmlNode& b)
{
    if (a.Type() != b.Type())
        return "node types " + std::to_string(a.Type()) + " and " + std::to_string(b.Type());
    if (a.ValueStr() != b.ValueStr())
        return "values " + Quoted(a.ValueStr()) + " and " + Quoted(b.ValueStr());
    if (const TiXmlText* text = a.ToText()) {
        if (text->CDATA() != b.ToText()->CDATA())
            return "CDATA and plain text";
    }
    if (const TiXmlDeclaration* declaration = a.ToDeclaration()) {
        const TiXmlDeclaration* other = b.ToDeclaration();
        if (std::string(declaration->Version()) != other->Version()
            || std::string(declaration->Encoding()) != other->Encoding()
            || std::string(declaration->Standalone()) != other->Standalone())
            return "declarations";
    }
    if (const TiXmlElement* element = a.ToElement()) {
        const TiXmlAttribute* x = element->FirstAttribute();
        const TiXmlAttribute* y = b.ToElement()->FirstAttribute();
        for (; x && y; x = x->Next(), y = y->Next()) {
            if (x->NameTStr() != y->NameTStr() || x->ValueStr() != y->ValueStr())
                return "attributes " + Quoted(x->NameTStr()) + "=" + Quoted(x->ValueStr()) + " and "
                       + Quoted(y->NameTStr()) + "=" + Quoted(y->ValueStr());
        }
        if (x || y)
            return "numbers of attributes";
    }
    return {};
}

// The first place where the trees below a and b differ, with the path to it;
// empty when they are the same. Walks without recursion: a tree may nest as
// deep as the parser lets it.
inline std::string TreeDifference(const TiXmlNode& a, const TiXmlNode& b)
{
    const TiXmlNode* x = &a;
    const TiXmlNode* y = &b;
    const auto path = [&x, &a] {
        std::string where;
        for (const TiXmlNode* node = x; node && node != &a; node = node->Parent())
            where = "/" + (node->ToElement() ? node->ValueStr() : "(node of type " + std::to_string(node->Type()) + ")")
                    + where;
        return where.empty() ? std::string("/") : where;
    };
    while (true) {
        const std::string difference = NodeDifference(*x, *y);
        if (!difference.empty())
            return "at " + path() + ": " + difference;
        if (x->FirstChild() || y->FirstChild()) {
            if (!x->FirstChild() || !y->FirstChild())
                return "at " + path() + ": children on one side only";
            x = x->FirstChild();
            y = y->FirstChild();
            continue;
        }
        // Up to the nearest node with a next sibling on either side.
        while (x != &a && !x->NextSibling() && !y->NextSibling()) {
            x = x->Parent();
            y = y->Parent();
        }
        if (x == &a)
            return {};
        if (!x->NextSibling() || !y->NextSibling())
            return "at " + path() + ": following siblings on one side only";
        x = x->NextSibling();
        y = y->NextSibling();
    }
}

}  // namespace xmltree
