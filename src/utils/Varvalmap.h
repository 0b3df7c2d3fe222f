#pragma once

#include <map>
#include <string>

// One property value: unset, or a text. Numbers are kept as text and parsed
// on every typed read, so a file's values are written back as they were read.
class NxSimpleVariantT {
public:
    NxSimpleVariantT() = default;
    explicit NxSimpleVariantT(const std::string& text) : isSet(1), value(text) {}

    void SetString(const std::string& text);
    std::string GetString(const std::string& defaultValue) const;
    int GetInt(int defaultValue) const;
    double GetDouble(double defaultValue) const;

    int isSet = 0;
    std::string value;
};

// std::string compares as unsigned bytes, shorter prefix first: the byte order
// every walk over the properties relies on.
using VarValMapTypeT = std::map<std::string, NxSimpleVariantT>;

// Ordered map from key text to value, with typed reads that fall back to a
// caller's default only for a missing (or unset) key.
class VarValmapT {
public:
    void Set(const std::string& key, const NxSimpleVariantT& value);
    NxSimpleVariantT Get(const std::string& key) const;
    bool Has(const std::string& key) const;
    void Remove(const std::string& key);

    void SetString(const std::string& key, const std::string& text);
    std::string GetString(const std::string& key, const std::string& defaultValue) const;
    int GetInt(const std::string& key, int defaultValue) const;
    double GetDouble(const std::string& key, double defaultValue) const;

    // One line per entry: prefix, key, " = ", text, CR LF.
    std::string ToString(const std::string& prefix) const;

    // Read-only ordered walk.
    VarValMapTypeT::const_iterator begin() const { return entries.begin(); }
    VarValMapTypeT::const_iterator end() const { return entries.end(); }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

    VarValMapTypeT entries;
};
