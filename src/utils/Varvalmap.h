#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

    bool operator==(const NxSimpleVariantT& other) const = default;

    int isSet = 0;
    std::string value;
};

// An ordered map from key to value, kept as one sorted array: a node holds a
// handful of properties, and a diary of 100,000 entries is walked whole for
// every statistics update and list rebuild, so the entries of a node lie
// together in memory rather than in a node per key. Keys compare as
// std::string does (unsigned bytes, a shorter prefix first), the byte order
// every walk over the properties relies on. Inserting or erasing moves the
// entries after it: iterators and references do not survive a change.
class VarValMapTypeT {
public:
    using value_type = std::pair<std::string, NxSimpleVariantT>;
    using Storage = std::vector<value_type>;
    using iterator = Storage::iterator;
    using const_iterator = Storage::const_iterator;
    using const_reverse_iterator = Storage::const_reverse_iterator;

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const_reverse_iterator rbegin() const { return items_.rbegin(); }
    const_reverse_iterator rend() const { return items_.rend(); }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }
    void reserve(std::size_t count) { items_.reserve(count); }

    iterator find(const std::string& key)
    {
        const iterator it = LowerBound(key);
        return it != items_.end() && it->first == key ? it : items_.end();
    }
    const_iterator find(const std::string& key) const
    {
        return const_cast<VarValMapTypeT*>(this)->find(key);
    }
    std::size_t count(const std::string& key) const { return find(key) == end() ? 0 : 1; }

    // The value of key, inserted unset when missing.
    NxSimpleVariantT& operator[](const std::string& key)
    {
        iterator it = LowerBound(key);
        if (it == items_.end() || it->first != key)
            it = items_.emplace(it, key, NxSimpleVariantT());
        return it->second;
    }

    // Inserts when the key is missing; a hint of end() with a key above every
    // other appends without a search (files list their keys in order).
    iterator emplace_hint(const_iterator hint, const std::string& key, const NxSimpleVariantT& value)
    {
        if (hint == items_.end() && (items_.empty() || items_.back().first < key)) {
            items_.emplace_back(key, value);
            return items_.end() - 1;
        }
        iterator it = LowerBound(key);
        if (it != items_.end() && it->first == key)
            return it;
        return items_.emplace(it, key, value);
    }

    std::size_t erase(const std::string& key)
    {
        const iterator it = find(key);
        if (it == items_.end())
            return 0;
        items_.erase(it);
        return 1;
    }

    bool operator==(const VarValMapTypeT& other) const = default;

private:
    iterator LowerBound(const std::string& key)
    {
        return std::lower_bound(items_.begin(), items_.end(), key,
                                [](const value_type& item, const std::string& k) { return item.first < k; });
    }

    Storage items_;
};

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
