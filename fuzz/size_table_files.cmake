# Older cameras: Rollei text-header and Sinar IA files, headerless files of the size table and
# the older cameras' loaders on bare bytes. Seeds: kit-built files (written at build time), the
# hostile files and the real samples.
or_add_fuzz_seeds(NAME size_table_files OUTPUT rollei.rdc DEPS tests_support_writers)

or_add_fuzz_target(NAME size_table_files
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/size_table_files.cpp
                   DEPS rawdecoder_loaders rawdecoder
                   CORPUS "${size_table_files_seeds}"
                          "${CMAKE_CURRENT_LIST_DIR}/corpus/size_table_files" "${OR_HOSTILE_CORPUS}"
                          "${OR_SAMPLES_DIR}")
add_dependencies(fuzz_size_table_files fuzz_size_table_files_seeds)
