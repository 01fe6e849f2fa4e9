# Shared build settings and helpers.

set(DORVANE_PLATFORM_INCLUDE ${CMAKE_SOURCE_DIR}/platform/include)

add_library(dorvane_options INTERFACE)
target_compile_options(dorvane_options INTERFACE -Wall -Wextra -Werror -Wno-unused-parameter)
target_include_directories(dorvane_options INTERFACE ${DORVANE_PLATFORM_INCLUDE})
# Executables need only the shared libraries they use, and their relative relocations are
# packed: less for the loader to do at each start.
target_link_options(dorvane_options INTERFACE LINKER:-O1,--as-needed LINKER:-z,pack-relative-relocs)
if(DORVANE_SANITIZE)
    target_compile_options(dorvane_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(dorvane_options INTERFACE -fsanitize=address,undefined)
endif()

# dorvane_library(NAME SOURCES... [DEPS targets...])
# A static library of project code; DEPS are linked publicly.
function(dorvane_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC dorvane_options ${ARG_DEPS})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# dorvane_test(NAME SOURCES... [DEPS targets...] [NEEDS DEFINE=target...] [LABELS ...] [TIMEOUT s])
# A GoogleTest program whose cases become CTest tests. Each NEEDS entry is a program the test
# runs: it is built first and its path is the macro DEFINE. Without LABELS the labels follow
# from what the test uses: "scenario" (the suite's programs on a simulated phone), "process"
# (other processes), "golden" (golden images); "unit" when it uses none of them.
function(dorvane_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;NEEDS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dorvane_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
    foreach(need IN LISTS ARG_NEEDS)
        string(REPLACE "=" ";" parts ${need})
        list(GET parts 0 define)
        list(GET parts 1 program)
        add_dependencies(${name} ${program})
        target_compile_definitions(${name} PRIVATE ${define}="$<TARGET_FILE:${program}>")
    endforeach()
    if(NOT ARG_LABELS)
        dorvane_test_labels(ARG_LABELS "${ARG_SOURCES}" "${ARG_NEEDS}")
    endif()
    # A test that runs past this is taken as hung. The longest tests run the device tool or
    # whole programs dozens of times and take up to about 100 s under sanitizers on a loaded
    # machine, so the limit leaves room above that.
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "DORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        ENVIRONMENT_MODIFICATION "DORVANE_BUILD_DIR=set:${CMAKE_BINARY_DIR}")
    # The discovery's properties are a flat list, where a second label would be read as a
    # property name; the labels are set on the discovered tests once their names are known.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${labels_file}
         "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# The labels of a test program, read from its sources (see dorvane_test).
function(dorvane_test_labels out sources needs)
    set(text "")
    foreach(src IN LISTS sources)
        get_filename_component(path ${src} ABSOLUTE)
        file(READ ${path} content)
        string(APPEND text "${content}")
    endforeach()
    set(labels "")
    if(text MATCHES "program_scenario\\.h")
        list(APPEND labels scenario)
    endif()
    set(runs_program FALSE)
    foreach(need IN LISTS needs)
        string(REPLACE "=" ";" parts ${need})
        list(GET parts 0 define)
        if(text MATCHES "${define}")
            set(runs_program TRUE)
        endif()
    endforeach()
    if(runs_program OR text MATCHES "run_program\\.h|device_tool\\.h|peer\\.h|fork\\(|posix_spawn|SpawnProgram|StartServerProcess|CreateProcessW")
        list(APPEND labels process)
    endif()
    if(text MATCHES "golden\\.h")
        list(APPEND labels golden)
    endif()
    if(NOT labels)
        set(labels unit)
    endif()
    set(${out} "${labels}" PARENT_SCOPE)
endfunction()

# dorvane_folder_tests(PREFIX [DEPS targets...] [NEEDS DEFINE=target...] [EXCLUDE stems...])
# Every tests/<stem>_test.cpp of the calling folder becomes the test program PREFIX_<stem>.
function(dorvane_folder_tests prefix)
    cmake_parse_arguments(ARG "" "" "DEPS;NEEDS;EXCLUDE" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    foreach(src IN LISTS tests)
        get_filename_component(stem ${src} NAME_WE)
        if(NOT stem IN_LIST ARG_EXCLUDE)
            dorvane_test(${prefix}_${stem} SOURCES ${src} DEPS ${ARG_DEPS} NEEDS ${ARG_NEEDS})
        endif()
    endforeach()
endfunction()

# dorvane_long_tests(PROGRAM SECONDS TESTS...)
# Gives the named tests of the test program PROGRAM (a target of this folder) a longer limit,
# once they are discovered.
function(dorvane_long_tests program seconds)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_long_tests.cmake)
    file(WRITE ${file} "if(DEFINED ${program}_TESTS)\n  set_tests_properties(${ARGN} PROPERTIES TIMEOUT ${seconds})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# dorvane_bench(NAME SOURCES... [DEPS targets...])
# A Google Benchmark program under bench/.
function(dorvane_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dorvane_options ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# The device's programs: every program of the device appears here under its device name,
# and CreateProcessW finds programs here (unless $DORVANE_PROGRAMS names other folders).
set(DORVANE_PROGRAMS_DIR ${CMAKE_BINARY_DIR}/programs)

# dorvane_quick_start(TARGET)
# A program that people and scripts start often (the device's programs, the device tool, the
# server): the C++ run-time is linked into it, so that its start loads and relocates one shared
# library less. Sanitizer builds keep the shared run-time their sanitizers expect.
function(dorvane_quick_start target)
    if(NOT DORVANE_SANITIZE)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()

# dorvane_device_program(TARGET [NAMES name...])
# Makes an executable one of the device's programs: linked into DORVANE_PROGRAMS_DIR under
# each of its device names (default: the target's name) once it is built.
function(dorvane_device_program target)
    cmake_parse_arguments(ARG "" "" "NAMES" ${ARGN})
    if(NOT ARG_NAMES)
        set(ARG_NAMES ${target})
    endif()
    dorvane_quick_start(${target})
    foreach(device_name IN LISTS ARG_NAMES)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory ${DORVANE_PROGRAMS_DIR}
            COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${DORVANE_PROGRAMS_DIR}/${device_name}
            VERBATIM)
    endforeach()
endfunction()

# dorvane_program(NAME CORE TEST_PREFIX [DEVICE_NAMES name...] [NEEDS DEFINE=target...])
# One of the suite's programs in the calling folder: every .cpp but <NAME>Main.cpp makes the
# library CORE, every tests/<stem>_test.cpp the test program <TEST_PREFIX>_<stem>, and
# <NAME>Main.cpp with <NAME>.rc the executable NAME, one of the device's programs under its
# DEVICE_NAMES (default: NAME). NEEDS go to every test program.
function(dorvane_program name core prefix)
    cmake_parse_arguments(ARG "" "" "NEEDS;DEVICE_NAMES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/${name}Main\\.cpp$")
    dorvane_library(${core} SOURCES ${sources} DEPS dorvane_services dorvane_framework dorvane_platform)
    add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}Main.cpp)
    target_link_libraries(${name} PRIVATE dorvane_options plat_winmain ${core})
    dorvane_resources(${name} ${name}.rc)
    dorvane_device_program(${name} NAMES ${ARG_DEVICE_NAMES})
    dorvane_folder_tests(${prefix} DEPS ${core} plat_testing NEEDS ${ARG_NEEDS})
endfunction()
