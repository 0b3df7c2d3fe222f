#include "XmlTextWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

constexpr char kLineBreak[] = "\r\n";
constexpr std::size_t kLineBreakBytes = 2;
constexpr std::size_t kIndentBytes = 4;
// The most bytes one byte of text becomes: "&quot;", "&apos;" or "&#x1F;".
constexpr std::size_t kMostPerByte = 6;

// The bytes a text copies as they are.
constexpr std::array<bool, 256> PlainBytes()
{
    std::array<bool, 256> plain{};
    for (std::size_t c = 32; c < 256; ++c)
        plain[c] = true;
    for (const unsigned char c : {'&', '<', '>', '"', '\''})
        plain[c] = false;
    return plain;
}

constexpr std::array<bool, 256> kPlain = PlainBytes();

char* Put(char* out, const char* data, std::size_t size)
{
    std::memcpy(out, data, size);
    return out + size;
}

template <std::size_t N>
char* PutLiteral(char* out, const char (&literal)[N])
{
    return Put(out, literal, N - 1);
}

// Encodes text into out, which has room for kMostPerByte bytes per byte of
// it, as the TinyXML of the program's build encodes a text (its EncodeString,
// which turns every '&' into "&amp;", a character reference written by hand
// too, so that the text reads back as it was); gives the end of what it wrote.
char* Encode(char* out, const char* text, std::size_t size)
{
    const char* const end = text + size;
    while (text < end) {
        const char* run = text;
        while (run < end && kPlain[static_cast<unsigned char>(*run)])
            ++run;
        out = Put(out, text, static_cast<std::size_t>(run - text));
        if (run == end)
            break;
        const auto c = static_cast<unsigned char>(*run);
        switch (c) {
        case '&':
            out = PutLiteral(out, "&amp;");
            break;
        case '<':
            out = PutLiteral(out, "&lt;");
            break;
        case '>':
            out = PutLiteral(out, "&gt;");
            break;
        case '"':
            out = PutLiteral(out, "&quot;");
            break;
        case '\'':
            out = PutLiteral(out, "&apos;");
            break;
        default: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const char reference[] = {'&', '#', 'x', kHex[c >> 4], kHex[c & 15], ';'};
            out = Put(out, reference, sizeof reference);
            break;
        }
        }
        text = run + 1;
    }
    return out;
}

// The pieces of a line: bytes written as they are, and a text to encode.
struct RawBytes {
    std::string_view bytes;
    std::size_t Most() const { return bytes.size(); }
    char* PutInto(char* out) const { return Put(out, bytes.data(), bytes.size()); }
    std::pair<std::string_view, bool> Slow() const { return {bytes, false}; }
};

struct TextToEncode {
    std::string_view text;
    std::size_t Most() const { return kMostPerByte * text.size(); }
    char* PutInto(char* out) const { return Encode(out, text.data(), text.size()); }
    std::pair<std::string_view, bool> Slow() const { return {text, true}; }
};

// Blanks for the indentation of a line: the usual depths take one store of
// all of them, and the rest of the line overwrites those past the indentation.
constexpr char kBlanks[] = "                                ";
constexpr std::size_t kBlankRun = sizeof kBlanks - 1;

char* PutIndent(char* out, std::size_t depth)
{
    const std::size_t bytes = depth * kIndentBytes;
    if (bytes <= kBlankRun)
        std::memcpy(out, kBlanks, kBlankRun);
    else
        std::memset(out, ' ', bytes);
    return out + bytes;
}

}  // namespace

XmlTextWriter::XmlTextWriter(SinkT sink, std::size_t bufferBytes)
    : sink_(std::move(sink)),
      capacity_(std::max<std::size_t>(bufferBytes, 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_))
{
}

template <typename... Pieces>
void XmlTextWriter::Line(std::size_t depth, const Pieces&... pieces)
{
    // Straight into the buffer when the line fits in the worst case, as the
    // lines of a diary's entries always do.
    const std::size_t most = kBlankRun + depth * kIndentBytes + (pieces.Most() + ...) + kLineBreakBytes;
    if (char* out = Room(most)) {
        out = PutIndent(out, depth);
        ((out = pieces.PutInto(out)), ...);
        out = Put(out, kLineBreak, kLineBreakBytes);
        used_ = static_cast<std::size_t>(out - buffer_.get());
        return;
    }
    SlowLine(depth, {pieces.Slow()...});
}

void XmlTextWriter::SlowLine(std::size_t depth, std::initializer_list<std::pair<std::string_view, bool>> pieces)
{
    for (std::size_t left = depth * kIndentBytes; left > 0;) {
        const std::size_t part = std::min(left, kBlankRun);
        Append(kBlanks, part);
        left -= part;
    }
    for (const auto& [bytes, encode] : pieces) {
        if (!encode) {
            Append(bytes.data(), bytes.size());
            continue;
        }
        // Slice by slice straight into the buffer: a text of any length needs
        // no copy of its own (each byte is encoded alone).
        const std::size_t most = std::max<std::size_t>(capacity_ / kMostPerByte, 1);
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t slice = std::min(bytes.size() - done, most);
            if (char* out = Room(kMostPerByte * slice)) {
                used_ = static_cast<std::size_t>(Encode(out, bytes.data() + done, slice) - buffer_.get());
            } else {
                std::string encoded;
                EncodeText(std::string(bytes.substr(done, slice)), encoded);
                Append(encoded.data(), encoded.size());
            }
            done += slice;
        }
    }
    Append(kLineBreak, kLineBreakBytes);
}

void XmlTextWriter::Declaration(const std::string& version, const std::string& encoding, const std::string& standalone)
{
    std::string line = "<?xml ";
    const std::pair<const char*, const std::string*> parts[] = {
        {"version", &version}, {"encoding", &encoding}, {"standalone", &standalone}};
    for (const auto& [label, value] : parts) {
        if (!value->empty())
            line += std::string(label) + "=\"" + *value + "\" ";
    }
    line += "?>";
    Line(0, RawBytes{line});
}

void XmlTextWriter::StartTag(const std::string& name, std::size_t depth)
{
    Line(depth, RawBytes{"<"}, RawBytes{name}, RawBytes{">"});
}

void XmlTextWriter::EndTag(const std::string& name, std::size_t depth)
{
    Line(depth, RawBytes{"</"}, RawBytes{name}, RawBytes{">"});
}

void XmlTextWriter::EmptyElement(const std::string& name, std::size_t depth)
{
    Line(depth, RawBytes{"<"}, RawBytes{name}, RawBytes{" />"});
}

void XmlTextWriter::TextElement(const std::string& name, const std::string& text, std::size_t depth)
{
    Line(depth, RawBytes{"<"}, RawBytes{name}, RawBytes{">"}, TextToEncode{text}, RawBytes{"</"}, RawBytes{name},
         RawBytes{">"});
}

bool XmlTextWriter::Flush()
{
    if (used_ > 0 && !failed_ && !sink_(buffer_.get(), used_))
        failed_ = true;
    used_ = 0;
    return !failed_;
}

void XmlTextWriter::EncodeText(const std::string& text, std::string& out)
{
    const std::size_t start = out.size();
    out.resize(start + kMostPerByte * text.size());
    char* end = Encode(out.data() + start, text.data(), text.size());
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Room for bytes more in the buffer, handing on what it holds when it has too
// little; null when they would not fit even into an empty buffer.
char* XmlTextWriter::Room(std::size_t bytes)
{
    if (bytes > capacity_ - used_) {
        Flush();
        if (bytes > capacity_)
            return nullptr;
    }
    return buffer_.get() + used_;
}

void XmlTextWriter::Append(const char* data, std::size_t size)
{
    while (size > 0) {
        if (used_ == capacity_)
            Flush();
        const std::size_t part = std::min(size, capacity_ - used_);
        std::memcpy(buffer_.get() + used_, data, part);
        used_ += part;
        data += part;
        size -= part;
    }
}
