/*
 * Stores property values as text in a key-sorted map and parses that text on each typed read.
 * VarValmapT forwards to its entries map, and its typed getters return the caller's default when
 * the key is missing or its entry is unset.
 */
#include "Varvalmap.h"

#include "Nxutils_mini.h"

void NxSimpleVariantT::SetString(const std::string& text)
{
    isSet = 1;
    value = text;
}

std::string NxSimpleVariantT::GetString(const std::string& defaultValue) const
{
    // isSet is an int, so any nonzero value counts as set.
    return isSet ? value : defaultValue;
}

int NxSimpleVariantT::GetInt(int defaultValue) const
{
    return isSet ? StrToIntSafe(value.c_str()) : defaultValue;
}

double NxSimpleVariantT::GetDouble(double defaultValue) const
{
    return isSet ? StrToDoubleSafe(value.c_str()) : defaultValue;
}

void VarValmapT::Set(const std::string& key, const NxSimpleVariantT& value)
{
    entries[key] = value;
}

NxSimpleVariantT VarValmapT::Get(const std::string& key) const
{
    const auto it = entries.find(key);
    // A missing key gives an unset variant that looks the same as a stored unset one; only Has
    // tells them apart.
    return it == entries.end() ? NxSimpleVariantT() : it->second;
}

bool VarValmapT::Has(const std::string& key) const
{
    return entries.find(key) != entries.end();
}

void VarValmapT::Remove(const std::string& key)
{
    entries.erase(key);
}

void VarValmapT::SetString(const std::string& key, const std::string& text)
{
    // operator[] inserts an unset entry for a new key, and this entry is then marked set in place.
    NxSimpleVariantT& v = entries[key];
    v.isSet = 1;
    v.value = text;
}

std::string VarValmapT::GetString(const std::string& key, const std::string& defaultValue) const
{
    const auto it = entries.find(key);
    return it == entries.end() ? defaultValue : it->second.GetString(defaultValue);
}

int VarValmapT::GetInt(const std::string& key, int defaultValue) const
{
    const auto it = entries.find(key);
    return it == entries.end() ? defaultValue : it->second.GetInt(defaultValue);
}

double VarValmapT::GetDouble(const std::string& key, double defaultValue) const
{
    const auto it = entries.find(key);
    return it == entries.end() ? defaultValue : it->second.GetDouble(defaultValue);
}

std::string VarValmapT::ToString(const std::string& prefix) const
{
    std::string result;
    for (const auto& [key, value] : entries) {
        result += prefix;
        result += key;
        result += " = ";
        // An unset entry prints an empty value, and lines follow the map's byte order of keys.
        result += value.GetString(std::string());
        result += "\r\n";
    }
    return result;
}
