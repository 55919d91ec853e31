# Fuji RAF identification (header, raw IFD, maker note) and loaders, and the maker-note reader,
# raw-IFD reader and Fuji loaders on bare bytes. Seeds: kit-built RAF files (written at build
# time), the hostile files and the real samples.
or_add_fuzz_seeds(NAME fuji_files OUTPUT xtrans.raf DEPS tests_support_writers)

or_add_fuzz_target(NAME fuji_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuji_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${fuji_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_fuji_files fuzz_fuji_files_seeds)
