// The Dialrules skin: its scheme image table, its painter background and the template of its
// skinned screens' modal run.
#pragma once

#include "QorColorScheme.h"

inline constexpr QorSchemeImageRow DialrulesSchemeImageTable[] = {
    // selected settings-row frame, 28x28 / 56x56
    {{149, 150, 156, 157, 163, 164, 170, 171, 177, 178, 184, 185}},
    // back arrow beside "Back", 11x19 / 23x36
    {{147, 148, 154, 155, 161, 162, 168, 169, 175, 176, 182, 183}},
    // list selection frame, 20x20 on both resolutions
    {{146, 146, 153, 153, 160, 160, 167, 167, 174, 174, 181, 181}},
    // list icon strip, eight square cells, 184x23 / 368x46
    {{144, 145, 151, 152, 158, 159, 165, 166, 172, 173, 179, 180}},
};

inline constexpr QorSkinProgram DialrulesSkin = {
    DialrulesSchemeImageTable,
    int(sizeof DialrulesSchemeImageTable / sizeof DialrulesSchemeImageTable[0]),
    137,
    138,  // background, 20x20 / 40x40 with alpha
    134,  // empty template, 200 x 205 dialog units
};
