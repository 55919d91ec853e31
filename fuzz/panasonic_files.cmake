# Panasonic RW2 identification, maker notes and loaders, and the Panasonic, Kodak and Mamiya
# maker-note readers and the Panasonic loaders on bare bytes. Seeds: kit-built RW2 files of every
# format (written at build time), the hostile files and the real samples.
or_add_fuzz_seeds(NAME panasonic_files OUTPUT classic_ii.rw2 DEPS tests_support_writers)

or_add_fuzz_target(NAME panasonic_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/panasonic_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${panasonic_files_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_panasonic_files fuzz_panasonic_files_seeds)
