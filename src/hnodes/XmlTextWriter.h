#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// Writes XML text byte for byte as TinyXML's printer (TiXmlPrinter with an
// indent of four blanks and the line break "\r\n") prints the same document,
// but straight into a sink through a buffer of a fixed size: a large file is
// never held whole in memory, nor copied from one growing string into another.
//
// The writer knows the shapes the program's files have: the declaration, an
// element with element content (start and end tag on lines of their own), an
// element with one text (on one line), an empty element ("<Name />"). Names
// are written as they are: the caller makes sure they are names (and hold no
// NUL byte). Texts are encoded as TinyXML encodes them (EncodeText).
class XmlTextWriter {
public:
    // Takes the next piece of the text; false when it could not (the writer
    // then stops handing it anything).
    using SinkT = std::function<bool(const char* data, std::size_t size)>;

    XmlTextWriter(SinkT sink, std::size_t bufferBytes);
    XmlTextWriter(const XmlTextWriter&) = delete;
    XmlTextWriter& operator=(const XmlTextWriter&) = delete;

    // <?xml version="..." encoding="..." standalone="..." ?> on a line of its
    // own; an empty part is left out.
    void Declaration(const std::string& version, const std::string& encoding, const std::string& standalone);
    // The start and end tag of an element with element content, and an empty
    // element, each on a line of its own indented by depth levels.
    void StartTag(const std::string& name, std::size_t depth);
    void EndTag(const std::string& name, std::size_t depth);
    void EmptyElement(const std::string& name, std::size_t depth);
    // An element whose only child is the text, on one line: <name>text</name>.
    void TextElement(const std::string& name, const std::string& text, std::size_t depth);

    // Hands what the buffer holds to the sink. False when any piece of the
    // text could not be handed on.
    bool Flush();
    bool Failed() const { return failed_; }

    // Appends the text as TinyXML writes a text node: & < > " ' become entities
    // ("&#x41;" in a text too becomes "&amp;#x41;"), other bytes below 32
    // "&#xNN;" (hexadecimal in capitals), every other byte stays.
    static void EncodeText(const std::string& text, std::string& out);

private:
    // The pieces (RawBytes or TextToEncode) on a line of their own, indented
    // by depth levels.
    template <typename... Pieces>
    void Line(std::size_t depth, const Pieces&... pieces);
    void SlowLine(std::size_t depth, std::initializer_list<std::pair<std::string_view, bool>> pieces);
    char* Room(std::size_t bytes);
    void Append(const char* data, std::size_t size);

    SinkT sink_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;  // not cleared: only what is written is handed on
    std::size_t used_ = 0;
    bool failed_ = false;
};
