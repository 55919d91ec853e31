# One library per folder, named after its path with '_' (platform/dispatch -> platform_dispatch).
function(or_folder_target_name out_var)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" name "${rel}")
  set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

# The standard library's headers, and Qt's widgets for the windows' libraries, parsed once per
# library instead of once per file; never our own headers, whose includes the header check
# (scripts/check_headers.py) and the build outside unity batches must see.
option(OR_PRECOMPILED_HEADERS "Precompile the standard and Qt headers of each library" ON)
set(OR_STANDARD_HEADERS <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <filesystem>
    <functional> <map> <memory> <mutex> <optional> <span> <string> <string_view> <vector>)
set(OR_QT_HEADERS <QWidget> <QVBoxLayout> <QHBoxLayout> <QPushButton> <QLabel> <QLineEdit>
    <QFormLayout> <QComboBox> <QCheckBox> <QMenu> <QPainter>)
function(or_precompile_standard_headers target)
  if(NOT OR_PRECOMPILED_HEADERS)
    return()
  endif()
  set(headers ${OR_STANDARD_HEADERS})
  get_target_property(links ${target} LINK_LIBRARIES)
  if("Qt6::Widgets" IN_LIST links)
    list(APPEND headers ${OR_QT_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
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
