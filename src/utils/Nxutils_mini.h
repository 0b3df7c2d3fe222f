#pragma once

#include <cstdint>
#include <string>

// Text, number and small file helpers shared by the whole program.
// Texts are 8-bit strings; comparisons are byte-exact and case-sensitive.
// Numbers are parsed and printed the same way whatever the user's locale.

// ---- fields and numbers ----------------------------------------------------

// Takes the first field off text, honouring double quotes; false only when
// text is empty (field is then empty too).
bool PopField(std::string& text, std::string& field, char separator);
// Removes blanks, tabs, CRs and LFs from both ends.
void TrimWhitespace(std::string& text);

// atol-like: leading white space, optional sign, digits; wraps modulo 2^32.
int StrToIntSafe(const char* text);
inline int StrToIntSafe(const std::string& text) { return StrToIntSafe(text.c_str()); }
// atof-like decimal parse in the C locale; 0.0 when no number.
double StrToDoubleSafe(const char* text);
inline double StrToDoubleSafe(const std::string& text) { return StrToDoubleSafe(text.c_str()); }

std::string IntToString(int value);        // "%d"
std::string DoubleToString(double value);  // "%.4f", always a point
std::string FormatThousands(int value);    // 1,234,567
std::string FormatAmount(int value, bool money);  // 1,234 or $12.34
int AbsInt(int value);

// ---- text helpers -----------------------------------------------------------

// Replaces every occurrence of from by to, left to right; returns the count.
// An empty from changes nothing and returns 0.
int ReplaceAll(std::string& text, const std::string& from, const std::string& to, bool skipEscaped = false);
// The same rule, searching only up to the first zero byte of text (the form
// code's string variant).
int ReplaceAllAnsi(std::string& text, const std::string& from, const std::string& to);
// Removes one trailing '/' or '\' from a text of two or more characters.
void RemoveTrailingSlash(std::string& text);
// head = text before the first separator, text = the rest; false when text is empty.
bool SplitAtFirst(std::string& text, std::string& head, const std::string& separator, bool trim);
void RemoveWhitespace(std::string& text);
void StripQuotes(std::string& text);
// Ends the text at its first byte from 0 to 13 (bytes read as unsigned).
void CutAtControlChar(char* text);
bool IsInCommaList(const std::string& item, const std::string& list);
// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);

double StrToFloatCommaSafe(const std::string& text);  // "," read as "."
uint32_t StrToULongSafe(const char* text);             // strtoul base 0, clamped to 32 bits
bool ParseBool(const char* text);
std::string BoolToString(bool value);
std::string LongToString(int32_t value);
std::string ULongToString(uint32_t value);
std::string ZeroPaddedIntToString(int value, int width);
std::string TimeToText(int32_t t);  // ctime text with its line feed, or "invalid"
double AbsDouble(double value);

// ---- small file helpers -----------------------------------------------------

// True without looking at the disk for a network ("//...") or relative path;
// otherwise true when the path names something that is not a folder.
bool FileExistsFast(const char* path);
inline bool FileExistsFast(const std::string& path) { return FileExistsFast(path.c_str()); }
// True for "//..." and for every non-empty path that does not start with '/'.
bool IsNetworkOrRelativePath(const char* path);
// platform::CopyFileContents: on failure error (when given) says why.
bool FileCopyAnsi(const std::string& source, const std::string& target, bool failIfExists,
                  std::string* error = nullptr);
