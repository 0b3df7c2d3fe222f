#pragma once

#include <functional>

#include <tinyxml.h>

// Reads XML text into this document as TinyXML's own parse does
// (TiXmlDocument::Parse, the encoding left to detection, white space
// condensed), but hands each child element of the children of the first
// top-level "Root" element to a fold as soon as it has been parsed; what the
// fold returns takes the element's place. A diary log is one such child
// holding every entry, so the fold can turn each entry into what the program
// keeps and free its elements before the next entry is read: the whole
// document never exists at once, and the memory one entry used is reused by
// the next.
//
// Every node is parsed by TinyXML itself; the reader only takes the steps
// between the nodes that the parser takes (the start and end tags of Root
// and of its children, and their content loop), with TinyXML's own helpers.
// Wherever it is not sure to read the text exactly as the parser would (any
// error, attributes on a tag it would have to read itself, white space kept),
// it gives up; the caller then parses the text the usual way, which gives the
// error, or the same document.
class XmlStreamReader : public TiXmlDocument {
public:
    // Takes over a parsed element (deleting it when it returns something
    // else) and returns the node to put in its place.
    using Fold = std::function<TiXmlNode*(TiXmlElement* element)>;

    // Parses text, terminated by a zero, into this (empty) document. False
    // when it gave up; the document may then hold part of the text.
    bool Read(const char* text, const Fold& fold);

private:
    class StreamedElement;

    // For an element at p: true, with its name and where its content
    // starts, when its start tag is a name alone ("<Name>").
    bool ReadBareStartTag(const char* p, std::string& name, const char*& content) const;

    // Reads the content and the end tag of element, whose content starts at
    // p; level 1 is Root's content, level 2 that of Root's children. Returns
    // the position after the end tag, or null where it gave up.
    const char* ReadContent(StreamedElement* element, const char* p, int level);

    TiXmlEncoding encoding_ = TIXML_ENCODING_UNKNOWN;
    const Fold* fold_ = nullptr;
};
