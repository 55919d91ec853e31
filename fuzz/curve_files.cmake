# The settings panel's curve-file readers (curves, transfer-function, own, Leaf and "fcrv"
# tone-curve files) on arbitrary bytes. Seeds: kit-written files of each format (written at
# build time) and the hostile files.
or_add_fuzz_seeds(NAME curve_files OUTPUT curves.acv DEPS tests_support_writers platform_foundation)

or_add_fuzz_target(NAME curve_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/curve_files.cpp
                   DEPS app_settingspanel
                   CORPUS "${curve_files_seeds}" "${OR_HOSTILE_CORPUS}")
add_dependencies(fuzz_curve_files fuzz_curve_files_seeds)
