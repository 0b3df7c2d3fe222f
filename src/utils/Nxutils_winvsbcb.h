#pragma once

#include <string>

// A string value from the registry stand-in; empty when it cannot be read.
std::string ReadRegistryString(const std::string& key, const std::string& valueName);
// Text before the last '/' or '\' that is not the last character.
std::string ParentFolder(const std::string& path);
