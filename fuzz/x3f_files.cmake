# X3F identification (container, properties, camera metadata, colour set-up) and the Foveon
# loaders, and the metadata decoder and entry walk on bare bytes. Seeds: kit-built X3F files of
# every coding (written at build time), the crashers it found, the hostile files and the real
# samples.
set(x3f_files_seeds "${CMAKE_CURRENT_BINARY_DIR}/x3f_files_seeds")
add_executable(fuzz_x3f_files_seed_writer ${CMAKE_CURRENT_LIST_DIR}/x3f_files_seeds.cpp)
target_link_libraries(fuzz_x3f_files_seed_writer PRIVATE tests_support_writers)
add_custom_command(OUTPUT "${x3f_files_seeds}/true.x3f"
                   COMMAND fuzz_x3f_files_seed_writer "${x3f_files_seeds}"
                   DEPENDS fuzz_x3f_files_seed_writer
                   COMMENT "Writing the x3f_files fuzz seeds")
add_custom_target(fuzz_x3f_files_seeds ALL DEPENDS "${x3f_files_seeds}/true.x3f")

or_add_fuzz_target(NAME x3f_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/x3f_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${x3f_files_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/x3f_files"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_x3f_files fuzz_x3f_files_seeds)
