# X3F identification (container, properties, camera metadata, colour set-up) and the Foveon
# loaders, and the metadata decoder and entry walk on bare bytes. Seeds: kit-built X3F files of
# every coding (written at build time), the crashers it found, the hostile files and the real
# samples.
or_add_fuzz_seeds(NAME x3f_files OUTPUT true.x3f DEPS tests_support_writers)

or_add_fuzz_target(NAME x3f_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/x3f_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${x3f_files_seeds}" "${CMAKE_CURRENT_LIST_DIR}/corpus/x3f_files"
                          "${OR_HOSTILE_CORPUS}" "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_x3f_files fuzz_x3f_files_seeds)
