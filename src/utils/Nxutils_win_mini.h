#pragma once

#include <string>

// Appends '/' unless text is empty or already ends with '/' or '\'.
void AddTrailingBackslash(std::string& text);
// The running program's folder with a trailing '/', optionally + subPath + '/'.
std::string GetExeFolder(const char* subPath = nullptr);
