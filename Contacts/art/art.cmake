# Contacts' own scheme pictures; the shared ones come from framework/skin/art.
dorvane_art(Contacts tab_marker_portrait SVG tab_marker_portrait.svg SIZES 17x14 29x25 SCHEMES)
dorvane_art(Contacts tab_marker_landscape SVG tab_marker_landscape.svg SIZES 14x17 25x29 SCHEMES)
dorvane_art(Contacts cursor_frame SVG cursor_frame.svg SIZES 15x15 32x32 SCHEMES)
dorvane_art(Contacts focus_glow SVG focus_glow.svg SIZES 40x40 80x80 SCHEMES)
dorvane_art(Contacts details_select_frame SVG details_select_frame.svg SIZES 49x49 97x97 SCHEMES)
# The tab bar, the type icons, the menu panel and the options list's selection bar.
dorvane_art(Contacts raised_tab SVG raised_tab.svg SIZES 72x51 144x98)
dorvane_art(Contacts raised_tab_landscape SVG raised_tab_landscape.svg SIZES 63x72 122x144)
dorvane_art(Contacts tab_icons SVG tab_icons.svg SIZES 72x18 144x36)
dorvane_art(Contacts type_icons SVG type_icons.svg SIZES 100x20 200x40)
dorvane_art(Contacts menu_frame SVG menu_frame.svg SIZES 31x31)
dorvane_art(Contacts list_select_frame SVG list_select_frame.svg SIZES 20x20)
# Contact details screen and favourite tiles: the list rows, the picture's mask and frame, and
# the default contact picture.
dorvane_art(Contacts details_row_frame SVG details_row_frame.svg SIZES 49x49 97x97)
dorvane_art(Contacts contact_picture_mask SVG contact_picture_mask.svg SIZES 21x21 41x41)
dorvane_art(Contacts contact_picture_frame SVG contact_picture_frame.svg SIZES 21x21 41x41)
dorvane_art(Contacts contact_picture_default SVG contact_picture_default.svg SIZES 96x96 192x192)
# Contact list: the letter bubble beside the index bar.
dorvane_art(Contacts letter_bubble SVG letter_bubble.svg SIZES 56x44)
# Favourites grid: cell slot, drag shadow, name bubble, strip tabs and
# grooves, empty cell, strip arrows and the default picture.
dorvane_art(Contacts fav_slot_frame SVG fav_slot_frame.svg SIZES 15x15 31x31)
dorvane_art(Contacts fav_drag_shadow SVG fav_drag_shadow.svg SIZES 15x15 31x31)
dorvane_art(Contacts fav_bubble_frame SVG fav_bubble_frame.svg SIZES 15x15 31x31)
dorvane_art(Contacts fav_tab_portrait SVG fav_tab_portrait.svg SIZES 21x28 41x56)
dorvane_art(Contacts fav_tab_landscape SVG fav_tab_landscape.svg SIZES 28x21 56x41)
dorvane_art(Contacts fav_groove_portrait SVG fav_groove_portrait.svg SIZES 21x31 41x62)
dorvane_art(Contacts fav_groove_landscape SVG fav_groove_landscape.svg SIZES 31x21 62x41)
dorvane_art(Contacts fav_empty_cell SVG fav_empty_cell.svg SIZES 24x24 48x48)
dorvane_art(Contacts fav_arrows SVG fav_arrows.svg SIZES 80x20 160x40)
dorvane_art(Contacts fav_default_picture SVG fav_default_picture.svg SIZES 48x48 96x96)
