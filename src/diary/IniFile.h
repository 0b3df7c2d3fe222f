#pragma once

#include <string>
#include <vector>

// A small INI file that keeps its sections and keys in the order they were
// read or first set, so the settings file stays in the order the program
// writes it.
//
// File layout: "[Section]" lines, then "key=value" lines; blanks around the
// key and the value are ignored, lines starting with ';' or '#' are comments
// (not kept), keys before the first section and lines without '=' are
// skipped. CR LF and LF line ends are both read; LF is written.
//
// Values are one line of raw text. A value that would not survive that -
// one holding a control character (CR, LF, tab ...), starting or ending with a
// blank, or starting with a double quote - is written in double quotes with
// C-style escapes: \\ \" \r \n \t and \xHH for other control bytes. On
// reading, a value that starts and ends with a double quote is unescaped
// (an unknown escape keeps its backslash, so a quoted Windows path reads
// as written); any other value is taken as it stands. Paths and ordinary
// texts are therefore written unchanged, and every value reads back exactly.
//
// Section and key names compare exactly (case-sensitive).
class IniFile {
public:
    // Replaces the content with what path holds. A missing or unreadable file
    // gives an empty content and false; a damaged one gives what could be
    // read and true. Only a regular file is read, and the read never waits
    // (a FIFO in its place fails at once).
    bool Load(const std::string& path);
    // Writes the whole content to path through the safe save
    // (platform::WriteFileSafely: a temporary file of a unique name renamed
    // over it; a symbolic link keeps pointing at the file it names, which is
    // written; the file keeps its permission bits). False, the previous file
    // untouched and error (when given) saying why, when that fails.
    bool Save(const std::string& path, std::string* error = nullptr) const;

    // The content as file text, and parsing such text.
    std::string ToText() const;
    void FromText(const std::string& text);

    void Clear();
    bool HasSection(const std::string& section) const;
    bool HasKey(const std::string& section, const std::string& key) const;
    // The value, or fallback when the key is missing.
    std::string Get(const std::string& section, const std::string& key, const std::string& fallback = std::string()) const;
    // Sets the value; a new section or key is appended at the end.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // False when there was no such key.
    bool Remove(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);
    // Removes every key of the section but keeps its place; a missing section
    // is appended, empty.
    void ClearSection(const std::string& section);
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(const std::string& section) const;

    // A list of lines kept in one value: every line followed by LF (so an
    // empty list and a list of one empty line differ). Reading also accepts
    // CR LF and a last line without a line end; so that a line ending in CR
    // keeps it, such a line is written with one more CR before its LF.
    std::vector<std::string> GetLines(const std::string& section, const std::string& key) const;
    void SetLines(const std::string& section, const std::string& key, const std::vector<std::string>& lines);

    // The escaping of one value, as written after "key=".
    static std::string EncodeValue(const std::string& value);
    static std::string DecodeValue(const std::string& text);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;

    std::vector<Section> sections_;
};
