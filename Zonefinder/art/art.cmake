# Zonefinder's pictures, rendered at the QVGA and the VGA size; the globe strip comes from
# tools/art/art.cmake.
foreach(frame face face_pressed panel)
    dorvane_art(Zonefinder ${frame} SVG ${frame}.svg SIZES 21x21 41x41)
endforeach()
dorvane_art(Zonefinder menu_frame SVG menu_frame.svg SIZES 31x31)
