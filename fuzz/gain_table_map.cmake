# DNG profile gain table maps from arbitrary bytes, in either byte order; a map that reads goes
# with a fixed camera profile and renders a small image. Seeds: kit-made maps written at build
# time, and the hostile files.
set(gain_table_map_seeds "${CMAKE_CURRENT_BINARY_DIR}/gain_table_map_seeds")
add_executable(fuzz_gain_table_map_seed_writer ${CMAKE_CURRENT_LIST_DIR}/gain_table_map_seeds.cpp)
target_link_libraries(fuzz_gain_table_map_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${gain_table_map_seeds}/point.ii"
                   COMMAND fuzz_gain_table_map_seed_writer "${gain_table_map_seeds}"
                   DEPENDS fuzz_gain_table_map_seed_writer
                   COMMENT "Writing the gain_table_map fuzz seeds")
add_custom_target(fuzz_gain_table_map_seeds ALL DEPENDS "${gain_table_map_seeds}/point.ii")

or_add_fuzz_target(NAME gain_table_map
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/gain_table_map.cpp
                   DEPS color
                   CORPUS "${gain_table_map_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_gain_table_map fuzz_gain_table_map_seeds)
