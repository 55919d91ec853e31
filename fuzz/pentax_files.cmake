# Pentax PEF and Samsung SRW identification, maker notes and loaders, and the maker-note reader
# and loaders on bare bytes. Seeds: kit-built PEF and SRW files (written at build time), the hostile
# files and the real samples.
or_add_fuzz_seeds(NAME pentax_files OUTPUT compressed_mm.pef
                  DEPS tests_support_writers rawdecoder_makernotes)

or_add_fuzz_target(NAME pentax_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/pentax_files.cpp
                   DEPS rawdecoder_loaders rawdecoder demosaic color
                   CORPUS "${pentax_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_pentax_files fuzz_pentax_files_seeds)
