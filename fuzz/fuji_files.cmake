# Fuji RAF identification (header, raw IFD, maker note) and loaders, and the maker-note reader,
# raw-IFD reader and Fuji loaders on bare bytes. Seeds: kit-built RAF files (written at build
# time), the hostile files and the real samples.
set(fuji_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/fuji_files_seeds")
add_executable(fuzz_fuji_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/fuji_files_seeds.cpp)
target_link_libraries(fuzz_fuji_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${fuji_files_seeds}/xtrans.raf"
                   COMMAND fuzz_fuji_files_seed_writer "${fuji_files_seeds}"
                   DEPENDS fuzz_fuji_files_seed_writer
                   COMMENT "Writing the fuji_files fuzz seeds")
add_custom_target(fuzz_fuji_files_seeds ALL DEPENDS "${fuji_files_seeds}/xtrans.raf")

or_add_fuzz_target(NAME fuji_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuji_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${fuji_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_fuji_files fuzz_fuji_files_seeds)
