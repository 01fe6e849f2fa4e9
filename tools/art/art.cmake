# The globe frames, rendered from the Earth map by the project's globe renderer
# (tools/globe). Read by the art pipeline (cmake/Art.cmake) with the other pictures, so that
# resource scripts name them relative to the art folder:
#     131 GIF "Zonefinder/globe_3100x100.png"     (Zonefinder: 31 frames of 100 x 100)
#     144 GIF "Dialcore/globe_5952x192.png"       (Dialcore: 31 frames of 192 x 192, which
#                                                  it scales to 3 x SM_CXICON)

set(DORVANE_EARTH_MAP /usr/share/xplanet/images/earth.jpg CACHE FILEPATH
    "Equirectangular Earth map the globe frames are rendered from (Debian package xplanet-images)")

# dorvane_globe_strip(OUTPUT file.png SIZE pixels)
# Renders the 31 globe frames side by side (31 x SIZE by SIZE pixels, RGBA, transparent
# outside the disc) into OUTPUT at build time.
function(dorvane_globe_strip)
    cmake_parse_arguments(ARG "" "OUTPUT;SIZE" "" ${ARGN})
    if(NOT ARG_OUTPUT OR NOT ARG_SIZE)
        message(FATAL_ERROR "dorvane_globe_strip needs OUTPUT and SIZE")
    endif()
    get_filename_component(dir ${ARG_OUTPUT} DIRECTORY)
    add_custom_command(
        OUTPUT ${ARG_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND dorvane-globe --map ${DORVANE_EARTH_MAP} --size ${ARG_SIZE} --out ${ARG_OUTPUT}
        DEPENDS dorvane-globe ${DORVANE_EARTH_MAP}
        COMMENT "Rendering the globe frames at ${ARG_SIZE} pixels"
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY DORVANE_ART_OUTPUTS ${ARG_OUTPUT})
endfunction()

dorvane_globe_strip(OUTPUT ${DORVANE_ART_DIR}/Zonefinder/globe_3100x100.png SIZE 100)
dorvane_globe_strip(OUTPUT ${DORVANE_ART_DIR}/Dialcore/globe_5952x192.png SIZE 192)

# The glyph strips of image fonts, rendered by the project's image-font renderer
# (tools/imagefont) from the Tahoma of fonts-wine:
#     173 GIF "Contacts/letter_font_36.png"       (Contacts: the big letters, 36 rows)
#     174 GIF "Contacts/letter_font_72.png"       (and on high-resolution screens, 72 rows)

set(DORVANE_LETTER_FACE /usr/share/wine/fonts/tahomabd.ttf CACHE FILEPATH
    "TrueType face the image fonts are rendered from (Debian package fonts-wine)")

# dorvane_image_font(OUTPUT file.png HEIGHT rows OUTLINE pixels)
# Renders the characters from the space to '~' under a marker row (HEIGHT + 1 rows) at build
# time.
function(dorvane_image_font)
    cmake_parse_arguments(ARG "" "OUTPUT;HEIGHT;OUTLINE" "" ${ARGN})
    if(NOT ARG_OUTPUT OR NOT ARG_HEIGHT OR NOT ARG_OUTLINE)
        message(FATAL_ERROR "dorvane_image_font needs OUTPUT, HEIGHT and OUTLINE")
    endif()
    get_filename_component(dir ${ARG_OUTPUT} DIRECTORY)
    add_custom_command(
        OUTPUT ${ARG_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND dorvane-imagefont --font ${DORVANE_LETTER_FACE} --height ${ARG_HEIGHT} --outline ${ARG_OUTLINE}
                --out ${ARG_OUTPUT}
        DEPENDS dorvane-imagefont ${DORVANE_LETTER_FACE}
        COMMENT "Rendering the image font of ${ARG_HEIGHT} rows"
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY DORVANE_ART_OUTPUTS ${ARG_OUTPUT})
endfunction()

dorvane_image_font(OUTPUT ${DORVANE_ART_DIR}/Contacts/letter_font_36.png HEIGHT 36 OUTLINE 1)
dorvane_image_font(OUTPUT ${DORVANE_ART_DIR}/Contacts/letter_font_72.png HEIGHT 72 OUTLINE 2)
