# Contacts' own scheme pictures; the shared ones come from framework/skin/art.
dorvane_art(Contacts tab_marker_portrait SVG tab_marker_portrait.svg SIZES 17x14 29x25 SCHEMES)
dorvane_art(Contacts tab_marker_landscape SVG tab_marker_landscape.svg SIZES 14x17 25x29 SCHEMES)
dorvane_art(Contacts cursor_frame SVG cursor_frame.svg SIZES 15x15 32x32 SCHEMES)
dorvane_art(Contacts focus_glow SVG focus_glow.svg SIZES 40x40 80x80 SCHEMES)
dorvane_art(Contacts details_select_frame SVG details_select_frame.svg SIZES 49x49 97x97 SCHEMES)
