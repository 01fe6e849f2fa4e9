/*
 * Splits a comma-separated categories text into trimmed names and looks for one name among them.
 * The cursor keeps the position between calls.
 */
#include "CallerInfo.h"

#include "RecordFile.h"

namespace {

bool IsSpace(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

}  // namespace

bool NextCategoryName(const WCHAR*& cursor, WCHAR (&piece)[CALLER_TEXT_CHARS])
{
    piece[0] = 0;
    if (!cursor) return false;
    while (*cursor) {
        const WCHAR* start = cursor;
        while (*cursor && *cursor != u',') ++cursor;
        const WCHAR* end = cursor;
        // Steps over the comma but stays on a terminator, which ends the next call.
        if (*cursor) ++cursor;
        while (start < end && IsSpace(*start)) ++start;
        while (end > start && IsSpace(end[-1])) --end;
        // For " , Work" the first piece trims to nothing, and the loop goes on to "Work".
        if (start == end) continue;
        size_t n = static_cast<size_t>(end - start);
        // The cursor is already past the whole piece, so the cut-off rest never comes back as
        // another name.
        if (n > CALLER_TEXT_CHARS - 1) n = CALLER_TEXT_CHARS - 1;
        for (size_t i = 0; i < n; ++i) piece[i] = start[i];
        piece[n] = 0;
        return true;
    }
    return false;
}

bool CategoriesContain(const WCHAR* categories, const WCHAR* name)
{
    if (!categories || !name || !name[0]) return false;
    const WCHAR* cursor = categories;
    WCHAR piece[CALLER_TEXT_CHARS];
    while (NextCategoryName(cursor, piece))
        if (RecordTextCompare(piece, name, CALLER_TEXT_CHARS) == 0) return true;
    return false;
}
