# The CR3 road: container detection, the box walk, identification, the preview and the load
# through the LibRaw hand-off. Seeds: kit-built CR3 files (written at build time), the hostile
# files and the real samples.
set(cr3_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/cr3_files_seeds")
add_executable(fuzz_cr3_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/cr3_files_seeds.cpp)
target_link_libraries(fuzz_cr3_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${cr3_files_seeds}/small.cr3"
                   COMMAND fuzz_cr3_files_seed_writer "${cr3_files_seeds}"
                   DEPENDS fuzz_cr3_files_seed_writer
                   COMMENT "Writing the cr3_files fuzz seeds")
add_custom_target(fuzz_cr3_files_seeds ALL DEPENDS "${cr3_files_seeds}/small.cr3")

or_add_fuzz_target(NAME cr3_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/cr3_files.cpp
                   DEPS rawdecoder rawdecoder_loaders
                   CORPUS "${cr3_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_cr3_files fuzz_cr3_files_seeds)
