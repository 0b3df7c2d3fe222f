/*
 * Splits update-file bytes into line pieces of at most kTagPieceSize bytes and takes a tag's value
 * out of one piece, so a tag pair is matched only within a single piece.
 */
#include "TagPieces.h"

#include <algorithm>

void ForEachTagPiece(std::string_view bytes, const std::function<bool(std::string_view)>& visit)
{
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t limit = std::min(bytes.size() - start, kTagPieceSize);
        const std::size_t lf = bytes.substr(start, limit).find('\n');
        // A piece keeps its LF: "ab\ncd" gives the pieces "ab\n" (3 bytes) and then "cd".
        const std::size_t length = lf == std::string_view::npos ? limit : lf + 1;
        if (!visit(bytes.substr(start, length)))
            return;
        start += length;
    }
}

bool FindTagValue(std::string_view piece, std::string_view openTag, std::string_view closeTag, std::string& value)
{
    const std::size_t open = piece.find(openTag);
    const std::size_t close = piece.find(closeTag);
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open)
        return false;
    const std::size_t start = open + openTag.size();
    if (close < start)
        return false;
    value.assign(piece.substr(start, close - start));
    return true;
}
