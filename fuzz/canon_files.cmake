# Canon CR2 and CR3 identification with the Canon loaders, and those loaders on bare bytes.
# Seeds: kit-built CR2 and CR3 files and streams (written at build time), the hostile files and
# the real samples.
or_add_fuzz_seeds(NAME canon_files OUTPUT stream.bin DEPS tests_support_writers)

or_add_fuzz_target(NAME canon_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/canon_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${canon_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_canon_files fuzz_canon_files_seeds)
