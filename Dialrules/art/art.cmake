# Dialrules' own scheme pictures; the shared ones come from framework/skin/art.
dorvane_art(Dialrules settings_select_frame SVG settings_select_frame.svg SIZES 28x28 56x56 SCHEMES)
