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
