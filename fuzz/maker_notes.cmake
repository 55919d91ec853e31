# The EXIF IFD reader and the Canon maker-note reader.
# Seeds: kit-built Canon files and notes (written at build time), the hostile files and the
# real samples.
set(maker_notes_seeds "${CMAKE_CURRENT_BINARY_DIR}/maker_notes_seeds")
add_executable(fuzz_maker_notes_seed_writer ${CMAKE_CURRENT_LIST_DIR}/maker_notes_seeds.cpp)
target_link_libraries(fuzz_maker_notes_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${maker_notes_seeds}/canon_exif_ii.tif"
                   COMMAND fuzz_maker_notes_seed_writer "${maker_notes_seeds}"
                   DEPENDS fuzz_maker_notes_seed_writer
                   COMMENT "Writing the maker_notes fuzz seeds")
add_custom_target(fuzz_maker_notes_seeds ALL DEPENDS "${maker_notes_seeds}/canon_exif_ii.tif")

or_add_fuzz_target(NAME maker_notes
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/maker_notes.cpp
                   DEPS rawdecoder_makernotes rawdecoder_tiff rawdecoder
                   CORPUS "${maker_notes_seeds}" "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_maker_notes fuzz_maker_notes_seeds)
