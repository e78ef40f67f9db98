# Helpers that give every library directory the same shape:
#   kz_add_library(<name> [DEPENDS <kz libs>...] [LINKS <other libs>...])
#       a static library of every source in the directory (tests excluded).
#   kz_add_tests(<name> [DEPENDS <libs>...])
#       one test executable of every *.cpp in tests/, discovered by CTest.
#
# Our libraries register things through static objects (registries filled
# before main). A static archive drops objects nothing refers to, so every
# link of one of our libraries goes through the whole-archive feature.

set(KZ_WARNINGS -Wall -Wextra)

function(kz_whole_archive out)
    set(result)
    foreach(lib IN LISTS ARGN)
        if(TARGET ${lib})
            get_target_property(is_kz ${lib} KZ_LIBRARY)
        else()
            set(is_kz FALSE)
        endif()
        if(is_kz)
            list(APPEND result "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
        else()
            list(APPEND result ${lib})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kz_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES KZ_LIBRARY TRUE)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${KZ_WARNINGS})
    kz_whole_archive(deps ${ARG_DEPENDS})
    target_link_libraries(${name} PUBLIC ${deps} ${ARG_LINKS})
endfunction()

function(kz_add_tests name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    if(NOT KZ_BUILD_TESTS)
        return()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name}_tests ${sources})
    target_compile_options(${name}_tests PRIVATE ${KZ_WARNINGS})
    # Higher libraries first, so that each of ours stands once on the link line
    # (a whole archive repeated would define its symbols twice).
    kz_whole_archive(deps ${ARG_DEPENDS} ${name})
    target_link_libraries(${name}_tests PRIVATE kztestsupport ${deps} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "KZ_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
