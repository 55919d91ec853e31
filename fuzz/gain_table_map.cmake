# DNG profile gain table maps from arbitrary bytes, in either byte order; a map that reads goes
# with a fixed camera profile and renders a small image. Seeds: kit-made maps written at build
# time, and the hostile files.
or_add_fuzz_seeds(NAME gain_table_map OUTPUT point.ii DEPS tests_support_writers)

or_add_fuzz_target(NAME gain_table_map
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/gain_table_map.cpp
                   DEPS color
                   CORPUS "${gain_table_map_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_gain_table_map fuzz_gain_table_map_seeds)
