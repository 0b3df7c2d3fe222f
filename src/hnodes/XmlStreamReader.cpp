#include "XmlStreamReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "XmlNestingDepth.h"

namespace {

// A text node whose blankness the reader can ask, as the parser does before
// it keeps one.
class ContentText : public TiXmlText {
public:
    ContentText() : TiXmlText("") {}
    using TiXmlText::Blank;
};

// The text content at p, as TiXmlElement::ReadValue reads it: the text node,
// or null when it is blank; p moves past it (null on an error).
TiXmlText* ReadTextChild(const char*& p, TiXmlEncoding encoding)
{
    auto* text = new ContentText;
    p = text->Parse(p, nullptr, encoding);
    if (!text->Blank())
        return text;
    delete text;
    return nullptr;
}

}  // namespace

// An element whose content the reader reads itself. It identifies the markup
// in its content as the parser does, as the parent of what it finds.
class XmlStreamReader::StreamedElement : public TiXmlElement {
public:
    explicit StreamedElement(const std::string& name) : TiXmlElement(name) {}
    TiXmlNode* IdentifyChild(const char* p, TiXmlEncoding encoding) { return Identify(p, encoding); }

    // Adds a child read for this element, or for another one (a part's):
    // the node itself, moved. A copy would not do: TinyXML copies values
    // through their C strings, so a text or an attribute holding a zero
    // character (as a character reference can give) would come out cut
    // there, and a part would read the file otherwise than the whole parse.
    void Adopt(TiXmlNode* child)
    {
        if (child->Parent() != this)
            Release(child);
        LinkEndChild(child);
    }

private:
    // Forgets the element a node was parsed for, which never held it among
    // its children (TinyXML's identification only points the node at it).
    // TinyXML has no call that frees a node from its parent but by copying
    // or deleting it; the link is reached through a member pointer named in
    // this class, as the language lets a derived class do.
    static void Release(TiXmlNode* node) { node->*(&StreamedElement::parent) = nullptr; }
};

// One part of a large child's content, read on a thread of its own into a
// document of its own, which takes its errors.
struct XmlStreamReader::Part {
    // How far past the next part's start a part may read to finish its last
    // child.
    static constexpr std::size_t kOverlap = std::size_t(256) << 10;

    const char* start = nullptr;
    const char* stop = nullptr;     // the next part's start
    const char* reached = nullptr;  // where the reading stopped; null when it failed
    TiXmlDocument document;
    std::vector<TiXmlNode*> children;
    // Bytes read so far, and whether the reading is over (under the
    // reader's partsMutex_).
    std::atomic<std::size_t> read{0};
    bool finished = false;

    // The part is read from a copy of its text that ends a little past the
    // next part's start: a start that is no child's start (inside a comment
    // or the like) then cannot lead the parse far beyond the part, nor nest
    // deeper than the copy was measured to, for the parser recurses. A part
    // that needed the text beyond its copy, or met an error, is not taken.
    void Read(const XmlStreamReader& reader)
    {
        const char* end = stop && static_cast<std::size_t>(reader.end_ - stop) > kOverlap ? stop + kOverlap : reader.end_;
        std::string copy(start, end);
        copy.append(1 + XmlTextPadding, '\0');
        if (XmlNestingDepth(copy.c_str(), reader.parts_.maxNesting) > reader.parts_.maxNesting)
            return;
        auto* parent = new StreamedElement("part");
        document.LinkEndChild(parent);
        const char* from = copy.c_str();
        const char* to = stop ? from + (stop - start) : nullptr;
        const char* r = reader.ReadChildren(from, to, parent, true, children, read, false);
        if (r && (end == reader.end_ || r < from + (end - start)))
            reached = start + (r - from);
    }
    ~Part()
    {
        for (TiXmlNode* child : children)
            delete child;
    }
};

namespace {

// What a FixedParts holds; no parts fixed while fixedParts is 0.
std::atomic<unsigned> fixedParts{0};
std::atomic<std::size_t> fixedMinBytes{0};

}  // namespace

XmlStreamReader::Parts XmlStreamReader::DefaultParts(int maxNesting)
{
    if (const unsigned parts = fixedParts.load())
        return {fixedMinBytes.load(), parts, maxNesting};
    return {std::size_t(1) << 20, std::clamp(std::thread::hardware_concurrency(), 1u, 8u), maxNesting};
}

XmlStreamReader::FixedParts::FixedParts(std::size_t minBytes, unsigned parts)
    : previousMinBytes_(fixedMinBytes.exchange(minBytes)), previousParts_(fixedParts.exchange(std::max(parts, 1u)))
{
}

XmlStreamReader::FixedParts::~FixedParts()
{
    fixedMinBytes.store(previousMinBytes_);
    fixedParts.store(previousParts_);
}

bool XmlStreamReader::Read(const char* text, const Fold& fold, Parts parts, const Progress& progress)
{
    // Kept white space would make the parser read text from before the
    // blanks the reader has skipped.
    if (!TiXmlBase::IsWhiteSpaceCondensed() || !text || !*text)
        return false;
    fold_ = &fold;
    parts_ = parts;
    begin_ = text;
    end_ = text + std::strlen(text);
    progress_ = progress ? &progress : nullptr;
    reported_ = 0;
    ReportProgress(text, true);
    const bool read = ReadDocument(text);
    if (read)
        ReportProgress(end_, true);
    progress_ = nullptr;
    return read;
}

bool XmlStreamReader::ReadDocument(const char* text)
{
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
        if (!rootRead && node->ToElement() && ReadBareStartTag(p, name, content) && name == "Root") {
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

const char* XmlStreamReader::ReadContent(StreamedElement* element, const char* content, int level)
{
    // TiXmlElement::ReadValue.
    const char* p = SkipWhiteSpace(content, encoding_);
    if (level == 2) {
        p = ReadChildrenInParts(element, content, p);
    } else {
        while (p && *p) {
            if (*p != '<') {
                if (TiXmlText* text = ReadTextChild(p, encoding_))
                    element->LinkEndChild(text);
            } else if (StringEqual(p, "</", false, encoding_)) {
                break;
            } else {
                TiXmlNode* node = element->IdentifyChild(p, encoding_);
                if (!node)
                    return nullptr;
                std::string name;
                const char* childContent = nullptr;
                if (node->ToElement() && ReadBareStartTag(p, name, childContent)) {
                    delete node;
                    auto* child = new StreamedElement(name);
                    element->LinkEndChild(child);
                    p = ReadContent(child, childContent, 2);
                } else {
                    p = node->Parse(p, nullptr, encoding_);
                    element->LinkEndChild(node);
                }
            }
            if (!p || Error())
                return nullptr;
            p = SkipWhiteSpace(p, encoding_);
        }
    }
    if (!p || !*p || Error())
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

const char* XmlStreamReader::ReadChildrenInParts(StreamedElement* element, const char* content, const char* p)
{
    std::vector<std::unique_ptr<Part>> parts;
    const bool folding = fold_->Takes(element->ValueStr());
    const std::size_t length = p ? static_cast<std::size_t>(end_ - p) : 0;
    // Children are guessed at the lines indented as the first one is.
    const char* line = p;
    while (line > content && line[-1] != '\n')
        --line;
    if (folding && p && *p && line > content && parts_.parts > 1 && length >= parts_.minBytes) {
        const std::string indent(line, p);
        for (unsigned i = 1; i < parts_.parts; ++i) {
            const char* start = GuessChildStart(p + length / parts_.parts * i, indent);
            if (start < end_ && (parts.empty() || start > parts.back()->start)) {
                parts.push_back(std::make_unique<Part>());
                parts.back()->start = start;
            }
        }
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            parts[i]->stop = parts[i + 1]->start;
    }
    std::vector<std::thread> threads;
    for (auto& part : parts) {
        Part* each = part.get();
        const auto read = [this, each] {
            each->Read(*this);
            {
                const std::lock_guard<std::mutex> lock(partsMutex_);
                each->finished = true;
            }
            partFinished_.notify_one();
        };
        reading_.push_back(each);
        try {
            threads.emplace_back(read);
        } catch (const std::system_error&) {
            read();  // no thread to be had: read it here
        }
    }
    // This thread reads up to the first part, and on from where a part ends
    // to the next part; a part is taken where the reading meets its start
    // exactly, as the parser would read the same from there.
    const auto readOn = [this, element, folding](const char* from, const char* stop) {
        std::vector<TiXmlNode*> children;
        std::atomic<std::size_t> read{0};
        const char* reached = ReadChildren(from, stop, element, folding, children, read, true);
        for (TiXmlNode* child : children)
            element->Adopt(child);
        return reached;
    };
    p = readOn(p, parts.empty() ? nullptr : parts.front()->start);
    WaitForParts(threads, p);
    for (auto& part : parts) {
        if (p && p < part->start)
            p = readOn(p, part->start);
        if (!p || p != part->start || !part->reached)
            continue;  // it ended before this part, passed its start, or the part was not read
        for (TiXmlNode* child : part->children)
            element->Adopt(child);
        part->children.clear();
        p = part->reached;
    }
    return parts.empty() ? p : readOn(p, nullptr);
}

void XmlStreamReader::WaitForParts(std::vector<std::thread>& threads, const char* p)
{
    if (progress_) {
        const auto allFinished = [this] {
            return std::all_of(reading_.begin(), reading_.end(), [](const Part* part) { return part->finished; });
        };
        std::unique_lock<std::mutex> lock(partsMutex_);
        while (!allFinished()) {
            partFinished_.wait_for(lock, std::chrono::milliseconds(50));
            lock.unlock();
            ReportProgress(p, false);
            lock.lock();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    reading_.clear();
}

void XmlStreamReader::ReportProgress(const char* p, bool force) const
{
    if (!progress_)
        return;
    const auto total = static_cast<std::size_t>(end_ - begin_);
    auto done = static_cast<std::size_t>(p - begin_);
    for (const Part* part : reading_)
        done += part->read.load(std::memory_order_relaxed);
    done = std::min(done, total);
    if (!force && done < reported_ + kProgressStep)
        return;
    reported_ = done;
    (*progress_)(done, total);
}

const char* XmlStreamReader::ReadChildren(const char* p, const char* stop, StreamedElement* identifier, bool folding,
                                          std::vector<TiXmlNode*>& children, std::atomic<std::size_t>& read,
                                          bool report) const
{
    const char* const from = p;
    const TiXmlDocument* errors = identifier->GetDocument();
    while (p && *p && !(stop && p >= stop)) {
        if (*p != '<') {
            if (TiXmlText* text = ReadTextChild(p, encoding_))
                children.push_back(text);
        } else if (StringEqual(p, "</", false, encoding_)) {
            break;
        } else {
            TiXmlNode* node = identifier->IdentifyChild(p, encoding_);
            if (!node)
                return nullptr;
            p = node->Parse(p, nullptr, encoding_);
            if (!p || errors->Error()) {
                delete node;
                return nullptr;
            }
            TiXmlElement* element = node->ToElement();
            children.push_back(element && folding ? fold_->Take(element) : node);
        }
        if (!p || errors->Error())
            return nullptr;
        p = SkipWhiteSpace(p, encoding_);
        read.store(static_cast<std::size_t>(p - from), std::memory_order_relaxed);
        if (report)
            ReportProgress(p, false);
    }
    return p;
}

const char* XmlStreamReader::GuessChildStart(const char* from, const std::string& indent) const
{
    while (from < end_) {
        const char* line = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end_ - from)));
        if (!line)
            break;
        const char* tag = line + 1 + indent.size();
        if (tag < end_ && std::memcmp(line + 1, indent.data(), indent.size()) == 0 && tag[0] == '<'
            && (IsAlpha(static_cast<unsigned char>(tag[1]), encoding_) || tag[1] == '_'))
            return tag;
        from = line + 1;
    }
    return end_;
}
