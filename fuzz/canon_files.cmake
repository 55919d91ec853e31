# Canon CR2 and CR3 identification with the Canon loaders, and those loaders on bare bytes.
# Seeds: kit-built CR2 and CR3 files and streams (written at build time), the hostile files and
# the real samples.
set(canon_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/canon_files_seeds")
add_executable(fuzz_canon_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/canon_files_seeds.cpp)
target_link_libraries(fuzz_canon_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${canon_files_seeds}/stream.bin"
                   COMMAND fuzz_canon_files_seed_writer "${canon_files_seeds}"
                   DEPENDS fuzz_canon_files_seed_writer
                   COMMENT "Writing the canon_files fuzz seeds")
add_custom_target(fuzz_canon_files_seeds ALL DEPENDS "${canon_files_seeds}/stream.bin")

or_add_fuzz_target(NAME canon_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/canon_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${canon_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_canon_files fuzz_canon_files_seeds)
