# Shared build settings and helpers.

set(DORVANE_PLATFORM_INCLUDE ${CMAKE_SOURCE_DIR}/platform/include)

add_library(dorvane_options INTERFACE)
target_compile_options(dorvane_options INTERFACE -Wall -Wextra -Werror -Wno-unused-parameter)
# g++ 12's flow warnings misfire inside the standard library at -O2 and above; they stay
# warnings there instead of stopping an optimised build.
target_compile_options(dorvane_options INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-Wno-error=stringop-overflow -Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overread>)
target_include_directories(dorvane_options INTERFACE ${DORVANE_PLATFORM_INCLUDE})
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

# dorvane_test(NAME SOURCES... [DEPS targets...] [LABELS ...])
# A GoogleTest program whose cases become CTest tests.
function(dorvane_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dorvane_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(props TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "DORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        ENVIRONMENT_MODIFICATION "DORVANE_BUILD_DIR=set:${CMAKE_BINARY_DIR}")
    if(ARG_LABELS)
        list(APPEND props LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# dorvane_bench(NAME SOURCES... [DEPS targets...])
# A Google Benchmark program under bench/.
function(dorvane_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT DORVANE_BENCH)
        return()
    endif()
    find_package(benchmark REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE dorvane_options ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# dorvane_program(NAME CORE TEST_PREFIX)
# One of the suite's programs in the calling folder: every .cpp but <NAME>Main.cpp makes the
# library CORE, every tests/<stem>_test.cpp the test program <TEST_PREFIX>_<stem>, and
# <NAME>Main.cpp with <NAME>.rc the executable NAME.
function(dorvane_program name core prefix)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/${name}Main\\.cpp$")
    if(NOT sources)
        return()
    endif()
    dorvane_library(${core} SOURCES ${sources} DEPS dorvane_services dorvane_framework dorvane_platform)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    foreach(src IN LISTS tests)
        get_filename_component(stem ${src} NAME_WE)
        dorvane_test(${prefix}_${stem} SOURCES ${src} DEPS ${core} plat_testing)
    endforeach()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}Main.cpp)
        add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}Main.cpp)
        target_link_libraries(${name} PRIVATE dorvane_options plat_winmain ${core})
        dorvane_resources(${name} ${name}.rc)
    endif()
endfunction()
