# Dialrules' own pictures; the shared ones come from framework/skin/art.
dorvane_art(Dialrules settings_select_frame SVG settings_select_frame.svg SIZES 28x28 56x56 SCHEMES)
dorvane_art(Dialrules settings_row_frame SVG settings_row_frame.svg SIZES 29x29 57x57)
dorvane_art(Dialrules menu_row_arrow SVG menu_row_arrow.svg SIZES 11x19 23x36)
dorvane_art(Dialrules menu_frame SVG menu_frame.svg SIZES 21x21)
