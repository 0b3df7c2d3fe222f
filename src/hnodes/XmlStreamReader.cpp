#include "XmlStreamReader.h"

#include <string>

namespace {

// A text node whose blankness the reader can ask, as the parser does before
// it keeps one.
class ContentText : public TiXmlText {
public:
    ContentText() : TiXmlText("") {}
    using TiXmlText::Blank;
};

}  // namespace

// An element whose content the reader reads itself. It identifies the markup
// in its content as the parser does, as the parent of what it finds.
class XmlStreamReader::StreamedElement : public TiXmlElement {
public:
    explicit StreamedElement(const std::string& name) : TiXmlElement(name) {}
    TiXmlNode* IdentifyChild(const char* p, TiXmlEncoding encoding) { return Identify(p, encoding); }
};

bool XmlStreamReader::Read(const char* text, const Fold& fold)
{
    // Kept white space would make the parser read text from before the
    // blanks the reader has skipped.
    if (!TiXmlBase::IsWhiteSpaceCondensed() || !text || !*text)
        return false;
    fold_ = &fold;
    encoding_ = TIXML_ENCODING_UNKNOWN;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        encoding_ = TIXML_ENCODING_UTF8;

    // The document level, step by step as TiXmlDocument::Parse takes it.
    bool rootRead = false;
    const char* p = SkipWhiteSpace(text, encoding_);
    while (p && *p) {
        TiXmlNode* node = Identify(p, encoding_);
        if (!node)
            break;
        std::string name;
        const char* content = nullptr;
        TiXmlElement* element = node->ToElement();
        if (!rootRead && element && ReadBareStartTag(p, name, content) && name == "Root") {
            rootRead = true;
            delete node;
            auto* root = new StreamedElement(name);
            node = LinkEndChild(root);
            p = ReadContent(root, content, 1);
        } else {
            p = node->Parse(p, nullptr, encoding_);
            LinkEndChild(node);
        }
        if (!p || Error())
            return false;
        if (encoding_ == TIXML_ENCODING_UNKNOWN && node->ToDeclaration()) {
            const char* declared = node->ToDeclaration()->Encoding();
            if (!*declared || StringEqual(declared, "UTF-8", true, TIXML_ENCODING_UNKNOWN)
                || StringEqual(declared, "UTF8", true, TIXML_ENCODING_UNKNOWN))
                encoding_ = TIXML_ENCODING_UTF8;
            else
                encoding_ = TIXML_ENCODING_LEGACY;
        }
        p = SkipWhiteSpace(p, encoding_);
    }
    return FirstChild() != nullptr;
}

bool XmlStreamReader::ReadBareStartTag(const char* p, std::string& name, const char*& content) const
{
    // TiXmlElement::Parse up to its content.
    p = SkipWhiteSpace(p, encoding_);
    if (!p || *p != '<')
        return false;
    p = ReadName(SkipWhiteSpace(p + 1, encoding_), &name, encoding_);
    if (!p || !*p)
        return false;
    p = SkipWhiteSpace(p, encoding_);
    if (!p || *p != '>')
        return false;
    content = p + 1;
    return true;
}

const char* XmlStreamReader::ReadContent(StreamedElement* element, const char* p, int level)
{
    // TiXmlElement::ReadValue.
    p = SkipWhiteSpace(p, encoding_);
    while (p && *p) {
        if (*p != '<') {
            auto* text = new ContentText;
            p = text->Parse(p, nullptr, encoding_);
            if (!text->Blank())
                element->LinkEndChild(text);
            else
                delete text;
        } else if (StringEqual(p, "</", false, encoding_)) {
            break;
        } else {
            TiXmlNode* node = element->IdentifyChild(p, encoding_);
            if (!node)
                return nullptr;
            std::string name;
            const char* content = nullptr;
            TiXmlElement* child = node->ToElement();
            if (level == 1 && child && ReadBareStartTag(p, name, content)) {
                delete node;
                auto* streamed = new StreamedElement(name);
                element->LinkEndChild(streamed);
                p = ReadContent(streamed, content, 2);
            } else {
                p = node->Parse(p, nullptr, encoding_);
                if (!p || Error()) {
                    delete node;
                    return nullptr;
                }
                element->LinkEndChild(level == 2 && child ? (*fold_)(child) : node);
            }
        }
        if (!p || Error())
            return nullptr;
        p = SkipWhiteSpace(p, encoding_);
    }
    if (!p || !*p)
        return nullptr;
    // The end tag, as TiXmlElement::Parse reads it after the content.
    const std::string endTag = "</" + element->ValueStr();
    if (!StringEqual(p, endTag.c_str(), false, encoding_))
        return nullptr;
    p = SkipWhiteSpace(p + endTag.size(), encoding_);
    if (!p || *p != '>')
        return nullptr;
    return p + 1;
}
