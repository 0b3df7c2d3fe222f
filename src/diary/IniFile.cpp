/*
 * Keeps an ordered list of sections, each an ordered list of key/value entries, and turns it into
 * INI text and back. Every lookup is a linear scan by exact name, through FindSection and then the
 * entries. Set appends a missing section or key, so the order of first appearance is kept. ToText
 * writes each value through EncodeValue and FromText reads each through DecodeValue, so the two
 * agree on quoting. FromText and Load clear the content first, so a read replaces the content
 * rather than merging into it.
 */
#include "IniFile.h"

#include "FileSystem.h"
#include "Nxutils_mini.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are stripped, from both ends; an all-blank text gives an empty string
// because first meets last.
std::string TrimBlanks(const std::string& text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

}  // namespace

std::string IniFile::EncodeValue(const std::string& value)
{
    // Quoting is needed when a blank at either end would be trimmed away on reading, or when a
    // leading quote would make the raw value look quoted; the loop below adds any control byte,
    // DEL (0x7f) included. An empty value is never quoted and reads back empty.
    bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"');
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return value;

    // Example: a value holding byte 0x01 gets the escape \x01 (high nibble 0, low nibble 1), and "
    // x" is written as "\" x\"" with its blank kept inside the quotes.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7f) {
                out += "\\x";
                out += kHex[u >> 4];
                out += kHex[u & 0x0f];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string IniFile::DecodeValue(const std::string& text)
{
    // Fewer than two characters, or a missing quote at either end, means the text is taken raw, so
    // a lone quote character stays as it is; end excludes the closing quote.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return text;
    std::string out;
    const std::size_t end = text.size() - 1;
    for (std::size_t i = 1; i < end; ++i) {
        const char c = text[i];
        // A backslash just before the closing quote has nothing to escape and is kept as written.
        if (c != '\\' || i + 1 >= end) {
            out += c;
            continue;
        }
        const char next = text[i + 1];
        switch (next) {
        case '\\': out += '\\'; ++i; break;
        case '"': out += '"'; ++i; break;
        case 'r': out += '\r'; ++i; break;
        case 'n': out += '\n'; ++i; break;
        case 't': out += '\t'; ++i; break;
        // \x needs two hex digits before the closing quote. Otherwise only the backslash is
        // copied, and the x is copied on the next pass. Example: \x0A gives byte 10 and skips
        // three more characters.
        case 'x': {
            const int high = i + 2 < end ? HexDigitValue(text[i + 2]) : -1;
            const int low = i + 3 < end ? HexDigitValue(text[i + 3]) : -1;
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 3;
            } else {
                out += c;
            }
            break;
        }
        default:
            // Someone's hand-written "C:\folder" keeps its backslash.
            out += c;
        }
    }
    return out;
}

// Returns a pointer into sections_; any push_back onto sections_ can invalidate it, so Set takes
// back() again after appending.
IniFile::Section* IniFile::FindSection(const std::string& name)
{
    for (auto& section : sections_)
        if (section.name == name)
            return &section;
    return nullptr;
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const
{
    for (const auto& section : sections_)
        if (section.name == name)
            return &section;
    return nullptr;
}

void IniFile::Clear()
{
    sections_.clear();
}

bool IniFile::HasSection(const std::string& section) const
{
    return FindSection(section) != nullptr;
}

bool IniFile::HasKey(const std::string& section, const std::string& key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return false;
    for (const auto& entry : s->entries)
        if (entry.key == key)
            return true;
    return false;
}

std::string IniFile::Get(const std::string& section, const std::string& key, const std::string& fallback) const
{
    const Section* s = FindSection(section);
    if (!s)
        return fallback;
    for (const auto& entry : s->entries)
        if (entry.key == key)
            return entry.value;
    return fallback;
}

// An existing key is overwritten where it stands, so its position in the file does not change;
// keys stay unique within a section.
void IniFile::Set(const std::string& section, const std::string& key, const std::string& value)
{
    Section* s = FindSection(section);
    if (!s) {
        sections_.push_back(Section{section, {}});
        s = &sections_.back();
    }
    for (auto& entry : s->entries) {
        if (entry.key == key) {
            entry.value = value;
            return;
        }
    }
    s->entries.push_back(Entry{key, value});
}

bool IniFile::Remove(const std::string& section, const std::string& key)
{
    Section* s = FindSection(section);
    if (!s)
        return false;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (it->key == key) {
            s->entries.erase(it);
            return true;
        }
    }
    return false;
}

// Only the first section of that name is removed; nothing happens when there is none.
void IniFile::EraseSection(const std::string& section)
{
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (it->name == section) {
            sections_.erase(it);
            return;
        }
    }
}

// An existing section keeps its position among the others; only its entries go.
void IniFile::ClearSection(const std::string& section)
{
    if (Section* s = FindSection(section))
        s->entries.clear();
    else
        sections_.push_back(Section{section, {}});
}

std::vector<std::string> IniFile::Sections() const
{
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const auto& section : sections_)
        names.push_back(section.name);
    return names;
}

std::vector<std::string> IniFile::Keys(const std::string& section) const
{
    std::vector<std::string> keys;
    if (const Section* s = FindSection(section))
        for (const auto& entry : s->entries)
            keys.push_back(entry.key);
    return keys;
}

// Splits on LF. A trailing LF ends the last line rather than starting an empty one, so "a\nb\n"
// and "a\nb" both give {a, b}, "\n" gives {""} and an empty value gives no lines. One CR before
// each line end is dropped.
std::vector<std::string> IniFile::GetLines(const std::string& section, const std::string& key) const
{
    const std::string text = Get(section, key);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (last)
            break;
        start = end + 1;
    }
    return lines;
}

void IniFile::SetLines(const std::string& section, const std::string& key, const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line;
        // Reading takes one CR before the LF as part of the line end.
        if (!line.empty() && line.back() == '\r')
            text += '\r';
        text += '\n';
    }
    Set(section, key, text);
}

// A blank line separates sections; section names and keys are written as they are, and only values
// are escaped.
std::string IniFile::ToText() const
{
    std::string text;
    bool first = true;
    for (const auto& section : sections_) {
        if (!first)
            text += '\n';
        first = false;
        text += '[';
        text += section.name;
        text += "]\n";
        for (const auto& entry : section.entries) {
            text += entry.key;
            text += '=';
            text += EncodeValue(entry.value);
            text += '\n';
        }
    }
    return text;
}

void IniFile::FromText(const std::string& text)
{
    sections_.clear();
    std::size_t start = 0;
    // A byte-order mark left by an editor is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    std::string current;
    bool inSection = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = TrimBlanks(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        // The name runs to the last ']' on the line, and anything after it is dropped. A repeated
        // header reopens the existing section without moving it.
        if (line[0] == '[') {
            const std::size_t close = line.rfind(']');
            if (close == std::string::npos || close == 0)
                continue;
            current = line.substr(1, close - 1);
            inSection = true;
            if (!FindSection(current))
                sections_.push_back(Section{current, {}});
            continue;
        }
        const std::size_t eq = line.find('=');
        // Keys before any header and lines without '=' are skipped. The split is at the first '=',
        // so a value may itself contain '='.
        if (!inSection || eq == std::string::npos)
            continue;
        const std::string key = TrimBlanks(line.substr(0, eq));
        if (key.empty())
            continue;
        // Set overwrites, so when a key appears twice in a section the last value wins but the key
        // keeps its first position.
        Set(current, key, DecodeValue(TrimBlanks(line.substr(eq + 1))));
    }
}

bool IniFile::Load(const std::string& path)
{
    // Cleared before the read, so a failed read leaves the content empty rather than as it was.
    sections_.clear();
    // Never waits: a FIFO or device put where the file belongs fails at once.
    std::string bytes;
    if (!platform::ReadRegularFile(path, bytes))
        return false;
    FromText(bytes);
    return true;
}

bool IniFile::Save(const std::string& path, std::string* error) const
{
    std::string why;
    const bool saved = platform::WriteFileSafely(path, ToText(), false, why);
    // The reason is copied out whether or not the save succeeded.
    if (error)
        *error = why;
    return saved;
}
