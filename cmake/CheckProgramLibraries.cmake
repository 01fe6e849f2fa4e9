# Only the device server shows a desktop window and plays sounds on the desktop: every other
# program of the device loads none of the desktop's libraries. Run as a script
# (cmake -DREADELF=<readelf> -DSERVER=<server> -DPROGRAMS=<a;b;...> -P ...), it reads the shared
# libraries each program needs (readelf -d) and fails naming every program that needs one of
# the desktop's libraries, and when the server itself is not seen to need SDL2 (so that the
# check reads what it should).

foreach(var READELF SERVER PROGRAMS)
    if(NOT ${var})
        message(FATAL_ERROR "${var} is needed")
    endif()
endforeach()

# SDL2 and what it brings: display, input, audio and codec libraries.
set(desktop_libraries "^lib(SDL2|X11|Xext|Xcursor|Xi|Xrandr|xcb|wayland-[a-z]+|xkbcommon|decor-[0-9]+|drm|gbm|pulse|asound|sndfile|samplerate|dbus-1)[-.]")

# The libraries a program needs, from its dynamic section.
function(needed_libraries program out)
    if(NOT EXISTS ${program})
        message(FATAL_ERROR "${program} is not built")
    endif()
    execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "readelf cannot read ${program}")
    endif()
    string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" lines "${text}")
    set(libs)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" lib "${line}")
        list(APPEND libs ${lib})
    endforeach()
    set(${out} ${libs} PARENT_SCOPE)
endfunction()

needed_libraries(${SERVER} server_libs)
list(FILTER server_libs INCLUDE REGEX "^libSDL2")
if(NOT server_libs)
    message(FATAL_ERROR "the device server (${SERVER}) does not need libSDL2: the check reads nothing")
endif()

set(failures)
foreach(program IN LISTS PROGRAMS)
    needed_libraries(${program} libs)
    list(FILTER libs INCLUDE REGEX "${desktop_libraries}")
    if(libs)
        get_filename_component(name ${program} NAME)
        string(REPLACE ";" ", " libs "${libs}")
        list(APPEND failures "${name} needs ${libs}")
    endif()
endforeach()
if(failures)
    string(REPLACE ";" "\n  " failures "${failures}")
    message(FATAL_ERROR "programs that need the desktop's libraries:\n  ${failures}")
endif()
