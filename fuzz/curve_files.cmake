# The settings panel's curve-file readers (curves, transfer-function, own, Leaf and "fcrv"
# tone-curve files) on arbitrary bytes. Seeds: kit-written files of each format (written at
# build time) and the hostile files.
set(curve_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/curve_files_seeds")
add_executable(fuzz_curve_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/curve_files_seeds.cpp)
target_link_libraries(fuzz_curve_files_seed_writer PRIVATE tests_support_writers
                                                           platform_foundation)
add_custom_command(OUTPUT "${curve_files_seeds}/curves.acv"
                   COMMAND fuzz_curve_files_seed_writer "${curve_files_seeds}"
                   DEPENDS fuzz_curve_files_seed_writer
                   COMMENT "Writing the curve_files fuzz seeds")
add_custom_target(fuzz_curve_files_seeds ALL DEPENDS "${curve_files_seeds}/curves.acv")

or_add_fuzz_target(NAME curve_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/curve_files.cpp
                   DEPS app_settingspanel
                   CORPUS "${curve_files_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_curve_files fuzz_curve_files_seeds)
