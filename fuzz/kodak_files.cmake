# Kodak and Minolta MRW identification and loaders, and each Kodak loader on bare bytes. Seeds:
# kit-built Kodak files of every coding and MRW files (written at build time), the hostile files
# and the real samples.
set(kodak_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/kodak_files_seeds")
add_executable(fuzz_kodak_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/kodak_files_seeds.cpp)
target_link_libraries(fuzz_kodak_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${kodak_files_seeds}/eight_bit.kdc"
                   COMMAND fuzz_kodak_files_seed_writer "${kodak_files_seeds}"
                   DEPENDS fuzz_kodak_files_seed_writer
                   COMMENT "Writing the kodak_files fuzz seeds")
add_custom_target(fuzz_kodak_files_seeds ALL DEPENDS "${kodak_files_seeds}/eight_bit.kdc")

or_add_fuzz_target(NAME kodak_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/kodak_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${kodak_files_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/kodak_files"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_kodak_files fuzz_kodak_files_seeds)
