# Sony ARW identification, the private block, maker notes, lens fits and loaders, and the private
# block reader, maker-note reader and loaders on bare bytes. Seeds: kit-built ARW files (written at
# build time), the hostile files and the real samples.
set(sony_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/sony_files_seeds")
add_executable(fuzz_sony_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/sony_files_seeds.cpp)
target_link_libraries(fuzz_sony_files_seed_writer PRIVATE tests_support_writers
                      rawdecoder_loaders)
add_custom_command(OUTPUT "${sony_files_seeds}/arw2_ii.arw"
                   COMMAND fuzz_sony_files_seed_writer "${sony_files_seeds}"
                   DEPENDS fuzz_sony_files_seed_writer
                   COMMENT "Writing the sony_files fuzz seeds")
add_custom_target(fuzz_sony_files_seeds ALL DEPENDS "${sony_files_seeds}/arw2_ii.arw")

or_add_fuzz_target(NAME sony_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/sony_files.cpp
                   DEPS rawdecoder_loaders rawdecoder demosaic
                   CORPUS "${sony_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_sony_files fuzz_sony_files_seeds)
