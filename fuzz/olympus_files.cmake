# Olympus ORF identification, maker notes and loaders, and the maker-note reader and the
# compressed loader on bare bytes. Seeds: kit-built ORF files of both codings (written at build
# time), the hostile files and the real samples.
or_add_fuzz_seeds(NAME olympus_files OUTPUT compressed_ii.orf DEPS tests_support_writers)

or_add_fuzz_target(NAME olympus_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/olympus_files.cpp
                   DEPS rawdecoder_loaders rawdecoder color
                   CORPUS "${olympus_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_olympus_files fuzz_olympus_files_seeds)
