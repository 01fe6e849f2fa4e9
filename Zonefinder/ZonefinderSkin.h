// The Zonefinder skin: its scheme image table (the ids of the Dialrules rows of the same keys),
// its painter background and the template of its modal lookup screen.
#pragma once

#include "QorColorScheme.h"

inline constexpr QorSchemeImageRow ZonefinderSchemeImageTable[] = {
    // list selection frame, 20x20 on both resolutions
    {{146, 146, 153, 153, 160, 160, 167, 167, 174, 174, 181, 181}},
    // list icon strip, eight square cells, 184x23 / 368x46
    {{144, 145, 151, 152, 158, 159, 165, 166, 172, 173, 179, 180}},
};

inline constexpr QorSkinProgram ZonefinderSkin = {
    ZonefinderSchemeImageTable,
    int(sizeof ZonefinderSchemeImageTable / sizeof ZonefinderSchemeImageTable[0]),
    106,
    107,  // background; never loaded, the painter gets no window
    130,  // empty template, 186 x 95 dialog units
};
