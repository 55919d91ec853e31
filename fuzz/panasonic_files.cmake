# Panasonic RW2 identification, maker notes and loaders, and the Panasonic, Kodak and Mamiya
# maker-note readers and the Panasonic loaders on bare bytes. Seeds: kit-built RW2 files of every format (written at build
# time), the hostile files and the real samples.
set(panasonic_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/panasonic_files_seeds")
add_executable(fuzz_panasonic_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/panasonic_files_seeds.cpp)
target_link_libraries(fuzz_panasonic_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${panasonic_files_seeds}/classic_ii.rw2"
                   COMMAND fuzz_panasonic_files_seed_writer "${panasonic_files_seeds}"
                   DEPENDS fuzz_panasonic_files_seed_writer
                   COMMENT "Writing the panasonic_files fuzz seeds")
add_custom_target(fuzz_panasonic_files_seeds ALL DEPENDS "${panasonic_files_seeds}/classic_ii.rw2")

or_add_fuzz_target(NAME panasonic_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/panasonic_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${panasonic_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_panasonic_files fuzz_panasonic_files_seeds)
