# The CR3 road: container detection, the box walk, identification, the preview and the load
# through the LibRaw hand-off. Seeds: kit-built CR3 files (written at build time), the hostile
# files and the real samples.
or_add_fuzz_seeds(NAME cr3_files OUTPUT small.cr3 DEPS tests_support_writers)

or_add_fuzz_target(NAME cr3_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/cr3_files.cpp
                   DEPS rawdecoder rawdecoder_loaders
                   CORPUS "${cr3_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_cr3_files fuzz_cr3_files_seeds)
