// Colour schemes: the process-wide scheme index, the accent colour of each scheme, the screen
// margin, and the substitution of skin image ids through the program's scheme image table.
#pragma once

#include <windows.h>

// The colour scheme of the process: 0 Green, 1 Blue, 2 Orange, 3 Pink, 4 Purple, 5 Red.
// 0 at start; a value outside 0..5 leaves every image id unchanged.
extern int QorColorScheme;

// One row of a program's scheme image table: for schemes 0 to 5 in turn the low- and then the
// high-resolution id of a "GIF" image. The first id is the row's key, the id callers name.
struct QorSchemeImageRow {
    UINT32 ids[12];
};

// What the skin needs to know of the program it is linked into.
struct QorSkinProgram {
    const QorSchemeImageRow* schemeImages;  // the program's QorSchemeImageTable
    int schemeImageRows;
    UINT backgroundImage;    // the painter's background skin image (20x20 with alpha)
    UINT backgroundImageHi;  // and its high-resolution picture (40x40)
    UINT modalTemplate;      // the empty dialog template of the skinned screens' modal run
};

// The program's skin facts: each program names its own (from its folder) at start-up, before it
// loads a skin image or builds its painter. Until then no id is substituted, the painter has no
// background picture and a modal run has no template. The facts are not copied: they must
// outlive their use (the programs' are constants).
void QorSetSkinProgram(const QorSkinProgram* program);
const QorSkinProgram* QorGetSkinProgram();

// The id to load for `id` from `table` under `scheme` and resolution: column 2*scheme (or
// 2*scheme + 1 on a high-resolution screen) of the first row keyed `id`. An id that keys no
// row, and any id under a scheme outside 0..5, comes back unchanged.
UINT QorSchemeImageIdIn(const QorSchemeImageRow* table, int rows, UINT id, int scheme, BOOL highRes);
// The same through the program's table, the current scheme and the screen's resolution.
UINT GetSchemeImageId(UINT id);
// The accent colour of the current scheme; Green's for any index outside 1..5.
COLORREF GetSchemeColor();
// The side margin of a screen's content: 10 pixels on a high-resolution screen, else 5.
int QorScreenMargin();
