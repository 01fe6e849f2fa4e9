// Dialcore's skin: its scheme image table, its painter background and the template of its
// skinned screens' modal run. Dialcore never changes the scheme, so only the first column pair
// of its table is ever used.
#pragma once

#include "QorColorScheme.h"

inline constexpr QorSchemeImageRow DialcoreSchemeImageTable[] = {
    // list icon strip, eight square cells, 184x23 / 368x46
    {{244, 245, 251, 252, 258, 259, 265, 266, 272, 273, 279, 280}},
};

inline constexpr QorSkinProgram DialcoreSkin = {
    DialcoreSchemeImageTable,
    int(sizeof DialcoreSchemeImageTable / sizeof DialcoreSchemeImageTable[0]),
    131,
    132,  // background; never loaded, the painter gets no window
    130,  // empty template, 186 x 95 dialog units
};
