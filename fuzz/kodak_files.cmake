# Kodak and Minolta MRW identification and loaders, and each Kodak loader on bare bytes. Seeds:
# kit-built Kodak files of every coding and MRW files (written at build time), the hostile files
# and the real samples.
or_add_fuzz_seeds(NAME kodak_files OUTPUT eight_bit.kdc DEPS tests_support_writers)

or_add_fuzz_target(NAME kodak_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/kodak_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${kodak_files_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/kodak_files"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_kodak_files fuzz_kodak_files_seeds)
