# Nikon NEF identification, maker notes and loaders, and the maker-note reader and loaders on
# bare bytes. Seeds: kit-built NEF files of every coding and Coolscan scans (written at build
# time), inputs that once failed, the hostile files and the real samples.
or_add_fuzz_seeds(NAME nikon_files OUTPUT lossless_ii.nef
                  DEPS tests_support_writers rawdecoder_makernotes)

or_add_fuzz_target(NAME nikon_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/nikon_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${nikon_files_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/nikon_files"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_nikon_files fuzz_nikon_files_seeds)
