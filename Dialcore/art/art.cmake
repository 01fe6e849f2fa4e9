# Dialcore's pictures, rendered at the QVGA and the VGA size.
foreach(frame panel_name panel_location picture_mask picture_border key_frame key_answer key_ignore knob track)
    dorvane_art(Dialcore ${frame} SVG ${frame}.svg SIZES 21x21 41x41)
endforeach()
dorvane_art(Dialcore key_icons SVG key_icons.svg SIZES 96x24 192x48)
dorvane_art(Dialcore knob_icons SVG knob_icons.svg SIZES 80x20 160x40)
dorvane_art(Dialcore level_strip SVG level_strip.svg SIZES 280x11 560x22)
dorvane_art(Dialcore status_icons SVG status_icons.svg SIZES 22x11 44x22)
dorvane_art(Dialcore picture_default SVG picture_default.svg SIZES 96x96 192x192)
