#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tinyxml.h>

// Reads XML text into this document as TinyXML's own parse does
// (TiXmlDocument::Parse, the encoding left to detection, white space
// condensed), but hands each child element of the children of the first
// top-level "Root" element (of those the fold asks for) to a fold as soon as
// it has been parsed; what the fold returns takes the element's place. A diary log is one such child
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
//
// A large child of Root whose elements the fold takes is read in parts at
// once, one thread each: each part
// starts at a line indented as the child's first element is. The parse from
// there is the parser's own, so a part is taken when the reading before it
// ended exactly where it starts; the text between parts that do not meet is
// read on the calling thread. The fold may so be called on several threads
// at once, each time for another element.
class XmlStreamReader : public TiXmlDocument {
public:
    // What the elements inside Root's children are handed to.
    class Fold {
    public:
        virtual ~Fold() = default;
        // Whether the elements inside the child of Root of that name are
        // handed over (and, where there are many, read in parts).
        virtual bool Takes(const std::string& childName) const = 0;
        // Takes over a parsed element (deleting it when it returns something
        // else) and returns the node to put in its place: the element, or a
        // new node that belongs to no parent.
        virtual TiXmlNode* Take(TiXmlElement* element) const = 0;
    };

    // The content of a child of Root of at least minBytes is read in up to
    // `parts` parts at once. A part is read only when its text nests no
    // deeper than maxNesting (the parser recurses).
    struct Parts {
        std::size_t minBytes;
        unsigned parts;
        int maxNesting;
    };
    // As many parts as the machine runs threads, at most eight, for a child
    // of a megabyte or more; while a FixedParts lives, what it fixed.
    static Parts DefaultParts(int maxNesting);

    // Fixes what DefaultParts gives while it lives, whatever the machine: a
    // test of a load reads its file in as many parts as it means to.
    class FixedParts {
    public:
        FixedParts(std::size_t minBytes, unsigned parts);
        ~FixedParts();
        FixedParts(const FixedParts&) = delete;
        FixedParts& operator=(const FixedParts&) = delete;

    private:
        std::size_t previousMinBytes_;
        unsigned previousParts_;
    };

    // How far a reading has come: the bytes of the text read so far, and in
    // all. Called on the thread that called Read, now and then.
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    // Parses text, terminated by a zero and padded as XmlNestingDepth asks,
    // into this (empty) document. False when it gave up; the document may
    // then hold part of the text. With a progress, it is told the start,
    // every kProgressStep bytes or so, and while it waits for parts.
    bool Read(const char* text, const Fold& fold, Parts parts, const Progress& progress = {});
    static constexpr std::size_t kProgressStep = std::size_t(256) << 10;

private:
    class StreamedElement;
    struct Part;

    // Read's steps once the progress is set up.
    bool ReadDocument(const char* text);

    // For an element at p: true, with its name and where its content
    // starts, when its start tag is a name alone ("<Name>").
    bool ReadBareStartTag(const char* p, std::string& name, const char*& content) const;

    // Reads the content and the end tag of Root (level 1) or of one of its
    // children (level 2). Returns the position after the end tag, or null
    // where it gave up.
    const char* ReadContent(StreamedElement* element, const char* content, int level);

    // The content of a child of Root, from p (its first child, past the
    // blanks after content) to its end tag, in parts at once where it is
    // large. Returns where it stopped (at the end tag), null where it gave up.
    const char* ReadChildrenInParts(StreamedElement* element, const char* content, const char* p);

    // The content loop over the children of a child of Root, from p (past
    // blanks) to the end tag, the end of the text, or the first child that
    // starts at or after stop. Each child is identified by `identifier`
    // (which its errors reach), parsed, folded where `folding`, and added to
    // children. After each child, the bytes read from p on go to `read`,
    // and with report the progress is told. Returns where it stopped, null
    // on an error.
    const char* ReadChildren(const char* p, const char* stop, StreamedElement* identifier, bool folding,
                             std::vector<TiXmlNode*>& children, std::atomic<std::size_t>& read, bool report) const;

    // The progress: bytes this thread read (it is at p) and those the parts
    // read meanwhile. Told once at least every kProgressStep bytes, or
    // whenever force.
    void ReportProgress(const char* p, bool force) const;
    // Waits for the threads reading parts; with a progress, tells it how
    // they come on meanwhile.
    void WaitForParts(std::vector<std::thread>& threads, const char* p);

    // Where the next line that holds a start tag after indent, at or after
    // from, begins its tag; the end of the text when there is none.
    const char* GuessChildStart(const char* from, const std::string& indent) const;

    TiXmlEncoding encoding_ = TIXML_ENCODING_UNKNOWN;
    const Fold* fold_ = nullptr;
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
    Parts parts_{};
    const Progress* progress_ = nullptr;
    mutable std::size_t reported_ = 0;
    // The parts being read, for the progress.
    std::vector<Part*> reading_;
    std::mutex partsMutex_;
    std::condition_variable partFinished_;
};
