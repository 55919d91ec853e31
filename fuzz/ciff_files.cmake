# Canon CIFF (CRW) identification with the CRW loader, and the heap reader and the loader on bare
# bytes. Seeds: kit-built CRW files (written at build time), the hostile files and the real
# samples.
set(ciff_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/ciff_files_seeds")
add_executable(fuzz_ciff_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/ciff_files_seeds.cpp)
target_link_libraries(fuzz_ciff_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${ciff_files_seeds}/low_bits.crw"
                   COMMAND fuzz_ciff_files_seed_writer "${ciff_files_seeds}"
                   DEPENDS fuzz_ciff_files_seed_writer
                   COMMENT "Writing the ciff_files fuzz seeds")
add_custom_target(fuzz_ciff_files_seeds ALL DEPENDS "${ciff_files_seeds}/low_bits.crw")

or_add_fuzz_target(NAME ciff_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ciff_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${ciff_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_ciff_files fuzz_ciff_files_seeds)
