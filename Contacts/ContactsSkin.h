// The Contacts skin: its scheme image table, its painter background and the template of its
// skinned screens' modal run.
#pragma once

#include "QorColorScheme.h"

inline constexpr QorSchemeImageRow ContactsSchemeImageTable[] = {
    // tab marker of the landscape raised tab, 14x17 / 25x29
    {{256, 254, 251, 180, 260, 258, 265, 263, 268, 266, 273, 271}},
    // tab marker of the portrait raised tab, 17x14 / 29x25
    {{255, 257, 250, 252, 259, 261, 264, 262, 267, 269, 272, 270}},
    // favourites cursor frame, 15x15 / 32x32
    {{146, 306, 231, 228, 234, 235, 240, 241, 244, 245, 248, 249}},
    // focus glow of the main window, 40x40 / 80x80
    {{136, 137, 229, 230, 232, 233, 238, 239, 242, 243, 246, 247}},
    // selected row of the contact details list, 49x49 / 97x97
    {{156, 227, 210, 207, 212, 211, 217, 218, 221, 222, 226, 223}},
    // row arrow, 11x19 / 23x36
    {{155, 152, 208, 209, 213, 214, 215, 216, 219, 220, 225, 224}},
    // list selection frame, 20x20 on both resolutions
    {{178, 178, 202, 202, 203, 203, 204, 204, 205, 205, 206, 206}},
    // list icon strip, eight square cells, 184x23 / 368x46
    {{176, 177, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201}},
    // repeats key 136 and is never reached: the first row keyed 136 wins
    {{136, 137, 136, 137, 136, 137, 136, 137, 136, 137, 136, 137}},
};

inline constexpr QorSkinProgram ContactsSkin = {
    ContactsSchemeImageTable,
    int(sizeof ContactsSchemeImageTable / sizeof ContactsSchemeImageTable[0]),
    160,
    161,  // background, 20x20 / 40x40 with alpha
    183,  // empty template, 200 x 205 dialog units
};
