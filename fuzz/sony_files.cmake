# Sony ARW identification, the private block, maker notes, lens fits and loaders, and the private
# block reader, maker-note reader and loaders on bare bytes. Seeds: kit-built ARW files (written at
# build time), the hostile files and the real samples.
or_add_fuzz_seeds(NAME sony_files OUTPUT arw2_ii.arw DEPS tests_support_writers rawdecoder_loaders)

or_add_fuzz_target(NAME sony_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/sony_files.cpp
                   DEPS rawdecoder_loaders rawdecoder demosaic
                   CORPUS "${sony_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_sony_files fuzz_sony_files_seeds)
