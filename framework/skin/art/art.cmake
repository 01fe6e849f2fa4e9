# Skin pictures shared by the four programs: the list icon strip, the list selection bar, the row
# (back) arrow and the screen background. Each program's art/skin.rc names them under its own ids.
dorvane_art(skin icon_strip SVG icon_strip.svg SIZES 184x23 368x46 SCHEMES)
dorvane_art(skin select_frame SVG select_frame.svg SIZES 20x20 SCHEMES)
dorvane_art(skin back_arrow SVG back_arrow.svg SIZES 11x19 23x36 SCHEMES)
dorvane_art(skin background SVG background.svg SIZES 20x20 40x40)
