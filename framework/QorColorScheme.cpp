/*
 * Resolves accent colours and skin image ids from one process-wide scheme index and the program
 * facts held by pointer. Both are read afresh at each call, so a changed scheme shows with the
 * next lookup.
 */
#include "QorColorScheme.h"

#include "QorUtils.h"

int QorColorScheme = 0;

namespace {

const QorSkinProgram kNoProgram = {nullptr, 0, 0, 0, 0};
// Points at an empty program rather than null, so that readers need no check.
const QorSkinProgram* g_program = &kNoProgram;

const COLORREF kAccents[6] = {
    RGB(119, 175, 57),  // Green
    RGB(34, 96, 139),   // Blue
    RGB(142, 94, 31),   // Orange
    RGB(142, 31, 88),   // Pink
    RGB(106, 34, 139),  // Purple
    RGB(160, 13, 13),   // Red
};

}  // namespace

UINT QorSchemeImageIdIn(const QorSchemeImageRow* table, int rows, UINT id, int scheme, BOOL highRes)
{
    if (!table || scheme < 0 || scheme > 5) return id;
    // Blue (1) on a high-resolution screen reads column 2 * 1 + 1 = 3.
    for (int r = 0; r < rows; ++r)
        if (table[r].ids[0] == id) return table[r].ids[2 * scheme + (highRes ? 1 : 0)];
    return id;
}

void QorSetSkinProgram(const QorSkinProgram* program) { g_program = program ? program : &kNoProgram; }

const QorSkinProgram* QorGetSkinProgram() { return g_program; }

UINT GetSchemeImageId(UINT id)
{
    return QorSchemeImageIdIn(g_program->schemeImages, g_program->schemeImageRows, id, QorColorScheme, IsHighRes());
}

COLORREF GetSchemeColor()
{
    return QorColorScheme >= 1 && QorColorScheme <= 5 ? kAccents[QorColorScheme] : kAccents[0];
}

int QorScreenMargin() { return IsHighRes() ? 10 : 5; }
