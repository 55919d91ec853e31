# Nikon NEF identification, maker notes and loaders, and the maker-note reader and loaders on
# bare bytes. Seeds: kit-built NEF files of every coding and Coolscan scans (written at build
# time), inputs that once failed, the hostile files and the real samples.
set(nikon_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/nikon_files_seeds")
add_executable(fuzz_nikon_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/nikon_files_seeds.cpp)
target_link_libraries(fuzz_nikon_files_seed_writer PRIVATE tests_support_writers
                      rawdecoder_makernotes)
add_custom_command(OUTPUT "${nikon_files_seeds}/lossless_ii.nef"
                   COMMAND fuzz_nikon_files_seed_writer "${nikon_files_seeds}"
                   DEPENDS fuzz_nikon_files_seed_writer
                   COMMENT "Writing the nikon_files fuzz seeds")
add_custom_target(fuzz_nikon_files_seeds ALL DEPENDS "${nikon_files_seeds}/lossless_ii.nef")

or_add_fuzz_target(NAME nikon_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/nikon_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${nikon_files_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/nikon_files"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_nikon_files fuzz_nikon_files_seeds)
