# Resource scripts (.rc) compiled into executables.
#
# dorvane_resources(<target> <file.rc> [INCLUDE_DIRS dirs...] [DEPENDS files...])
#   Compiles the script with the resource compiler into a .res file and embeds its bytes in
#   the executable, where FindResourceW and LoadStringW find them as the program's resources.
#   Files the script names are looked up beside the script, in INCLUDE_DIRS and in the art
#   folder of the build (${DORVANE_ART_DIR}: "Contacts/row_arrow_11x19.png").
#
# The script is preprocessed with the host's cpp (-undef, RC_INVOKED defined): include only
# headers of plain #defines (resource.h), not windows.h. Text outside ASCII is written as UTF-8
# after "#pragma code_page(65001)". Resource names and types are stored upper case and found
# without regard to case.
#
# A test source tests/<name>_test.cpp with a script tests/<name>_test.rc beside it gets that
# script compiled into its test program without further ado.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(DORVANE_WINDRES NAMES x86_64-w64-mingw32-windres windres)
find_program(DORVANE_CPP NAMES cpp)
if(NOT DEFINED DORVANE_ART_DIR)
    set(DORVANE_ART_DIR ${CMAKE_BINARY_DIR}/art)
endif()

function(dorvane_resources target rc)
    cmake_parse_arguments(ARG "" "" "INCLUDE_DIRS;DEPENDS" ${ARGN})
    get_filename_component(rc ${rc} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(dirs)
    foreach(d IN LISTS ARG_INCLUDE_DIRS)
        get_filename_component(d ${d} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND dirs ${d})
    endforeach()
    list(JOIN dirs "," dirs)
    list(JOIN ARG_DEPENDS "," depends)
    set_property(GLOBAL APPEND PROPERTY DORVANE_RESOURCE_REQUESTS "${target}|${rc}|${dirs}|${depends}")
endfunction()

# The commands are made once the whole tree is known, so that every picture of the art
# pipeline can be a dependency.
function(_dorvane_resources_for target rc dirs depends)
    if(NOT DORVANE_WINDRES OR NOT DORVANE_CPP)
        message(FATAL_ERROR "The resource compiler (x86_64-w64-mingw32-windres, package binutils-mingw-w64-x86-64) and cpp are needed for ${rc}")
    endif()
    string(MAKE_C_IDENTIFIER "${target}" ident)
    set(out ${CMAKE_BINARY_DIR}/resources/${target})
    set(res ${out}/${ident}.res)
    get_filename_component(rc_dir ${rc} DIRECTORY)
    set(includes -I${rc_dir})
    foreach(d IN LISTS dirs)
        list(APPEND includes -I${d})
    endforeach()
    list(APPEND includes -I${DORVANE_ART_DIR} -I${CMAKE_SOURCE_DIR}/platform/include)
    get_property(art GLOBAL PROPERTY DORVANE_ART_OUTPUTS)
    add_custom_command(
        OUTPUT ${res}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${DORVANE_CPP} -undef -xc -DRC_INVOKED ${includes} -MM -MT ${res} -MF ${res}.d ${rc}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/rc_depfile.py ${res}.d ${rc_dir} ${dirs} ${DORVANE_ART_DIR}
        COMMAND ${DORVANE_WINDRES} --preprocessor=${DORVANE_CPP} --preprocessor-arg=-undef
                --preprocessor-arg=-xc -DRC_INVOKED ${includes} -i ${rc} -o ${res} -O res
        DEPENDS ${rc} ${depends} ${art}
        DEPFILE ${res}.d
        COMMENT "Compiling resources ${rc}"
        VERBATIM)
    add_custom_target(${ident}_resources DEPENDS ${res})
    add_dependencies(${target} ${ident}_resources)

    set(src ${out}/${ident}_resources.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT [=[
// Generated: the compiled resources of @target@, registered as the program's own.
#include <cstddef>
#include <cstdint>

#include "plat/resources.h"

__asm__(".section .rodata\n"
        ".balign 16\n"
        ".globl dorvane_res_@ident@_begin\n"
        ".hidden dorvane_res_@ident@_begin\n"
        "dorvane_res_@ident@_begin:\n"
        ".incbin \"@res@\"\n"
        ".globl dorvane_res_@ident@_end\n"
        ".hidden dorvane_res_@ident@_end\n"
        "dorvane_res_@ident@_end:\n"
        ".byte 0\n"
        ".previous\n");

extern "C" const uint8_t dorvane_res_@ident@_begin[];
extern "C" const uint8_t dorvane_res_@ident@_end[];

namespace {
const bool registered = plat::RegisterModuleResources(
    nullptr, dorvane_res_@ident@_begin, size_t(dorvane_res_@ident@_end - dorvane_res_@ident@_begin));
}
]=] @ONLY)
    target_sources(${target} PRIVATE ${src})
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${res})
endfunction()

function(_dorvane_resources_collect dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(NOT type STREQUAL "EXECUTABLE")
            continue()
        endif()
        get_target_property(sources ${t} SOURCES)
        get_target_property(src_dir ${t} SOURCE_DIR)
        foreach(s IN LISTS sources)
            get_filename_component(s ${s} ABSOLUTE BASE_DIR ${src_dir})
            if(s MATCHES "_test\\.cpp$")
                string(REGEX REPLACE "\\.cpp$" ".rc" rc ${s})
                if(EXISTS ${rc})
                    set_property(GLOBAL APPEND PROPERTY DORVANE_RESOURCE_REQUESTS "${t}|${rc}||")
                endif()
            endif()
        endforeach()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _dorvane_resources_collect(${sub})
    endforeach()
endfunction()

function(_dorvane_resources_finish)
    _dorvane_resources_collect(${CMAKE_SOURCE_DIR})
    get_property(requests GLOBAL PROPERTY DORVANE_RESOURCE_REQUESTS)
    set(done)
    foreach(r IN LISTS requests)
        string(REPLACE "|" ";" parts "${r}")
        list(GET parts 0 target)
        list(GET parts 1 rc)
        list(GET parts 2 dirs)
        list(GET parts 3 depends)
        if(target IN_LIST done)
            message(FATAL_ERROR "${target} has more than one resource script")
        endif()
        list(APPEND done ${target})
        string(REPLACE "," ";" dirs "${dirs}")
        string(REPLACE "," ";" depends "${depends}")
        _dorvane_resources_for(${target} ${rc} "${dirs}" "${depends}")
    endforeach()
endfunction()

cmake_language(DEFER CALL _dorvane_resources_finish)
