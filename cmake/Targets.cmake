# One library per folder, named after its path with '_' (platform/dispatch -> platform_dispatch).
function(or_folder_target_name out_var)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" name "${rel}")
  set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

# The standard library's headers, and Qt's widgets for the windows' libraries, parsed once for
# the whole build instead of once per file; never our own headers, whose includes the header check
# (scripts/check_headers.py) and the build outside unity batches must see. Every library compiles
# with the same flags, so the libraries share one precompiled header of each kind, built by a
# target of its own, instead of each building its own copy (44 copies cost a quarter of the
# libraries' compile time). -Winvalid-pch, an error in the test build, says if flags ever part.
# The targets that build them are made at the end of this file.
option(OR_PRECOMPILED_HEADERS "Precompile the standard and Qt headers once for all libraries" ON)
set(OR_STANDARD_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <span> <string> <string_view> <vector>)
set(OR_QT_HEADERS <QWidget> <QVBoxLayout> <QHBoxLayout> <QPushButton> <QLabel> <QLineEdit>
    <QFormLayout> <QComboBox> <QCheckBox> <QMenu> <QPainter>)
function(or_precompile_standard_headers target)
  if(NOT OR_PRECOMPILED_HEADERS)
    return()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  if("Qt6::Widgets" IN_LIST links)
    target_precompile_headers(${target} REUSE_FROM or_qt_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM or_standard_pch)
  endif()
endfunction()

# or_add_library([NAME name] [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...]); without NAME, the
# folder's name; without SOURCES, every .cpp of the folder. A folder with no sources yet makes
# no target; neighbours link it through $<TARGET_NAME_IF_EXISTS:...> so folders can arrive in
# any order.
function(or_add_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_NAME)
    set(name ${ARG_NAME})
  else()
    or_folder_target_name(name)
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  or_precompile_standard_headers(${name})
endfunction()

# A test program's own sources are glue around the code under test, which keeps its optimisation
# and both sanitizers: unoptimised, the glue compiles in half the time under the sanitizers and
# runs as fast, and without the undefined-behaviour checks (the address checks stay) it compiles
# in half that again, for GoogleTest's macros expand into code those checks instrument densely.
# Linked without position independence, a program starts in about half the time, and CTest starts
# each one once per suite. mold can then start the region made read-only after relocation on a
# page no segment maps, and the program fails to start; segments that each begin on their own
# page leave no such gap.
function(or_test_program_options target)
  target_compile_options(${target} PRIVATE -O0)
  if(OR_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  target_link_options(${target} PRIVATE -no-pie)
  if(MOLD_PROGRAM)
    target_link_options(${target} PRIVATE -Wl,-z,separate-loadable-segments)
  endif()
endfunction()

# A unity batch of test glue repeats GoogleTest's expansions and the instantiations its checks
# make in every batch: batches three times CMake's default size compile the glue in a fifth less
# time, and the product's batches keep the default.
set(OR_TEST_UNITY_BATCH_SIZE 24)

# or_add_test(NAME name [SOURCES ...] DEPS ...): one GoogleTest program, its cases run by CTest;
# without SOURCES, every *_test.cpp of the folder.
set(OR_SAMPLES_DIR "${PROJECT_SOURCE_DIR}/../shared/samples" CACHE PATH "Real camera files for tests")
function(or_add_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${ARG_NAME} PRIVATE OR_SAMPLES_DIR="${OR_SAMPLES_DIR}")
  or_test_program_options(${ARG_NAME})
  if(OR_SANITIZE)
    target_sources(${ARG_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/sanitizer_options.cpp")
  endif()
  set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD_BATCH_SIZE ${OR_TEST_UNITY_BATCH_SIZE})
  if(OR_PRECOMPILED_HEADERS)
    if(tests_qt_offscreen_application IN_LIST ARG_DEPS)
      target_precompile_headers(${ARG_NAME} REUSE_FROM or_qt_test_pch)
    else()
      target_precompile_headers(${ARG_NAME} REUSE_FROM or_test_pch)
    endif()
  endif()
  or_add_test_suites(${ARG_NAME})
endfunction()

# One CTest test per GoogleTest suite of `target` (named after the suite; its cases run in one
# process): a sanitizer-built program costs more to start and stop than most cases take. The
# suites are listed when CTest runs, once per build of the program (test_suites.cmake).
function(or_add_test_suites target)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(OR_TEST_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(OR_TEST_LIST [==[${list_file}]==])
set(OR_TEST_FOLDER [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/test_suites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# The shared precompiled headers: each target below only builds one, with the flags of the code
# that reuses it. The glue of the test programs and of the fuzz replays has flags of its own
# (or_test_program_options); each unity batch of a test program, and each fuzz program, would
# otherwise parse GoogleTest and the standard headers again. A fuzz target linked with libFuzzer
# has flags of its own again and parses its headers itself.
if(OR_PRECOMPILED_HEADERS)
  set(pch_source "${PROJECT_BINARY_DIR}/precompiled_headers.cpp")
  file(CONFIGURE OUTPUT "${pch_source}" CONTENT "")
  # or_add_precompiled_header(NAME HEADERS... [LINKS ...] [GLUE]): GLUE, with the glue's flags.
  function(or_add_precompiled_header name)
    cmake_parse_arguments(ARG "GLUE" "" "HEADERS;LINKS" ${ARGN})
    add_library(${name} OBJECT "${pch_source}")
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
    if(ARG_GLUE)
      # The glue is compiled for programs (position-independent executables), not libraries.
      set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
      or_test_program_options(${name})
    endif()
  endfunction()
  or_add_precompiled_header(or_standard_pch HEADERS ${OR_STANDARD_HEADERS})
  or_add_precompiled_header(or_qt_pch HEADERS ${OR_STANDARD_HEADERS} ${OR_QT_HEADERS}
                            LINKS Qt6::Widgets)
  if(OR_BUILD_TESTS)
    or_add_precompiled_header(or_test_pch GLUE HEADERS ${OR_STANDARD_HEADERS} <gtest/gtest.h>
                              LINKS GTest::gtest)
    or_add_precompiled_header(or_qt_test_pch GLUE
                              HEADERS ${OR_STANDARD_HEADERS} <gtest/gtest.h> ${OR_QT_HEADERS}
                              LINKS GTest::gtest Qt6::Widgets)
    or_add_precompiled_header(or_fuzz_pch GLUE HEADERS ${OR_STANDARD_HEADERS})
  endif()
endif()
