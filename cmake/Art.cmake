# The art pipeline: SVG sources rasterised to PNG at build time.
#
# dorvane_art(<group> <name> SVG <file.svg> SIZES <W>x<H>... [SCHEMES])
#   Renders the SVG at each size into ${DORVANE_ART_DIR}/<group>/<name>_<W>x<H>.png, for
#   instance one QVGA and one VGA size ("SIZES 11x19 23x36"). With SCHEMES the picture is
#   rendered once per colour scheme as <name>_<scheme>_<W>x<H>.png (scheme: green, blue,
#   orange, pink, purple, red), the accent colour #77AF39 of the source being replaced by the
#   scheme's accent. Resource scripts name the pictures relative to the art folder:
#       IDB_ROW_ARROW GIF "Contacts/row_arrow_blue_11x19.png"
#
# Every <folder>/art/art.cmake of the source tree is read here; it lists its folder's
# pictures with dorvane_art, relative to itself.

find_program(DORVANE_RSVG_CONVERT NAMES rsvg-convert)
if(NOT DEFINED DORVANE_ART_DIR)
    set(DORVANE_ART_DIR ${CMAKE_BINARY_DIR}/art)
endif()

# Scheme names and accents, in scheme order 0 to 5.
set(DORVANE_SCHEMES green blue orange pink purple red)
set(DORVANE_SCHEME_ACCENTS "#77AF39" "#22608B" "#8E5E1F" "#8E1F58" "#6A228B" "#A00D0D")

function(dorvane_art group name)
    cmake_parse_arguments(ARG "SCHEMES" "SVG" "SIZES" ${ARGN})
    if(NOT ARG_SVG OR NOT ARG_SIZES)
        message(FATAL_ERROR "dorvane_art(${group} ${name}): SVG and SIZES are needed")
    endif()
    if(NOT DORVANE_RSVG_CONVERT)
        message(FATAL_ERROR "rsvg-convert (package librsvg2-bin) is needed to render ${ARG_SVG}")
    endif()
    get_filename_component(svg ${ARG_SVG} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_LIST_DIR})
    if(ARG_SCHEMES)
        set(variants ${DORVANE_SCHEMES})
    else()
        set(variants "-")
    endif()
    set(outputs)
    foreach(size IN LISTS ARG_SIZES)
        if(NOT size MATCHES "^([0-9]+)x([0-9]+)$")
            message(FATAL_ERROR "dorvane_art(${group} ${name}): size ${size} is not <W>x<H>")
        endif()
        set(w ${CMAKE_MATCH_1})
        set(h ${CMAKE_MATCH_2})
        set(i 0)
        foreach(variant IN LISTS variants)
            if(variant STREQUAL "-")
                set(out ${DORVANE_ART_DIR}/${group}/${name}_${size}.png)
                set(accent "#77AF39")
            else()
                set(out ${DORVANE_ART_DIR}/${group}/${name}_${variant}_${size}.png)
                list(GET DORVANE_SCHEME_ACCENTS ${i} accent)
                math(EXPR i "${i} + 1")
            endif()
            add_custom_command(
                OUTPUT ${out}
                COMMAND ${CMAKE_COMMAND} -DSVG=${svg} -DOUT=${out} -DWIDTH=${w} -DHEIGHT=${h}
                        -DACCENT=${accent} -DRSVG=${DORVANE_RSVG_CONVERT}
                        -P ${CMAKE_SOURCE_DIR}/cmake/ArtRender.cmake
                DEPENDS ${svg} ${CMAKE_SOURCE_DIR}/cmake/ArtRender.cmake
                COMMENT "Rendering ${group}/${name} ${size} ${variant}"
                VERBATIM)
            list(APPEND outputs ${out})
        endforeach()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY DORVANE_ART_OUTPUTS ${outputs})
endfunction()

file(GLOB _dorvane_art_manifests ${CMAKE_SOURCE_DIR}/*/art/art.cmake ${CMAKE_SOURCE_DIR}/*/*/art/art.cmake)
foreach(_manifest IN LISTS _dorvane_art_manifests)
    include(${_manifest})
endforeach()

function(_dorvane_art_finish)
    get_property(art GLOBAL PROPERTY DORVANE_ART_OUTPUTS)
    if(art)
        add_custom_target(dorvane_art ALL DEPENDS ${art})
    endif()
endfunction()
cmake_language(DEFER CALL _dorvane_art_finish)
