#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The update files are tag-marked text read piece by piece, not XML. A piece
// runs up to and including the next LF, or is cut after kTagPieceSize bytes,
// so a value whose tags straddle a cut is not found.
inline constexpr std::size_t kTagPieceSize = 1023;

// The largest update file read or downloaded (4 MiB); a larger one fails.
inline constexpr std::size_t kMaxUpdateFileBytes = std::size_t(4) << 20;

// Calls visit with each piece of bytes in order, the last one too when it has
// no line end; stops early when visit returns false.
void ForEachTagPiece(std::string_view bytes, const std::function<bool(std::string_view)>& visit);

// The value of a tag pair in one piece: the text between the first opening tag
// and the first closing tag (searched from the piece's start), untrimmed. False
// (value untouched) when either is missing or the closing tag does not begin
// after the opening one ends.
bool FindTagValue(std::string_view piece, std::string_view openTag, std::string_view closeTag, std::string& value);
