# Pentax PEF and Samsung SRW identification, maker notes and loaders, and the maker-note reader
# and loaders on bare bytes. Seeds: kit-built PEF and SRW files (written at build time), the hostile
# files and the real samples.
set(pentax_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/pentax_files_seeds")
add_executable(fuzz_pentax_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/pentax_files_seeds.cpp)
target_link_libraries(fuzz_pentax_files_seed_writer PRIVATE tests_support_writers
                      rawdecoder_makernotes)
add_custom_command(OUTPUT "${pentax_files_seeds}/compressed_mm.pef"
                   COMMAND fuzz_pentax_files_seed_writer "${pentax_files_seeds}"
                   DEPENDS fuzz_pentax_files_seed_writer
                   COMMENT "Writing the pentax_files fuzz seeds")
add_custom_target(fuzz_pentax_files_seeds ALL DEPENDS "${pentax_files_seeds}/compressed_mm.pef")

or_add_fuzz_target(NAME pentax_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/pentax_files.cpp
                   DEPS rawdecoder_loaders rawdecoder demosaic color
                   CORPUS "${pentax_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_pentax_files fuzz_pentax_files_seeds)
