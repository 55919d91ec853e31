# The EXIF IFD reader and the Canon maker-note reader.
# Seeds: kit-built Canon files and notes (written at build time), the hostile files and the
# real samples.
or_add_fuzz_seeds(NAME maker_notes OUTPUT canon_exif_ii.tif DEPS tests_support_writers)

or_add_fuzz_target(NAME maker_notes
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/maker_notes.cpp
                   DEPS rawdecoder_makernotes rawdecoder_tiff rawdecoder
                   CORPUS "${maker_notes_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_maker_notes fuzz_maker_notes_seeds)
