# Olympus ORF identification, maker notes and loaders, and the maker-note reader and the
# compressed loader on bare bytes. Seeds: kit-built ORF files of both codings (written at build
# time), the hostile files and the real samples.
set(olympus_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/olympus_files_seeds")
add_executable(fuzz_olympus_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/olympus_files_seeds.cpp)
target_link_libraries(fuzz_olympus_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${olympus_files_seeds}/compressed_ii.orf"
                   COMMAND fuzz_olympus_files_seed_writer "${olympus_files_seeds}"
                   DEPENDS fuzz_olympus_files_seed_writer
                   COMMENT "Writing the olympus_files fuzz seeds")
add_custom_target(fuzz_olympus_files_seeds ALL DEPENDS "${olympus_files_seeds}/compressed_ii.orf")

or_add_fuzz_target(NAME olympus_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/olympus_files.cpp
                   DEPS rawdecoder_loaders rawdecoder color
                   CORPUS "${olympus_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_olympus_files fuzz_olympus_files_seeds)
