# Canon CIFF (CRW) identification with the CRW loader, and the heap reader and the loader on bare
# bytes. Seeds: kit-built CRW files (written at build time), the hostile files and the real
# samples.
or_add_fuzz_seeds(NAME ciff_files OUTPUT low_bits.crw DEPS tests_support_writers)

or_add_fuzz_target(NAME ciff_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ciff_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${ciff_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_ciff_files fuzz_ciff_files_seeds)
