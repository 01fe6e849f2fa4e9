# Renders one SVG to PNG: cmake -DSVG= -DOUT= -DWIDTH= -DHEIGHT= -DACCENT= -DRSVG= -P ArtRender.cmake
file(READ ${SVG} text)
string(REGEX REPLACE "#77[Aa][Ff]39" "${ACCENT}" text "${text}")
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
set(tmp ${OUT}.svg)
file(WRITE ${tmp} "${text}")
execute_process(
    COMMAND ${RSVG} --width=${WIDTH} --height=${HEIGHT} --format=png --output=${OUT}.tmp ${tmp}
    RESULT_VARIABLE rc
    ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    file(REMOVE ${OUT}.tmp)
    message(FATAL_ERROR "rsvg-convert failed on ${SVG}: ${err}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
file(REMOVE ${tmp})
